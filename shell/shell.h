// The shell: one connection, the output settings, and what runs SQL and dot
// commands against them.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <chrono>
#include <string>
#include <vector>

#include "console.h"
#include "modes.h"
#include "render.h"
#include "sqh_api.h"

namespace shell {

class Sha3;

class Shell {
 public:
  ~Shell();

  // Opens a database in place of the current one (kept if this fails):
  // `how` 0 to read and write, made if missing; 1 read-only; 2 only if it
  // exists. With `deserialize`, the file's image is opened in memory.
  bool open_dot_command(const std::vector<std::string> &words);
  bool open(const std::string &name, int how, const std::optional<std::string> &vfs = {},
            bool deserialize = false, long long max_size = 0, long long mmap = -1);

  // An argument or a -cmd: a dot command when it starts with a dot,
  // otherwise SQL; `argument` is its place on the command line, for its
  // errors. Returns false on an error.
  bool run_command(const std::string &text, int argument);
  // Runs the SQL statements and dot commands of `input` until its end or
  // .quit; `source` names it in errors ("<stdin>" or the file). With
  // `interactive`, prompts, and a Ctrl-C returns to the prompt; otherwise a
  // Ctrl-C, or with .bail on an error, ends the input.
  bool run_input(LineReader &input, bool interactive, const std::string &source = "<stdin>");

  // Runs the SQL and dot commands of a file, as .read does.
  bool read_file(const std::string &file);

  bool quit() const { return quit_; }
  // The exit status, as SQLite's shell gives it: 1 if a command failed,
  // else 0.
  int exit_status() const { return status_; }
  // Records that a command failed, for exit_status.
  void failed();
  // The exit status, after the count of .check's test cases if any ran (in
  // testcase.cpp).
  int finish();
  // Sends SQLite's log messages to .log's file (none until .log names one).
  void catch_log();
  std::string nonce_;  // -nonce: what .nonce must give
  OutputMode mode;
  bool bail = false;
  bool echo = false;
  bool stats = false;           // -stats, .stats
  bool nofollow = false;        // -nofollow
  bool safe_mode = false;       // -safe
  bool unsafe_testing = false;  // -unsafe-testing: trusted schema, not defensive
  bool interactive_ = false;    // standard input is read as a terminal (errors say no line)
  std::string prompt_ = "sqlite> ", continue_prompt_ = "   ...> ";

 private:
  bool run_sql(const std::string &sql, const std::string &source, long long line);
  bool load_image(handle db, const std::string &name, long long max_size);
  // Formats the statement's rows in the mode and finalizes it; SQLite's code
  // (the message, if the formatter gave one, in `message`).
  int run_statement(handle stmt, std::string &message);
  QrfSpec spec_of(OutputMode &m);
  int format_rows(handle stmt, QrfSpec &spec, std::string *message);
  bool list_in_columns(handle stmt);
  static int write_piece(void *shell, const char *text, long long length);
  static int check_interrupt(void *shell);
  void accept_interrupts();
  static char *render_value(void *shell, void *value);
  int screen_width() const;
  int titles_shown(bool all) const;
  void sql_error(const char *kind, const std::string &message, const std::string &source,
                 long long line);
  std::string error_context(const char *sql);
  std::string location() const;
  bool command_error(int word, const std::string &brief, const std::string &detail);
  bool dot_command(const std::string &line);
  int show_help(const char *pattern);  // in help.cpp
  void after_command();

  // Results go to standard output or to the file of .output or .once.
  void out(std::string_view text);
  bool redirect(const std::string &file, bool once);
  bool excel(const std::vector<std::string> &args);
  void clear_temp_file();
  void end_redirect();
  void flush_file();

  bool report();                        // the connection's error; false
  bool report(handle db);               // another connection's error; false
  bool report_interrupt();              // false
  bool error(const std::string &text);  // a failure of the shell's own; false
  bool prepare(const char *sql, handle &stmt);
  bool run_simple(const char *sql);
  bool print_lines(handle stmt, const char *suffix);
  bool print_lines(const char *sql, const char *pattern, const char *suffix);

