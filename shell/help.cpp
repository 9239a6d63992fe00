// .help: SQLite 3.53.4 shell's help text (its azHelp and aUsage, as its
// build of this source package compiles them), shown as its showHelp shows
// it, without the commands sqh-shell has not.
#include <cstring>
#include <string>
#include <vector>

#include "shell.h"

namespace shell {

namespace {

// A line starting with "." begins a command's help, one with "," an
// undocumented command's (.help 0); indented lines go on the one above.
const char *const sqlite_help[] = {
    ".auth ON|OFF             Show authorizer callbacks",
    ".backup ?DB? FILE        Backup DB (default \"main\") to FILE",
    "   Options:",
    "       --append            Use the appendvfs",
    "       --async             Write to FILE without journal and fsync()",
    ".bail on|off             Stop after hitting an error.  Default OFF",
    ".cd DIRECTORY            Change the working directory to DIRECTORY",
    ".changes on|off          Show number of rows changed by SQL",
    ".check OPTIONS ...       Verify the results of a .testcase",
    ".clone NEWDB             Clone data into NEWDB from the existing database",
    ".connection [close] [#]  Open or close an auxiliary database connection",
    ".crlf ?on|off?           Whether or not to use \\r\\n line endings",
    ".databases               List names and files of attached databases",
    ".dbconfig ?op? ?val?     List or change sqlite3_db_config() options",
    ".dbtotxt                 Hex dump of the database file",
    ".dump ?OBJECTS?          Render database content as SQL",
    "   Options:",
    "     --data-only            Output only INSERT statements",
    "     --newlines             Allow unescaped newline characters in output",
    "     --nosys                Omit system tables (ex: \"sqlite_stat1\")",
    "     --preserve-rowids      Include ROWID values in the output",
    "   OBJECTS is a LIKE pattern for tables, indexes, triggers or views to dump",
    "   Additional LIKE patterns can be given in subsequent arguments",
    ".echo on|off             Turn command echo on or off",
    ".eqp on|off|full|...     Enable or disable automatic EXPLAIN QUERY PLAN",
    "   Other Modes:",
    "      trigger               Like \"full\" but also show trigger bytecode",
    ".excel                   Display the output of next command in spreadsheet",
    "   --bom                   Put a UTF8 byte-order mark on intermediate file",
    ".exit ?CODE?             Exit this program with return-code CODE",
    ".expert                  EXPERIMENTAL. Suggest indexes for queries",
    ".explain ?on|off|auto?   Change the EXPLAIN formatting mode.  Default: auto",
    ".filectrl CMD ...        Run various sqlite3_file_control() operations",
    "   --schema SCHEMA         Use SCHEMA instead of \"main\"",
    "   --help                  Show CMD details",
    ".fullschema ?--indent?   Show schema and the content of sqlite_stat tables",
    ".headers on|off          Turn display of headers on or off",
    ".help ?-all? ?PATTERN?   Show help text for PATTERN",
    ".import FILE TABLE       Import data from FILE into TABLE",
    ".imposter INDEX TABLE    Create imposter table TABLE on index INDEX",
    ".indexes ?PATTERN?       Show names of indexes matching PATTERN",
    "   -a|--all                Also show system-generated indexes",
    "   --expr                  Show only expression indexes",
    "   --sys                   Show only system-generated indexes",
    ".intck ?STEPS_PER_UNLOCK?  Run an incremental integrity check on the db",
    ".limit ?LIMIT? ?VAL?     Display or change the value of an SQLITE_LIMIT",
    ".lint OPTIONS            Report potential schema issues.",
    "     Options:",
    "        fkey-indexes     Find missing foreign key indexes",
    ".load FILE ?ENTRY?       Load an extension library",
    ".log FILE|on|off         Turn logging on or off.  FILE can be stderr/stdout",
    ".mode ?MODE? ?OPTIONS?   Set output mode",
    ".nonce STRING            Suspend safe mode for one command if nonce matches",
    ".nullvalue STRING        Use STRING in place of NULL values",
    ".once ?OPTIONS? ?FILE?   Output for the next SQL command only to FILE",
    ".open ?OPTIONS? ?FILE?   Close existing database and reopen FILE",
    "     Options:",
    "        --append        Use appendvfs to append database to the end of FILE",
    "        --deserialize   Load into memory using sqlite3_deserialize()",
    "        --hexdb         Load the output of \"dbtotxt\" as an in-memory db",
    "        --ifexist       Only open if FILE already exists",
    "        --maxsize N     Maximum size for --hexdb or --deserialized database",
    "        --new           Initialize FILE to an empty database",
    "        --normal        FILE is an ordinary SQLite database",
    "        --nofollow      Do not follow symbolic links",
    "        --readonly      Open FILE readonly",
    "        --zip           FILE is a ZIP archive",
    ".output ?FILE?           Send output to FILE or stdout if FILE is omitted",
    ".parameter CMD ...       Manage SQL parameter bindings",
    "   clear                   Erase all bindings",
    "   init                    Initialize the TEMP table that holds bindings",
    "   list                    List the current parameter bindings",
    "   set PARAMETER VALUE     Given SQL parameter PARAMETER a value of VALUE",
    "                           PARAMETER should start with one of: $ : @ ?",
    "   unset PARAMETER         Remove PARAMETER from the binding table",
    ".print STRING...         Print literal STRING",
    ".progress N              Invoke progress handler after every N opcodes",
    "   --limit N                 Interrupt after N progress callbacks",
    "   --once                    Do no more than one progress interrupt",
    "   --quiet|-q                No output except at interrupts",
    "   --reset                   Reset the count for each input and interrupt",
    "   --timeout S               Halt after running for S seconds",
    ".prompt MAIN CONTINUE    Replace the standard prompts",
    ".quit                    Stop interpreting input stream, exit if primary.",
    ".read FILE               Read input from FILE or command output",
    "    If FILE begins with \"|\", it is a command that generates the input.",
    ".restore ?DB? FILE       Restore content of DB (default \"main\") from FILE",
    ".save ?OPTIONS? FILE     Write database to FILE (an alias for .backup ...)",
    ".scanstats on|off|est    Turn sqlite3_stmt_scanstatus() metrics on or off",
    ".schema ?PATTERN?        Show the CREATE statements matching PATTERN",
    "   Options:",
    "      --indent             Try to pretty-print the schema",
    "      --nosys              Omit objects whose names start with \"sqlite_\"",
    ",selftest ?OPTIONS?      Run tests defined in the SELFTEST table",
    "    Options:",
    "       --init               Create a new SELFTEST table",
    "       -v                   Verbose output",
    ",separator COL ?ROW?     Change the column and row separators",
    ".session ?NAME? CMD ...  Create or control sessions",
    "   Subcommands:",
    "     attach TABLE             Attach TABLE",
    "     changeset FILE           Write a changeset into FILE",
    "     close                    Close one session",
    "     enable ?BOOLEAN?         Set or query the enable bit",
    "     filter GLOB...           Reject tables matching GLOBs",
    "     indirect ?BOOLEAN?       Mark or query the indirect status",
    "     isempty                  Query whether the session is empty",
    "     list                     List currently open session names",
    "     open DB NAME             Open a new session on DB",
    "     patchset FILE            Write a patchset into FILE",
    "   If ?NAME? is omitted, the first defined session is used.",
    ".sha3sum ...             Compute a SHA3 hash of database content",
    "    Options:",
    "      --schema              Also hash the sqlite_schema table",
    "      --sha3-224            Use the sha3-224 algorithm",
    "      --sha3-256            Use the sha3-256 algorithm (default)",
    "      --sha3-384            Use the sha3-384 algorithm",
    "      --sha3-512            Use the sha3-512 algorithm",
    "    Any other argument is a LIKE pattern for tables to hash",
    ".shell CMD ARGS...       Run CMD ARGS... in a system shell",
    ",show                    Show the current values for various settings",
    ".stats ?ARG?             Show stats or turn stats on or off",
    "   off                      Turn off automatic stat display",
    "   on                       Turn on automatic stat display",
    "   stmt                     Show statement stats",
    "   vmstep                   Show the virtual machine step count only",
    ".system CMD ARGS...      Run CMD ARGS... in a system shell",
    ".tables ?TABLE?          List names of tables matching LIKE pattern TABLE",
    ".testcase NAME           Begin a test case.",
    ",testctrl CMD ...        Run various sqlite3_test_control() operations",
    "                           Run \".testctrl\" with no arguments for details",
    ".timeout MS              Try opening locked tables for MS milliseconds",
    ".timer on|off|once       Turn SQL timer on or off.",
    ".trace ?OPTIONS?         Output each SQL statement as it is run",
    "    FILE                    Send output to FILE",
    "    stdout                  Send output to stdout",
    "    stderr                  Send output to stderr",
    "    off                     Disable tracing",
    "    --expanded              Expand query parameters",
    "    --normalized            Normal the SQL statements",
    "    --plain                 Show SQL as it is input",
    "    --stmt                  Trace statement execution (SQLITE_TRACE_STMT)",
    "    --profile               Profile statements (SQLITE_TRACE_PROFILE)",
    "    --row                   Trace each row (SQLITE_TRACE_ROW)",
    "    --close                 Trace connection close (SQLITE_TRACE_CLOSE)",
    ".version                 Show source, library and compiler versions",
    ".vfsinfo ?AUX?           Information about the top-level VFS",
    ".vfslist                 List all available VFSes",
    ".vfsname ?AUX?           Print the name of the VFS stack",
    ",width NUM1 NUM2 ...     Set minimum column widths for columnar output",
    "     Negative values right-justify",
    ".www                     Display output of the next command in web browser",
    "    --plain                 Show results as text/plain, not as HTML",
};

// The longer usage texts, shown when a pattern names one command.
const struct {
  // The name has its leading dot and no arguments, because show_help tests it with the same glob
  // it uses on the help lines. A pattern that runs on past the name, such as "import FILE", fits
  // the help line ".import FILE TABLE" but not this field, so it gets the short help instead of
  // the usage.
  const char *command;
  // Holds its own line breaks and ends with one, so show_help writes it out as it is. The entries
  // of sqlite_help have none and get theirs when printed. The text search in show_help does not
  // read this field: "RFC-4180" stands only in the .import usage, so a search for it matches
  // nothing.
  const char *text;
} usage_texts[] = {
    {".import",
     "USAGE: .import [OPTIONS] FILE TABLE\n"
     "\n"
     "Import CSV or similar text from FILE into TABLE.  If TABLE does\n"
     "not exist, it is created using the first row of FILE as the column\n"
     "names.  If FILE begins with \"|\" then it is a command that is run\n"
     "and the output from the command is used as the input data.  If\n"
     "FILE begins with \"<<\" followed by a label, then content is read from\n"
     "the script until the first line that matches the label.\n"
     "\n"
     "The content of FILE is interpreted using RFC-4180 (\"CSV\") quoting\n"
     "rules unless the current mode is \"ascii\" or \"tabs\" or unless one\n"
     "the --ascii option is used.\n"
     "\n"
     "The column and row separators must be single ASCII characters.  If\n"
     "multiple characters or a Unicode character are specified for the\n"
     "separators, then only the first byte of the separator is used.  Except,\n"
     "if the row separator is \\n and the mode is not --ascii, then \\r\\n is\n"
     "understood as a row separator too.\n"
     "\n"
     "Options:\n"
     "  --ascii         Do not use RFC-4180 quoting.  Use \\037 and \\036\n"
     "                  as column and row separators on input, unless other\n"
     "                  delimiters are specified using --colsep and/or --rowsep\n"
     "  --colsep CHAR   Use CHAR as the column separator.\n"
     "  --csv           Input is standard RFC-4180 CSV.\n"
     "  --esc CHAR      Use CHAR as an escape character in unquoted CSV inputs.\n"
     "  --qesc CHAR     Use CHAR as an escape character in quoted CSV inputs.\n"
     "  --rowsep CHAR   Use CHAR as the row separator.\n"
     "  --schema S      When creating TABLE, put it in schema S\n"
     "  --skip N        Ignore the first N rows of input\n"
     "  -v              Verbose mode\n"},
    {".mode",
     "USAGE: .mode [MODE] [OPTIONS]\n"
     "\n"
     "Change the output mode to MODE and/or apply OPTIONS to the output mode.\n"
     "Arguments are processed from left to right.  If no arguments, show the\n"
     "current output mode and relevant options.\n"
     "\n"
     "Options:\n"
     "  --align STRING           Set the alignment of text in columnar modes\n"
     "                           String consists of characters 'L', 'C', 'R'\n"
     "                           meaning \"left\", \"centered\", and \"right\", with\n"
     "                           one letter per column starting from the left.\n"
     "                           Unspecified alignment defaults to 'L'.\n"
     "  --blob-quote ARG         ARG can be \"auto\", \"text\", \"sql\", \"hex\", \"tcl\",\n"
     "                           \"json\", or \"size\".  Default is \"auto\".\n"
     "  --border on|off          Show outer border on \"box\" and \"table\" modes.\n"
     "  --charlimit N            Set the maximum number of output characters to\n"
     "                           show for any single SQL value to N. Longer values\n"
     "                           truncated. Zero means \"no limit\".\n"
     "  --colsep STRING          Use STRING as the column separator\n"
     "  --escape ESC             Enable/disable escaping of control characters\n"
     "                           found in the output. ESC can be \"off\", \"ascii\",\n"
     "                           or \"symbol\".\n"
     "  --linelimit N            Set the maximum number of output lines to show for\n"
     "                           any single SQL value to N. Longer values are\n"
     "                           truncated. Zero means \"no limit\". Only works\n"
     "                           in \"line\" mode and in columnar modes.\n"
     "  --limits L,C,T           Shorthand for \"--linelimit L --charlimit C\n"
     "                           --titlelimit T\". The \",T\" can be omitted in which\n"
     "                           case the --titlelimit is unchanged.  The argument\n"
     "                           can also be \"off\" to mean \"0,0,0\" or \"on\" to\n"
     "                           mean \"5,300,20\".\n"
     "  --list                   List available modes\n"
     "  --multiinsert N          In \"insert\" mode, put multiple rows on a single\n"
     "                           INSERT statement until the size exceeds N bytes.\n"
     "  --null STRING            Render SQL NULL values as the given string\n"
     "  --once                   Setting changes to the right are reverted after\n"
     "                           the next SQL command.\n"
     "  --quote ARG              Enable/disable quoting of text. ARG can be\n"
     "                           \"off\", \"on\", \"sql\", \"relaxed\", \"csv\", \"html\",\n"
     "                           \"tcl\", or \"json\". \"off\" means show the text as-is.\n"
     "                           \"on\" is an alias for \"sql\".\n"
     "  --reset                  Changes all mode settings back to their default.\n"
     "  --rowsep STRING          Use STRING as the row separator\n"
     "  --sw|--screenwidth N     Declare the screen width of the output device\n"
     "                           to be N characters.  An attempt may be made to\n"
     "                           wrap output text to fit within this limit. Zero\n"
     "                           means \"no limit\".  Or N can be \"auto\" to set the\n"
     "                           width automatically.\n"
     "  --tablename NAME         Set the name of the table for \"insert\" mode.\n"
     "  --tag NAME               Save mode to the left as NAME.\n"
     "  --textjsonb BOOLEAN      If enabled, JSONB text is displayed as text JSON.\n"
     "  --title ARG              Whether or not to show column headers, and if so\n"
     "                           how to encode them.  ARG can be \"off\", \"on\",\n"
     "                           \"sql\", \"csv\", \"html\", \"tcl\", or \"json\".\n"
     "  --titlelimit N           Limit the length of column titles to N characters.\n"
     "  -v|--verbose             Verbose output\n"
     "  --widths LIST            Set the columns widths for columnar modes. The\n"
     "                           argument is a list of integers, one for each\n"
     "                           column. A \"0\" width means use a dynamic width\n"
     "                           based on the actual width of data. If there are\n"
     "                           fewer entries in LIST than columns, \"0\" is used\n"
     "                           for the unspecified widths.\n"
     "  --wordwrap BOOLEAN       Enable/disable word wrapping\n"
     "  --wrap N                 Wrap columns wider than N characters\n"
     "  --ww                     Shorthand for \"--wordwrap on\"\n"},
    {".output",
     "USAGE: .output [OPTIONS] [FILE]\n"
     "\n"
     "Begin redirecting output to FILE.  Or if FILE is omitted, revert\n"
     "to sending output to the console.  If FILE begins with \"|\" then\n"
     "the remainder of file is taken as a pipe and output is directed\n"
     "into that pipe.  If FILE is \"memory\" then output is captured in an\n"
     "internal memory buffer.  If FILE is \"off\" then output is redirected\n"
     "into /dev/null or the equivalent.\n"
     "\n"
     "Options:\n"
     "  --bom             Prepend a byte-order mark to the output\n"
     "  -e                Accumulate output in a temporary text file then\n"
     "                    launch a text editor when the redirection ends.\n"
     "  --error-prefix X  Use X as the left-margin prefix for error messages.\n"
     "                    Set to an empty string to restore the default.\n"
     "  --keep            Keep redirecting output to its current destination.\n"
     "                    Use this option in combination with --show or\n"
     "                    with --error-prefix when you do not want to stop\n"
     "                    a current redirection.\n"
     "  --plain           Use plain text rather than HTML tables with -w\n"
     "  --show            Show output text captured by .testcase or by\n"
     "                    redirecting to \"memory\".\n"
     "  -w                Show the output in a web browser.  Output is\n"
     "                    written into a temporary HTML file until the\n"
     "                    redirect ends, then the web browser is launched.\n"
     "                    Query results  are shown as HTML tables, unless\n"
     "                    the --plain is used too.\n"
     "  -x                Show the output in a spreadsheet.  Output is\n"
     "                    written to a temp file as CSV then the spreadsheet\n"
     "                    is launched when\n"},
    {".once",
     "USAGE: .once [OPTIONS] FILE ...\n"
     "\n"
     "Write the output for the next line of SQL or the next dot-command into\n"
     "FILE.  If FILE begins with \"|\" then it is a program into which output\n"
     "is written. The FILE argument should be omitted if one of the -e, -w,\n"
     "or -x options is used.\n"
     "\n"
     "Options:\n"
     "  -e                Capture output into a temporary file then bring up\n"
     "                    a text editor on that temporary file.\n"
     "  --plain           Use plain text rather than HTML tables with -w\n"
     "  -w                Capture output into an HTML file then bring up that\n"
     "                    file in a web browser\n"
     "  -x                Show the output in a spreadsheet.  Output is\n"
     "                    written to a temp file as CSV then the spreadsheet\n"
     "                    is launched when\n"},
    {".check",
     "USAGE: .check [OPTIONS] PATTERN\n"
     "\n"
     "Verify results of commands since the most recent .testcase command.\n"
     "Restore output to the console, unless --keep is used.\n"
     "\n"
     "If PATTERN starts with \"<<ENDMARK\" then the actual pattern is taken from\n"
     "subsequent lines of text up to the first line that begins with ENDMARK.\n"
     "All pattern lines and the ENDMARK are discarded.\n"
     "\n"
     "Options:\n"
     "  --exact                Do an exact comparison including leading and\n"
     "                         trailing whitespace.\n"
     "  --glob                 Treat PATTERN as a GLOB\n"
     "  --keep                 Do not reset the testcase.  More .check commands\n"
     "                         will follow.\n"
     "  --notglob              Output should not match PATTERN\n"
     "  --show                 Write testcase output to the screen, for debugging.\n"},
    {".testcase",
     "USAGE: .testcase [OPTIONS] NAME\n"
     "\n"
     "Start a new test case identified by NAME.  All output\n"
     "through the next \".check\" command is captured for comparison. See the\n"
     "\".check\" commandn for additional informatioon.\n"
     "\n"
     "Options:\n"
     "  --error-prefix TEXT       Change error message prefix text to TEXT\n"},
};

// The commands of SQLite's shell that sqh-shell has not (README.md).
const char *const not_built[] = {".crlf",     ".dbtotxt",  ".imposter",
                                 ".selftest", ".testctrl", ".www"};

// The command whose help a line begins, as ".name"; empty for a line that
// goes on the one above.
std::string command_of(const char *line) {
  // Only the first character decides. An indented line may name a command further on, as the one
  // below ",testctrl" does with ".testctrl", and still counts as part of the entry above it. An
  // empty line would start with the terminator and so also give "".
  if (line[0] != '.' && line[0] != ',') return "";
  // The marker is replaced by a dot, so ",selftest ?OPTIONS?" and a documented command give names
  // of one form and not_built can spell all of its entries with a dot. The name stops at the first
  // space, or at the end of the line if there is none: ".auth ON|OFF" gives ".auth".
  return "." + std::string(line + 1, std::strcspn(line + 1, " "));
}

// Filters sqlite_help by the names in not_built, dropping a command's indented lines together with
// its heading. The order of the table is kept, which show_help needs, since it ties an indented
// line to its command by position alone. The vector holds pointers to string literals, which live
// as long as the program, so returning and keeping it needs no copies of the text.
std::vector<const char *> built_help() {
  std::vector<const char *> lines;
  // Carries the decision on the last heading over to the indented lines after it. The table opens
  // with a heading, so this first value is replaced before it is used.
  bool built = true;
  for (const char *line : sqlite_help) {
    const std::string command = command_of(line);
    // An indented line gives an empty name and leaves the flag alone, so it shares the fate of its
    // heading: the "--init" line goes away with ",selftest".
    if (!command.empty()) {
      // Each heading starts afresh. Without this reset, the first command left out would take all
      // the later ones with it.
      built = true;
      // Whole names are compared, not prefixes, so ".testcase" stays while ".testctrl" goes. One
      // equal name turns the flag false, and the && keeps it false for the rest of the loop.
      for (const char *name : not_built) built = built && command != name;
    }
    // Any line that starts with neither "." nor "," passes here as part of the entry above, but
    // the loops in show_help that walk over an entry go on only while lines start with a space.
    // New indented lines in the table must therefore start with a space, not a tab.
    if (built) lines.push_back(line);
  }
  // Commands left out here can't affect the prefix count in show_help. With ".imposter" gone,
  // "imp" fits .import alone and brings up its usage text; with both in the list it would fit two
  // commands and give only their first lines.
  return lines;
}

}  // namespace

// SQLite's showHelp: without a pattern the first line of every documented
// command; with -all all of their text; with 0 the undocumented ones'; with
// a prefix of one command its whole text (or usage), of several their first
// lines; else every command whose text holds the pattern. Returns how many
// commands matched.
int Shell::show_help(const char *pattern) {
  // Built on the first call and then kept, so the filtering runs once for the whole process and is
  // shared by every Shell. The language makes sure a static local is set up once even if threads
  // call at the same time.
  static const std::vector<const char *> help = built_help();
  const size_t count = help.size();
  // Adds the line break that the table entries lack. Usage texts bring their own and go straight
  // to out().
  auto line = [&](const char *text) { out(std::string(text) + "\n"); };
  if (pattern == nullptr) {
    // Becomes the glob ".[a-z]*" below, which fits a heading that starts with a dot and a small
    // letter. Headings with a comma and indented lines don't fit, so the listing has one line for
    // each documented command. Only the local pointer changes, not the caller's string.
    pattern = "[a-z]";
  } else if (!std::strcmp(pattern, "-a") || !std::strcmp(pattern, "-all") ||
             !std::strcmp(pattern, "--all")) {
    pattern = ".";
  } else if (!std::strcmp(pattern, "0")) {
    // This branch prints and returns by itself, so "0" is never tried as a prefix or searched for
    // as text. Only the exact string "0" gets here.
    int n = 0;
    // True while the lines being walked belong to an undocumented command. It starts false, so
    // nothing is shown until the first heading with a comma.
    bool show = false;
    for (const char *text : help) {
      // A documented heading ends the undocumented entry before it, so that its own indented lines
      // are not printed.
      if (text[0] == '.') {
        show = false;
      } else if (text[0] == ',') {
        // Stays on for the indented lines that follow, until a heading with a dot comes. Two
        // undocumented commands in a row would simply keep it on.
        show = true;
        // The comma is only a mark in the table. The user sees the name with a dot, as it is
        // typed: ",width" is shown as ".width".
        out("." + std::string(text + 1) + "\n");
        // Counts commands, not lines. The filtered list has three undocumented commands,
        // .separator, .show and .width, and .width has one indented line, so four lines are
        // printed and 3 is returned.
        ++n;
      } else if (show) {
        // Both kinds of heading are handled above, so only indented lines reach this test; those
        // below a documented command are passed over.
        line(text);
      }
    }
    // Zero would mean that nothing was printed, as it does for the other ways out of this method.
    return n;
  }
  // Documented commands the pattern is a prefix of.
  const std::string prefix = "." + std::string(pattern[0] == '.' ? pattern + 1 : pattern) + "*";
  // The latest match, held back and not yet printed. What to print depends on whether it stays the
  // only one, and that is not known until the loop ends.
  const char *hit = nullptr;
  // Used in two ways. In the prefix search it is the line after the latest match. In the text
  // search it is the heading of the entry being read, and later the last line printed. If the
  // prefix search finds nothing it is still 0, the index of the first heading.
  size_t j = 0;
  int n = 0;
  for (size_t i = 0; i < count; ++i) {
    // A result of 0 means a match. One leading dot is taken off the pattern before the glob is
    // built, so "mode" and ".mode" both give ".mode*". The glob starts with a dot, so headings
    // with a comma and indented lines can't fit. Glob characters in the pattern still work:
    // "e[qx]" fits .eqp and .exit, among others.
    if (sqh_strglob(prefix.c_str(), help[i]) != 0) continue;
    // A second match proves that a list is wanted, so the earlier one can now be printed. For
    // "time", .timeout is held first, is printed when .timer turns up, and .timer itself is
    // printed after the loop.
    if (hit != nullptr) line(hit);
    hit = help[i];
    // The first line that may be an indented line of this command. It is read only if this stays
    // the single match, so overwriting it at each new match does no harm.
    j = i + 1;
    ++n;
  }
  // Exactly one match gets its full help. With more, the loop has already printed all but the last
  // one.
  if (n == 1) {
    // A usage text takes the place of the whole help entry, heading included. The glob is tried
    // against the bare command name, so a short form works too: "outp" fits no other documented
    // command and shows the .output usage.
    for (const auto &usage : usage_texts)
      if (sqh_strglob(prefix.c_str(), usage.command) == 0) return out(usage.text), n;
    // No usage text fits, so the entry from the table is shown. For "backup" the match is at index
    // 1 and j is 2; the loop prints the three indented lines at 2, 3 and 4 and stops at 5, where
    // ".bail" begins.
    line(hit);
    while (j < count - 1 && help[j][0] == ' ') line(help[j++]);
  } else if (n > 1) {
    // The last match is still held back, since nothing came after it to push it out.
    line(hit);
  }
  // A prefix match rules out the text search. "schema" shows .schema alone, though the help of
  // .filectrl and .sha3sum holds that word too.
  if (n > 0) return n;
  // Documented commands whose text holds the pattern anywhere.
  const std::string anywhere = "%" + std::string(pattern) + "%";
  // Walks the lines, but counts and prints whole entries: a match on any line of an entry shows
  // all of it. The index is moved inside the body in two places, each time to the last line of an
  // entry, so that the loop's own step lands on the next heading.
  for (size_t i = 0; i < count; ++i) {
    // An undocumented entry is skipped with its indented lines. If only the heading were skipped,
    // an indented line that matched would be shown under the documented command before it. So
    // "width", which stands only in the entry of ",width", finds nothing.
    if (help[i][0] == ',') {
      while (i < count - 1 && help[i + 1][0] == ' ') ++i;
      // The index is now on the last line of the skipped entry, or still on the heading if it has
      // no indented lines.
      continue;
    }
    // Remembers the heading, so that a match on an indented line further down can still print the
    // entry from its start. The list opens with a heading that has a dot, so this is set before
    // any line is tested.
    if (help[i][0] == '.') j = i;
    // Here too 0 means a match. The pattern goes in unescaped, so "%" and "_" in it act as LIKE
    // wildcards, and a leading dot is kept and must be found in the text.
    if (sqh_strlike(anywhere.c_str(), help[i], 0) != 0) continue;
    line(help[j]);
    while (j < count - 1 && help[j + 1][0] == ' ') line(help[++j]);
    // Goes on after the printed entry, so a command with several matching lines is shown and
    // counted once. This can't move the index back: the matching line is the heading or one of the
    // indented lines just printed, so j has reached at least that far.
    i = j;
    ++n;
  }
  // Zero here means that neither search found a documented command, and in that case nothing has
  // been printed; telling the user is left to the caller.
  return n;
}

}  // namespace shell
