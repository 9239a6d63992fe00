// sqh-shell: runs SQL against a database through sqh's entry points only.
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "shell.h"
#include "sqh_api.h"

namespace shell {
namespace {

// parse also prints this text after an unknown option. It is kept by hand, so an option added to
// parse needs its line here.
const char usage[] =
    "Usage: sqh-shell [OPTIONS] [DATABASE] [SQL|.COMMAND]...\n"
    "Runs each SQL or dot-command argument against DATABASE; with none, reads\n"
    "statements and dot commands from standard input and runs each as soon as it\n"
    "is complete. DATABASE defaults to example.db, created with an example schema\n"
    "on first use. Options:\n"
    "  -bail            stop at the first error\n"
    "  -batch           read standard input as a script, even from a terminal\n"
    "  -cmd COMMAND     run COMMAND (SQL or a dot command) before the rest\n"
    "  -box, -column, -csv, -json, -line, -list, -markdown, -quote, -table, -tabs\n"
    "                   output mode (the default is column)\n"
    "  -echo            print each command before it runs\n"
    "  -header, -noheader\n"
    "                   show or hide column names (shown by default)\n"
    "  -init FILE       run the SQL and dot commands of FILE first\n"
    "  -interactive     prompt and go on after errors, even without a terminal\n"
    "  -nullvalue TEXT  show NULL as TEXT\n"
    "  -readonly        open the database read-only\n"
    "  -separator SEP   the field separator of list mode and .import (default |)\n"
    "  -version         show SQLite's version and leave\n"
    "  -help            show this text and leave\n"
    "Enter .help in the shell for its dot commands.\n";

// main compares the path with this text as typed: naming example.db explicitly still gets the
// example schema on first use, while ./example.db does not.
const char default_database[] = "example.db";

// The literals join into one string that does not start with a dot, so a single run_command call
// takes it all as SQL.
const char example_schema[] =
    "CREATE TABLE project(name TEXT PRIMARY KEY, language TEXT, stars INTEGER);"
    "INSERT INTO project VALUES('sqlite', 'C', 9000), ('wine', 'C', 4500),"
    "('googletest', 'C++', 6300), ('cmake', 'C++', 6000), ('sqh', 'C++', 1);";

// What parse gathers for main. The optional members tell an option that was not given from one
// given with an empty or false value.
struct Options {
  Format format;
  bool bail = false, readonly = false, version = false, help = false, echo = false;
  std::optional<bool> interactive;  // -batch, -interactive; else whether input is a terminal
  std::string init;                 // -init FILE
  std::optional<std::string> separator;
  std::vector<std::string> commands;    // -cmd
  std::vector<std::string> positional;  // DATABASE, then SQL and dot commands
};

// Returns 0, or the exit status for a wrong command line.
int parse(const std::vector<std::string> &args, Options &o) {
  for (size_t i = 1; i < args.size(); ++i) {
    std::string option = args[i];
    // Options and positional arguments may be mixed: a.db -echo "SELECT 1" yields two positionals.
    // A lone dash counts as positional, but a longer argument that starts with a dash never does.
    if (option.size() < 2 || option[0] != '-') {
      o.positional.push_back(option);
      continue;
    }
    if (option.rfind("--", 0) == 0) option.erase(0, 1);  // -x and --x alike
    Mode mode;
    if (option == "-help") {
      o.help = true;
    } else if (option == "-version") {
      o.version = true;
    } else if (option == "-bail") {
      o.bail = true;
    } else if (option == "-readonly") {
      o.readonly = true;
    } else if (option == "-header" || option == "-headers") {
      o.format.headers = true;
    } else if (option == "-noheader" || option == "-noheaders") {
      o.format.headers = false;
    } else if (option == "-echo") {
      o.echo = true;
    } else if (option == "-batch" || option == "-interactive") {
      o.interactive = option == "-interactive";
    } else if ((option == "-cmd" || option == "-nullvalue" || option == "-init" ||
                option == "-separator") &&
               i + 1 < args.size()) {
      // The value is taken whatever it looks like, even with a leading dash, and ++i keeps the
      // loop from reading it again. When nothing follows the option, the size test above fails and
      // the option falls through to the branches below.
      const std::string &value = args[++i];
      if (option == "-cmd") o.commands.push_back(value);
      else if (option == "-init") o.init = value;
      else if (option == "-separator") o.separator = unescape(value);
      else o.format.null_text = value;
    } else if (parse_mode(option.substr(1), mode) && mode != Mode::insert) {
      // Mode::insert is kept out by the condition, so asking for it ends in the unknown option
      // error.
      set_mode(o.format, mode);
    } else {
      write_err("sqh-shell: unknown option " + args[i] + "\n" + usage);
      return 1;
    }
  }
  if (o.separator) o.format.column_separator = *o.separator;  // whatever mode came after
  return 0;
}

}  // namespace
}  // namespace shell

