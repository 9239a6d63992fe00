// sqh-shell: runs SQL against a database through sqh's entry points only,
// as SQLite's own shell does.
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "shell.h"
#include "sqh_api.h"

namespace shell {
namespace {

// Usage writes this list as it stands after its own heading. It is text alone: the options that
// are accepted are decided by the comparisons in main's two passes, so an option added there has
// to be added here by hand.
const char options_help[] =
    "   --                   treat no subsequent arguments as options\n"
    "   -append              append the database to the end of the file\n"
    "   -ascii               set output mode to 'ascii'\n"
    "   -bail                stop after hitting an error\n"
    "   -batch               force batch I/O\n"
    "   -box                 set output mode to 'box'\n"
    "   -cmd COMMAND         run \"COMMAND\" before reading stdin\n"
    "   -column              set output mode to 'column'\n"
    "   -csv                 set output mode to 'csv'\n"
    "   -deserialize         open the database using sqlite3_deserialize()\n"
    "   -echo                print inputs before execution\n"
    "   -escape T            ctrl-char escape; T is one of: symbol, ascii, off\n"
    "   -init FILENAME       read/process named file\n"
    "   -[no]header          turn headers on or off\n"
    "   -help                show this message\n"
    "   -html                set output mode to HTML\n"
    "   -ifexists            only open if database already exists\n"
    "   -interactive         force interactive I/O\n"
    "   -json                set output mode to 'json'\n"
    "   -line                set output mode to 'line'\n"
    "   -list                set output mode to 'list'\n"
    "   -lookaside SIZE N    use N entries of SZ bytes for lookaside memory\n"
    "   -markdown            set output mode to 'markdown'\n"
    "   -maxsize N           maximum size for a --deserialize database\n"
    "   -memtrace            trace all memory allocations and deallocations\n"
    "   -mmap N              default mmap size set to N\n"
    "   -newline SEP         set output row separator. Default: '\\n'\n"
    "   -nofollow            refuse to open symbolic links to database files\n"
    "   -noinit              Do not read the ~/.sqliterc file at startup\n"
    "   -nonce STRING        set the safe-mode escape nonce\n"
    "   -no-rowid-in-view    Disable rowid-in-view using sqlite3_config()\n"
    "   -nullvalue TEXT      set text string for NULL values. Default ''\n"
    "   -pagecache SIZE N    use N slots of SZ bytes each for page cache memory\n"
    "   -pcachetrace         trace all page cache operations\n"
    "   -quote               set output mode to 'quote'\n"
    "   -readonly            open the database read-only\n"
    "   -safe                enable safe-mode\n"
    "   -screenwidth N       use N as the default screenwidth \n"
    "   -separator SEP       set output column separator. Default: '|'\n"
    "   -stats               print memory stats before each finalize\n"
    "   -table               set output mode to 'table'\n"
    "   -tabs                set output mode to 'tabs'\n"
    "   -unsafe-testing      allow unsafe commands and modes for testing\n"
    "   -version             show SQLite version\n"
    "   -vfs NAME            use NAME as the default VFS\n";

// Writes to standard error through write_err, not to standard output, so the help does not mix
// with query results. With detail false, a pointer to -help takes the place of the list.
void usage(const std::string &program, bool detail) {
  write_err("Usage: " + program +
            " [OPTIONS] [FILENAME [SQL...]]\n"
            "FILENAME is the name of an SQLite database. A new database is created\n"
            "if the file does not previously exist. Defaults to :memory:.\n");
  write_err(detail ? std::string("OPTIONS include:\n") + options_help
                   : "Use the -help option for additional information\n");
}

// Compares without regard to case by lowering the letters of name alone, so suffix must be given
// in lower case. For "Setup.SQL" and ".sql" the comparison starts at 9 - 4 = 5.
bool ends_with_letters(const std::string &name, const char *suffix) {
  const std::string s(suffix);
  // Without this test the unsigned subtraction below would wrap for a name shorter than the suffix
  // and index far outside the string.
  if (name.size() < s.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - s.size() + i])) != s[i])
      return false;
  return true;
}