  bool tables(const char *pattern);
  // In schema.cpp: .schema and .fullschema, and the SQL functions they use.
  bool schema(const std::vector<std::string> &args);
  bool full_schema(const std::vector<std::string> &args);
  OutputMode schema_mode() const;
  void define_schema_functions();
  std::string fake_schema(const char *schema, const char *name);
  char quote_char(const char *name) const;
  std::string quoted(const char *text, char quote) const;
  static void format_schema_function(void *ctx, int count, void **values);
  static void add_schema_function(void *ctx, int count, void **values);
  static void module_schema_function(void *ctx, int count, void **values);
  bool set_mode(const std::vector<std::string> &args);
  bool set_widths(const std::vector<std::string> &args);
  bool limits(const std::vector<std::string> &args);
  bool db_config(const std::vector<std::string> &args);
  bool file_control(std::vector<std::string> args);
  bool integrity_check(const std::vector<std::string> &args);
  // In expert.cpp: .expert, the SQL after it, and the advisor's end.
  bool expert(const std::vector<std::string> &args);
  bool run_expert(const std::string &sql, const std::string &source, long long line);
  void end_expert();
  bool testcase(const std::vector<std::string> &args);
  bool check(const std::vector<std::string> &args);
  bool clone(const std::string &file);
  bool lint(const std::vector<std::string> &args);
  bool connection(const std::vector<std::string> &args);
  bool progress(const std::vector<std::string> &args);
  bool trace(const std::vector<std::string> &args);
  static int trace_event(unsigned type, void *shell, void *p, void *x);
  void trace_out(std::string_view text);
  void set_log(const std::string &file);
  [[noreturn]] void refuse_in_safe_mode(const std::string &what);
  static int safe_mode_authorizer(void *shell, int op, const char *a, const char *b, const char *c,
                                  const char *d);
  static int show_authorizer(void *shell, int op, const char *a, const char *b, const char *c,
                             const char *d);
  static void log_message(void *shell, int code, const char *message);
  bool vfs_info(const std::vector<std::string> &args);
  bool set_separators(const std::vector<std::string> &args);
  bool system(const std::vector<std::string> &args);
  bool load_extension(const std::vector<std::string> &args);
  // In inspect.cpp: the shell's state and the database's, .parameter, plans.
  bool indexes(const std::vector<std::string> &args);
  bool databases();
  bool show();
  bool parameter(const std::vector<std::string> &args);
  bool init_parameters();
  void bind_parameters(handle stmt);
  void show_stats(handle stmt);
  bool sha3sum(const std::vector<std::string> &args);
  bool hash_query(const std::string &sql, Sha3 &hash);
  // In data.cpp: the commands that move data in and out.
  bool dump(const std::vector<std::string> &args);
  bool dump_table(const std::string &table, const std::string &type, const std::string &sql,
                  unsigned flags, bool &writable_schema, int &errors);
  std::vector<std::string> dump_columns(const std::string &table, bool preserve_rowid);
  bool import(const std::vector<std::string> &args);
  bool backup(const std::string &database, const std::string &file);
  bool restore(const std::string &database, const std::string &file);
  bool copy(handle from, const std::string &from_name, handle to, const std::string &to_name);
  void show_progress(int remaining, int total, bool finished);

  // In session.cpp: .session, and the sessions' end before their connection's.
  struct Session {
    handle session = nullptr;
    std::string name;
    std::vector<std::string> filters;  // .session filter: GLOBs of the tables left out
    ~Session();
    static int take_table(void *self, const char *table);
  };
  bool session(const std::vector<std::string> &args);
  void close_sessions(int slot);

