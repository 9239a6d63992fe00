// The shell: one connection, the output settings, and what runs SQL and dot
// commands against them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "render.h"
#include "sqh_api.h"

namespace shell {

class Sha3;

class Shell {
 public:
  explicit Shell(const Sqh &sqh) : sqh_(sqh) {}
  ~Shell();

  // Opens a database in place of the current one (kept if this fails).
  bool open(const std::string &name, bool readonly);

  // An argument or a -cmd: a dot command when it starts with a dot,
  // otherwise SQL. Returns false on an error.
  bool run_command(const std::string &text);
  // Runs the SQL statements and dot commands of `input` until its end or
  // .quit. With `interactive`, prompts, and a Ctrl-C returns to the prompt;
  // otherwise a Ctrl-C, or with .bail on an error, ends the input.
  bool run_input(LineReader &input, bool interactive);

  // Runs the SQL and dot commands of a file, as .read does.
  bool read_file(const std::string &file);

  bool quit() const { return quit_; }
  // The exit status of a batch: SQLite's primary result code of the first
  // failure, 1 for a failure of the shell's own, 0 if none failed.
  int exit_status() const { return status_; }
  // Records that a command failed, for exit_status.
  void failed();
  Format format;
  bool bail = false;
  bool echo = false;

 private:
  bool run_sql(const std::string &sql);
  bool run_statement(handle stmt);
  Value read_value(handle stmt, int column);
  void read_value(handle stmt, int column, Value &value);
  bool reads_back(const std::string &text, double value);
  ReadsBack real_check();
  bool dot_command(const std::string &line);
  void after_command();

  // Results go to standard output or to the file of .output or .once.
  void out(std::string_view text);
  bool redirect(const std::string &file, bool once);
  void end_redirect();
  void flush_file();

  bool report();                        // the connection's error; false
  bool report(handle db);               // another connection's error; false
  bool report_interrupt();              // false
  bool error(const std::string &text);  // a failure of the shell's own; false
  void show_error_position(const char *sql);
  bool prepare(const char *sql, handle &stmt);
  bool run_simple(const char *sql);
  bool print_lines(handle stmt, const char *suffix);
  bool print_lines(const char *sql, const char *pattern, const char *suffix);

  bool tables();
  bool schema(const char *pattern);
  bool set_mode(const std::vector<std::string> &args);
  bool set_widths(const std::vector<std::string> &args);
  bool set_separators(const std::vector<std::string> &args);
  bool system(const std::vector<std::string> &args);
  bool load_extension(const std::vector<std::string> &args);
  // In inspect.cpp: the shell's state and the database's, .parameter, plans.
  bool indexes(const char *pattern);
  bool databases();
  bool full_schema();
  bool show();
  bool parameter(const std::vector<std::string> &args);
  bool init_parameters();
  void bind_parameters(handle stmt);
  bool show_plan(handle plan);
  bool show_program(handle program);
  void explain_first(handle stmt);
  void show_stats(handle stmt);
  void show_scanstats(handle stmt);
  bool sha3sum(const std::vector<std::string> &args);
  bool hash_query(const std::string &sql, Sha3 &hash);
  // In data.cpp: the commands that move data in and out.
  bool dump(const std::vector<std::string> &args);
  bool dump_rows(const std::string &table);
  bool import(const std::vector<std::string> &args);
  bool backup(const std::string &database, const std::string &file);
  bool restore(const std::string &database, const std::string &file);
  bool copy(handle from, const std::string &from_name, handle to, const std::string &to_name);
  void show_progress(int remaining, int total, bool finished);

  const Sqh &sqh_;
  handle db_ = nullptr;
  handle real_reader_ = nullptr;  // for reads_back, prepared on first use
  bool timer_ = false;
  bool changes_ = false;    // .changes
  bool stats_ = false;      // .stats
  bool scanstats_ = false;  // .scanstats
  int eqp_ = 0;             // .eqp: 0 off, 1 on, 2 full
  int explain_ = 2;         // .explain: 0 off, 1 on, 2 auto
  std::string output_name_;
  bool quit_ = false;
  std::FILE *output_ = nullptr;  // .output or .once file; 0 for standard output
  std::string file_buffer_;      // what is not yet written to output_
  bool once_ = false, once_just_set_ = false;
  int read_depth_ = 0;
  int status_ = 0;      // see exit_status
  int last_error_ = 0;  // the code the running command reported, 0 for none
};

// Splits a dot command into words, as SQLite's shell does: blanks separate
// them; a word that starts with a double quote keeps blanks up to the next
// one and reads \" and \\ as " and \ (any other backslash stays, as in a
// Windows path); one that starts with a single quote keeps everything up to
// the next '. Quotes inside a word are part of it.
std::vector<std::string> split_words(const std::string &line);

// C escapes in a separator: \t \n \r \\ \" \' and \NNN (octal) stand for
// the characters they name; any other backslash stays.
std::string unescape(const std::string &text);

// Whether the text holds nothing but blanks, semicolons and complete comments.
bool nothing_to_run(const std::string &sql);

}  // namespace shell