// An argument that names a file of SQL (.sql or .txt, not a database), which
// SQLite's shell runs as a script.
bool is_script_file(const std::string &name) {
  // A name that cannot be opened is no script. This lets main take the name of a database that
  // does not exist yet as the database, even if it ends in .sql.
  std::FILE *f = open_file(name, "rb");
  if (f == nullptr) return false;
  char head[16] = {};
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (got == 0) return false;
  // The 15 letters and the zero byte after them make up the 16-byte header of a database file. The
  // length is given because a string built from the literal alone would stop before the zero. A
  // file of fewer than 16 bytes cannot match and is judged by its name.
  if (got == sizeof head && std::string(head, 16) == std::string("SQLite format 3", 16))
    return false;
  return ends_with_letters(name, ".sql") || ends_with_letters(name, ".txt");
}

}  // namespace
}  // namespace shell

// The arguments are read twice because a -cmd command runs during the second pass and may need a
// database named after it: in -cmd ".tables" my.db, the first pass has already found my.db. Status
// 2 means the library could not be used, and 1 a bad option or a database that did not open.
// Otherwise the status mostly comes from Shell::finish, which also reports the test cases.
int main(int argc, char **argv) {
  using namespace shell;
  set_up_streams();
  const std::vector<std::string> args = arguments(argc, argv);
  const std::string program = args.empty() ? "sqh-shell" : args[0];
  // This must come before the first sqh_ call, since host::symbol looks entry points up in the
  // library loaded here.
  if (!load()) return 2;
  // As SQLite's shell does at its start: its append VFS, for -append.
  sqh_appendvfs_init(nullptr, nullptr, nullptr);

  // First pass, as in SQLite's shell: the database, the commands, and the
  // options that decide how input is read.
  size_t options_end = args.size();
  std::optional<std::string> database;
  std::vector<std::pair<std::string, int>> commands;  // SQL or dot commands, their argument
  bool bail = false, interactive = input_is_terminal(), console = output_is_terminal();
  bool read_stdin = true;
  std::string init;
  // Both passes must step over the same number of values for each option. If this one did not skip
  // the value of -separator, that value would be taken for the database name, or for an option if
  // it began with a dash.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string &z = args[i];
    if (z.empty() || z[0] != '-' || i > options_end) {
      // The first operand that is not a script names the database, and the others become commands.
      // With an existing setup.sql, the operands setup.sql my.db "SELECT 1" give my.db as the
      // database and two commands, setup.sql first. An empty argument counts as an operand too.
      if (!database && !is_script_file(z)) {
        database = z;
      } else {
        // An operand to run replaces standard input, so the shell ends after the commands instead
        // of prompting.
        read_stdin = false;
        interactive = false;
        commands.emplace_back(z, static_cast<int>(i));
      }
      continue;
    }
    // Two dashes are cut to one, so --csv and -csv are the same option. Both "--" and a lone "-"
    // become "-" here, which ends the options: later arguments are operands even if they start
    // with a dash.
    std::string o = z.size() > 1 && z[1] == '-' ? z.substr(1) : z;
    if (o == "-") options_end = i;
    else if (o == "-separator" || o == "-nullvalue" || o == "-newline" || o == "-cmd" ||
             o == "-escape" || o == "-screenwidth" || o == "-mmap" || o == "-maxsize" ||
             o == "-vfs" || o == "-memtrace" || o == "-pcachetrace" || o == "-heap")
      ++i;
    else if (o == "-init") init = i + 1 < args.size() ? args[++i] : "";
    else if (o == "-lookaside" || o == "-pagecache" || o == "-threadsafe") i += 2;
    else if (o == "-nonce") ++i;
    else if (o == "-bail") bail = true;
    else if (o == "-batch") interactive = console = false;
  }

  Shell shell;
  shell.catch_log();
  shell.bail = bail;
  shell.interactive_ = interactive;
  // The default output mode is set before the second pass so that options such as -csv or
  // -separator change it and are not overwritten by it.
  default_mode(shell.mode, interactive || console);
  int open_flags = 0;
  std::optional<std::string> vfs;
  bool deserialize = false;
  long long max_size = 0, mmap = -1;

  // Second pass: everything else, in order; -cmd commands run as they come.
  bool database_open = false;
  // Opens the database at most once, with the options read so far, because the variables are
  // captured by reference. A -readonly placed after a -cmd therefore comes too late for that open.
  // The flag is set before the attempt, and both callers end the program when it fails.
  auto open_database = [&]() {
    if (database_open) return true;
    database_open = true;
    return shell.open(database.value_or(":memory:"), open_flags, vfs, deserialize, max_size, mmap);
  };
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string &z = args[i];
    if (z.empty() || z[0] != '-' || i > options_end) continue;
    std::string o = z.size() > 1 && z[1] == '-' ? z.substr(1) : z;
    // Takes the option's value and moves the loop's i onto it, so the value is not read as an
    // argument itself. Each call takes one more, which is why options with two values call it
    // twice.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) {
        write_err(program + ": Error: missing argument to " + z + "\n");
        std::exit(1);
      }
      return args[++i];
    };
    // The lookup gives the mode's number, but the list of names below decides which modes can be
    // chosen by an option. The size test keeps substr from being asked for the name of a lone
    // dash.
    int id = o.size() > 1 ? find_mode(o.substr(1)) : -1;
    if (o == "-") continue;
    if (o == "-init") {
      ++i;
    } else if (id >= 0 && id != mode_www && id < mode_count_of &&
               (o == "-html" || o == "-list" || o == "-quote" || o == "-line" || o == "-column" ||
                o == "-json" || o == "-markdown" || o == "-table" || o == "-psql" || o == "-box" ||
                o == "-csv" || o == "-ascii" || o == "-tabs")) {
      change_mode(shell.mode, id);
    } else if (o == "-escape") {
      const std::string e = value();
      int k = 0;
      // The index of the matching name is itself the value stored in eEsc, so the order of
      // escape_names matters. Reaching 4 means that no name matched.
      for (; k < 4; ++k)
        if (e == escape_names[k]) break;
      if (k == 4) {
        write_err("unknown control character escape mode \"" + e +
                  "\" - choices: auto off ascii symbol\n");
        return 1;
      }
      shell.mode.spec.eEsc = static_cast<uint8_t>(k);
    } else if (o == "-separator") {
      shell.mode.column_sep = value();
    } else if (o == "-newline") {
      shell.mode.row_sep = value();
    } else if (o == "-nullvalue") {
      shell.mode.null_text = value();
    } else if (o == "-header" || o == "-noheader") {
      shell.mode.spec.bTitles = o == "-header" ? qrf_sw_on : qrf_sw_off;
      shell.mode.titles_set = true;
    } else if (o == "-echo") {
      shell.echo = true;
    } else if (o == "-eqp") {
      shell.mode.auto_eqp = 1;
    } else if (o == "-eqpfull") {
      shell.mode.auto_eqp = 3;
    } else if (o == "-stats") {
      shell.stats = true;
    } else if (o == "-bail" || o == "-batch" || o == "-noinit" || o == "-utf8" || o == "-no-utf8" ||
               o == "-no-rowid-in-view") {
    } else if (o == "-unsafe-testing") {
      shell.unsafe_testing = true;
    } else if (o == "-interactive") {
      // This is set after the first pass, so -interactive overrides -batch wherever the two stand.
      // It does not bring back standard input when there are commands to run.
      shell.interactive_ = true;
      interactive = true;
    } else if (o == "-readonly") {
      // Shared with -ifexists, so the later of the two options decides.
      open_flags = 1;
    } else if (o == "-ifexists") {
      open_flags = 2;
    } else if (o == "-nofollow") {
      shell.nofollow = true;
    } else if (o == "-safe") {
      shell.safe_mode = true;
    } else if (o == "-append") {
      // Shared with -vfs, so the later of the two decides. The name can be found because
      // sqh_appendvfs_init was called at the start.
      vfs = "apndvfs";
    } else if (o == "-deserialize") {
      deserialize = true;
    } else if (o == "-maxsize") {
      max_size = std::strtoll(value().c_str(), nullptr, 10);
    } else if (o == "-mmap") {
      mmap = std::strtoll(value().c_str(), nullptr, 10);
    } else if (o == "-vfs") {
      vfs = value();
      // Checked at once, so a wrong name is reported as such and not as a failure to open the
      // database.
      if (sqh_vfs_find(vfs->c_str()) == nullptr) {
        write_err("no such VFS: \"" + *vfs + "\"\n");
        return 1;
      }
    } else if (o == "-screenwidth" || o == "-memtrace" || o == "-pcachetrace" || o == "-heap") {
      value();
    } else if (o == "-nonce") {
      shell.nonce_ = value();
    } else if (o == "-lookaside" || o == "-pagecache" || o == "-threadsafe") {
      value();
      value();
    } else if (o == "-version") {
      // The width comes from the size of a pointer: 8 * 4 gives 32-bit, 8 * 8 gives 64-bit.
      write_out(std::string(sqh_libversion()) + " " + sqh_sourceid() + " (" +
                std::to_string(8 * sizeof(void *)) + "-bit)\n");
      return 0;
    } else if (o == "-help") {
      usage(program, true);
      return 0;
    } else if (o == "-cmd") {
      const std::string command = value();
      if (!open_database()) return 1;
      // The -init file is read before the first -cmd command, so that the command finds its
      // settings in place. Clearing the name keeps the file from being read again by a second -cmd
      // or after the loop. A failure is noted in the shell, but the command still runs.
      if (!init.empty()) {
        if (!shell.read_file(init)) shell.failed();
        init.clear();
      }
      // By now value() has moved i, so the position passed on is that of the command's text, not
      // of -cmd.
      const bool ok = shell.run_command(command, static_cast<int>(i));
      if (shell.quit()) return shell.finish();
      // Without -bail a failed command does not stop the options after it. The flag was read in
      // the first pass, so -bail also applies to a -cmd that stands before it.
      if (!ok && bail) return 1;
    } else {
      write_err(program + ": Error: unknown option: " + z + "\nUse -help for a list of options.\n");
      return 1;
    }
  }
  if (!open_database()) return 1;
  if (!init.empty() && !shell.read_file(init)) shell.failed();
  catch_interrupts();
  if (!read_stdin) {
    // The commands run in the order given, and the first failure ends them whether or not -bail
    // was given. Each operand is tested again for being a script, so the file's state at this
    // moment decides, after any changes by earlier commands.
    for (const auto &[command, at] : commands) {
      if (is_script_file(command)) {
        if (!shell.read_file(command)) break;
      } else if (!shell.run_command(command, at) || shell.quit()) {
        break;
      }
    }
    return shell.finish();
  }
  if (interactive) {
    // The source id starts with its date and time, which take 19 characters; the hash after them
    // is left out.
    write_out(std::string("SQLite version ") + sqh_libversion() + " " +
              std::string(sqh_sourceid()).substr(0, 19) + "\nEnter \".help\" for usage hints.\n");
    // With no arguments at all, no database was named and open_database used :memory:.
    if (argc == 1)
      write_out(
          "Connected to a transient in-memory database.\n"
          "Use \".open FILENAME\" to reopen on a persistent database.\n");
  }
  auto input = standard_input();
  shell.run_input(*input, interactive);
  // Finish also turns off any output capture left by .testcase and writes the test count, and a
  // failed .check makes the status 1.
  return shell.finish();
}