  handle db_ = nullptr;
  bool timer_ = false;
  // .connection: the connections not in use (db_ is the active one's) and
  // the names they were opened with; a slot never opened has no name.
  struct Slot {
    handle db = nullptr;
    std::optional<std::string> name;
  } slots_[5];
  int active_ = 0;
  // .session: each connection's sessions, by slot (as in SQLite's shell,
  // the first is the one a command without a NAME uses).
  std::vector<std::unique_ptr<Session>> sessions_[5];
  bool fresh_slot_ = false;  // the active connection was opened by .connection
  // .progress: calls every progress_period_ opcodes (0: only Ctrl-C's
  // check, every 100), counted, with SQLite's shell's flags and limits.
  int progress_period_ = 0;
  unsigned progress_calls_ = 0;
  unsigned progress_flags_ = 0;
  int progress_limit_ = 0;
  double progress_timeout_ = 0;
  std::chrono::steady_clock::time_point progress_start_;
  // .trace: where statements go (0 nowhere, 1 stdout, 2 stderr, 3 the file)
  // and whether as prepared (0) or with their parameters' values (1).
  int trace_to_ = 0;
  std::FILE *trace_file_ = nullptr;
  int trace_kind_ = 0;
  bool changes_ = false;             // .changes
  bool preserve_rowids_ = false;     // .dump --preserve-rowids: insert mode names the columns
  bool rendering_json_ = false;      // render_value writes JSON, not SQL
  unsigned command_interrupts_ = 0;  // Ctrl-Cs counted when the command began
  bool nonce_lifted_ = false;        // .nonce: the next command is not in safe mode
  bool safe_now_ = false;            // the running dot command is in safe mode
  int scanstats_ = 0;                // .scanstats: 0 off, 1 on, 2 est, 3 vm
  std::FILE *log_ = nullptr;         // .log
  std::string file_name_;            // the database's name as it was opened
  std::string in_file_ = "<stdin>";  // what is being read, for errors
  long long line_ = 0;               // its line
  std::string error_prefix_;         // argv[N]: for a dot command of the command line
  std::string dot_line_;             // the dot command being run, and where its words start
  std::vector<size_t> dot_offsets_;
  std::string output_name_;
  bool quit_ = false;
  std::FILE *output_ = nullptr;  // .output or .once file; 0 for standard output
  bool piped_ = false;           // output_ is a command's input (.output |COMMAND)
  std::string file_buffer_;      // what is not yet written to output_
  bool once_ = false, once_just_set_ = false;
  int read_depth_ = 0;
  int status_ = 0;           // see exit_status
  handle expert_ = nullptr;  // .expert: the advisor the next SQL goes to
  // .excel: its file, whether it is still to be opened, the mode before it.
  std::string temp_file_;
  bool excel_pending_ = false;
  OutputMode excel_saved_mode_;
  bool expert_verbose_ = false;
  // .testcase: its name while one is active, what it wrote, the cases run
  // and failed; the input, for .check's <<MARK lines.
  std::optional<std::string> testcase_;
  std::string captured_;
  unsigned tests_run_ = 0, test_errors_ = 0;
  LineReader *input_ = nullptr;
  int last_error_ = 0;  // the code the running command reported, 0 for none
};

// Splits a dot command into words, as SQLite's shell does: blanks separate
// them; a word that starts with a double quote keeps blanks up to the next
// one and has its backslash escapes resolved (\t, \n, \", \\, \NNN, \xHH;
// any other backslash stays, as in a Windows path); one that starts with a
// single quote keeps everything up to the next '. Quotes inside a word are
// part of it. `offsets` receives where each word starts.
std::vector<std::string> split_words(const std::string &line,
                                     std::vector<size_t> *offsets = nullptr);

// C escapes in a separator: \t \n \r \\ \" \' and \NNN (octal) stand for
// the characters they name; any other backslash stays.
std::string unescape(const std::string &text);

// A yes or no as SQLite's shell reads one (booleanValue): a number (not 0
// is yes), on, yes, off or no; anything else is no, with a message. Always
// sets `value` and returns true.
bool parse_bool(const std::string &word, bool &value);

// The English ordinal of n, as SQLite writes it: 1st, 2nd, 3rd, 11th.
std::string ordinal(long long n);

// Whether the text holds nothing but blanks, semicolons and complete comments.
bool nothing_to_run(const std::string &sql);

}  // namespace shell