// Exit statuses: 0 after -help or -version, 1 for a wrong command line, 2 when the library cannot
// be loaded, and otherwise what the shell recorded, except that an interactive session ends with
// 0.
int main(int argc, char **argv) {
  using namespace shell;
  set_up_streams();
  Options options;
  if (const int status = parse(arguments(argc, argv), options)) return status;
  // Answered before load, so the help works without the library; -version has to wait, as its text
  // comes from the library.
  if (options.help) {
    write_out(usage);
    return 0;
  }
  Sqh sqh;
  if (!load(sqh)) return 2;
  if (options.version) {
    write_out(std::string(sqh.libversion()) + " " + sqh.sourceid() + "\n");
    return 0;
  }

  // The first positional is always the database, so SQL on the command line needs a database name
  // before it.
  const std::string path = options.positional.empty() ? default_database : options.positional[0];
  // Only the default database is given the example schema, on first use.
  const bool seed = path == default_database && !options.readonly && !file_exists(path);
  Shell shell(sqh);
  shell.format = options.format;
  shell.bail = options.bail;
  shell.echo = options.echo;
  // Opening can create the file, so seed has to be worked out before this call.
  if (!shell.open(path, options.readonly)) {
    shell.failed();
    return shell.exit_status();
  }
  catch_interrupts(sqh);
  // Tested afresh at each call. It reads shell.bail, not options.bail, so a change made while
  // commands run counts. Without bail a failure does not stop the rest, but still shows in the
  // exit status.
  auto stop = [&] { return shell.quit() || (shell.exit_status() != 0 && shell.bail); };
  // Comes before the -init file and the -cmd commands, so these already find the project table.
  if (seed) shell.run_command(example_schema);
  if (!options.init.empty() && !shell.read_file(options.init)) shell.failed();
  for (const std::string &command : options.commands) {
    shell.run_command(command);
    if (stop()) return shell.exit_status();
  }
  // With a.db "SELECT 1" ".tables" there are three positionals: the loop runs the second and
  // third, and standard input is not read.
  if (options.positional.size() > 1) {
    for (size_t i = 1; i < options.positional.size() && !stop(); ++i) {
      // A Ctrl-C ends a batch.
      if (!shell.run_command(options.positional[i]) && interrupts() > 0) break;
    }
    return shell.exit_status();
  }
  // An explicit -batch or -interactive wins over the terminal check; if both were given, parse
  // kept the later one.
  const bool interactive = options.interactive.value_or(input_is_terminal());
  if (interactive)
    write_out(std::string("sqh-shell on SQLite ") + sqh.libversion() +
              ". Enter \".help\" for help.\n");
  auto input = standard_input();
  shell.run_input(*input, interactive);
  // Errors at a prompt were already seen by the user, so only a script passes its first failure on
  // as the exit status.
  return interactive ? 0 : shell.exit_status();
}
