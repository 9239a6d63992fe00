// sqh-shell run as a user runs it: arguments, piped input, output files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "database.h"
#include "host.h"
#include "process.h"

using namespace host;

namespace {

// Every call starts a new process, so modes, headers and separators set in one call are gone in
// the next; what carries over between calls is on disk. Tests that need a setting pass it in the
// same call as the statement that depends on it.
Finished shell(const std::vector<std::string> &args, const std::string &input = "") {
  return run_program("sqh-shell", args, input);
}

// SQLite's own shell, built from the same source package, on the same input.
Finished sqlite_shell(const std::vector<std::string> &args, const std::string &input = "") {
  Finished r = run_program(REFERENCE_SHELL, args, input);
#ifdef _WIN32
  // It writes its output in text mode there: each LF a CRLF (and so each
  // CRLF of CSV a CR CR LF).
  for (std::string *text : {&r.out, &r.err}) {
    std::string plain;
    for (size_t i = 0; i < text->size(); ++i)
      if (!(text->compare(i, 2, "\r\n") == 0)) plain += (*text)[i];
    *text = plain;
  }
#endif
  return r;
}

// A database file of the test's own, removed first so every run starts empty.
std::string fresh_db(const std::string &name) {
  // The result of remove is ignored because a file that isn't there is the normal case on a first
  // run. Nothing is created here: the shell makes the file when it opens it or backs up into it.
  const std::string path = scratch_path(name);
  std::remove(path.c_str());
  return path;
}

// A file name in UTF-8 (on Windows: as its UTF-16).
std::filesystem::path named(const std::string &utf8) {
  // The bytes are copied into a u8string because a path built from char8_t text is read as UTF-8
  // on every platform. Built from a plain std::string, it would be read in the platform's narrow
  // encoding, which on Windows need not be UTF-8.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool exists_named(const std::string &utf8) { return std::filesystem::exists(named(utf8)); }

// Binary mode writes LF and CR LF exactly as given, which the CSV and script tests rely on. The
// temporary stream is closed at the end of the statement, so the bytes are in the file before the
// next shell starts. Earlier content is replaced.
void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream(named(path), std::ios::binary) << bytes;
}

// A file that can't be opened gives an empty string, not an exception, so a missing output file
// shows up as a failed comparison with the expected text.
std::string read_file(const std::string &path) {
  std::ifstream in(named(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A table t(id, body) of `rows` rows of 500 bytes: many pages, so that a
// backup of a few pages a step takes several steps.
bool fill_many_pages(const std::string &db, int rows) {
  // The recursive query counts from 1 to rows, and printf pads each number with zeros to 500
  // digits, so row 7 holds 499 zeros and a 7. With 2000 rows that is about a million bytes of
  // text. The database must not hold a table t yet, or the CREATE fails, the status is not 0 and
  // the result is false.
  return shell({db, "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT)",
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(rows) + ") INSERT INTO t SELECT i, printf('%0500d', i) FROM n"})
             .status == 0;
}

// As SQLite's shell: list mode without column names when the output is not
// a terminal, NULL as nothing.
TEST(Shell, RunsSqlArgumentsInListMode) {
  const std::string db = fresh_db("args.db");
  const Finished r = shell({db, "CREATE TABLE t(id INTEGER, name TEXT)",
                            "INSERT INTO t VALUES(1, 'one'), (22, NULL), (333, 'three')",
                            "SELECT id, name AS label FROM t ORDER BY id"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1|one\n22|\n333|three\n");
  EXPECT_EQ(r.err, "");
}

// Without a database argument the database is in memory, and nothing is
// left behind.
TEST(Shell, NoDatabaseArgumentOpensAnInMemoryDatabase) {
  std::remove("example.db");
  const Finished first = shell({},
                               "CREATE TABLE project(x);\nSELECT count(*) FROM project;\n"
                               "SELECT file = '' FROM pragma_database_list;\n");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "0\n1\n");
  const Finished again = shell({}, "SELECT count(*) FROM project;\n");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "Parse error near line 1: no such table: project\n");
  EXPECT_FALSE(std::filesystem::exists("example.db"));
}

TEST(Shell, PipedInputRunsEachCompleteStatementWithoutPrompts) {
  const std::string db = fresh_db("piped.db");
  const Finished r = shell({db},
                           "CREATE TABLE t(x);\n"
                           "INSERT INTO t VALUES(1);\n"
                           "INSERT INTO t VALUES('a;b');\n"
                           "SELECT\n  x\nFROM t\nORDER BY rowid;\n"
                           "SELECT 'end'");  // no semicolon: run at the end of input
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\na;b\nend\n");
}

// An error in an argument ends the batch; in piped input the rest runs.
// Either way the error names where it was and the exit status is 1.
TEST(Shell, ErrorsNameTheirPlaceAndEndTheArguments) {
  const std::string db = fresh_db("errors.db");
  const Finished args = shell({db, "CREATE TABLE t(a)", "SELECT * FROM missing",
                               "INSERT INTO t VALUES(7)", "SELECT a FROM t"});
  EXPECT_EQ(args.status, 1);
  EXPECT_EQ(args.err, "Parse error in 3rd command line argument: no such table: missing\n");
  EXPECT_EQ(args.out, "");

  const Finished piped = shell({db},
                               "INSERT INTO t VALUES(7);\nSELEC 1;\nSELECT a + 1 AS b FROM t;\n"
                               ".nonsense\nSELECT abs(-9223372036854775808);\n");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.out, "8\n");
  EXPECT_EQ(piped.err,
            "Parse error near line 2: near \"SELEC\": syntax error\n  SELEC 1;\n  ^--- error here\n"
            "Error: unknown command or invalid arguments:  \"nonsense\". Enter \".help\" for help\n"
            "Error near line 5: integer overflow\n");
}

TEST(Shell, CsvQuotesAsRfc4180Says) {
  const std::string db = fresh_db("csv.db");
  const Finished r = shell({"-csv", "-header", db,
                            "SELECT 1 AS n, 'plain' AS a, 'a,b' AS \"b,c\", 'say \"hi\"' AS q, "
                            "'two\nlines' AS l, NULL AS z, 1e100 AS r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "n,a,\"b,c\",q,l,z,r\r\n"
            "1,plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",,1.0e+100\r\n");
}

// 64-bit integers stay exact; an infinity is 9e999, which JSON readers take
// as one (SQLite's shell writes Inf, which is not JSON).
TEST(Shell, JsonKeepsSixtyFourBitIntegersExactAndInfinitiesJson) {
  const std::string db = fresh_db("json.db");
  const Finished r =
      shell({"-json", db,
             "SELECT 9223372036854775807 AS max, -9223372036854775808 AS min, NULL AS nil, "
             "2.5 AS real, 'q\"\\\t' AS text, x'00ff' AS bytes "
             "UNION ALL SELECT 4294967296, -1, NULL, 1e999, '', x''"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "[{\"max\":9223372036854775807,\"min\":-9223372036854775808,\"nil\":null,"
            "\"real\":2.5,\"text\":\"q\\\"\\\\\\t\",\"bytes\":\"\\u0000\\u00ff\"},\n"
            "{\"max\":4294967296,\"min\":-1,\"nil\":null,\"real\":9e999,\"text\":\"\","
            "\"bytes\":\"\"}]\n");
  const Finished empty = shell({"-json", db, "SELECT 1 AS a WHERE 0"});
  EXPECT_EQ(empty.out, "");
}

TEST(Shell, TablesAndSchemaBindTheNameTheyAreGiven) {
  const std::string db = fresh_db("schema.db");
  ASSERT_EQ(
      shell({db, "CREATE TABLE b(x)", "CREATE TABLE \"it's\"(y)", "CREATE VIEW a AS SELECT 1",
             "CREATE INDEX bx ON b(x)", "CREATE TRIGGER bt AFTER INSERT ON b BEGIN SELECT 1; END"})
          .status,
      0);
  EXPECT_EQ(shell({db}, ".tables\n").out, "a     b     it's\n");
  const std::string b_schema =
      "CREATE TABLE b(x);\nCREATE INDEX bx ON b(x);\n"
      "CREATE TRIGGER bt AFTER INSERT ON b BEGIN SELECT 1; END;\n";
  EXPECT_EQ(shell({db}, ".schema b\n").out, b_schema);
  EXPECT_EQ(shell({db}, ".schema \"it's\"\n").out, "CREATE TABLE \"it's\"(y);\n");
  // A name is only ever a value: text that would change the SQL matches nothing.
  const Finished injected = shell({db}, ".schema \"x' OR '1'='1\"\n");
  EXPECT_EQ(injected.status, 0) << injected.err;
  EXPECT_EQ(injected.out, "");
  EXPECT_EQ(shell({db}, ".schema \"b'--\"\n").out, "");
  EXPECT_EQ(shell({db}, ".schema b x\n").status, 1);  // two words: wrong arguments
  // In the order they were made, as SQLite's shell lists them; the name is
  // a LIKE pattern.
  EXPECT_EQ(shell({db}, ".schema\n").out,
            "CREATE TABLE b(x);\nCREATE TABLE \"it's\"(y);\nCREATE VIEW a AS SELECT 1\n"
            "/* a(\"1\") */;\nCREATE INDEX bx ON b(x);\n"
            "CREATE TRIGGER bt AFTER INSERT ON b BEGIN SELECT 1; END;\n");
  // A pattern also matches table-valued functions, whose columns are shown.
  EXPECT_EQ(shell({db}, ".schema B%\n").out, sqlite_shell({db}, ".schema B%\n").out);
  EXPECT_EQ(shell({db}, ".schema B%\n").out.rfind(b_schema, 0), 0u);
}

TEST(Shell, BackupMakesAnIdenticalCopyAndShowsNoProgressInAFile) {
  const std::string db = fresh_db("source.db");
  const std::string copy = fresh_db("copy.db");
  ASSERT_TRUE(fill_many_pages(db, 2000));
  const Finished backup = shell({db}, ".backup " + copy + "\n");
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(backup.out, "") << "progress shown on a file";
  const std::string digest = "SELECT count(*), sum(id), sum(length(body)), max(body) FROM t";
  const Finished original = shell({db, digest});
  const Finished copied = shell({copy, digest, "PRAGMA integrity_check"});
  EXPECT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(copied.out.substr(0, original.out.size()), original.out);
  EXPECT_NE(copied.out.find("\nok\n"), std::string::npos) << copied.out;

  const Finished bad = shell({db}, ".backup " + scratch_path("no/such/dir/x.db") + "\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "Error: cannot open \"" + scratch_path("no/such/dir/x.db") + "\"\n");
}

TEST(Shell, TimerHelpAndQuit) {
  const std::string db = fresh_db("timer.db");
  const Finished timed = shell({db}, ".timer on\nSELECT 1 AS x;\n.timer off\nSELECT 2 AS y;\n");
  EXPECT_EQ(timed.status, 0) << timed.err;
  EXPECT_EQ(timed.out.rfind("1\nRun Time: real ", 0), 0u) << timed.out;
  EXPECT_NE(timed.out.find(" user "), std::string::npos) << timed.out;
  EXPECT_EQ(timed.out.substr(timed.out.size() - 3), "\n2\n") << timed.out;

  const Finished help = shell({db}, ".help\n");
  EXPECT_NE(help.out.find(".backup ?DB? FILE"), std::string::npos);
  EXPECT_EQ(shell({db}, ".quit\nSELECT 1;\n").out, "");
}

TEST(Shell, EachModeShowsNullBlobUtf8AndSixtyFourBitValues) {
  const std::string db = fresh_db("modes.db");
  ASSERT_EQ(shell({db, "CREATE TABLE v(n INTEGER, r REAL, t TEXT, b BLOB)",
                   "INSERT INTO v VALUES(-9223372036854775808, 0.1, 'Zürich', x'00ff'), "
                   "(NULL, -2.5, '東京', NULL)"})
                .status,
            0);
  // As SQLite's shell shows them; widths count what a terminal shows: ü is
  // one column, 東 and 京 two each.
  for (const char *mode : {"column", "table", "box", "markdown", "list", "tabs", "line", "csv",
                           "json", "insert", "quote", "html", "ascii", "tcl"}) {
    const std::vector<std::string> args = {db, std::string(".mode ") + mode,
                                           "SELECT * FROM v ORDER BY rowid"};
    const Finished r = shell(args);
    EXPECT_EQ(r.status, 0) << mode << ": " << r.err;
    EXPECT_EQ(r.out, sqlite_shell(args).out) << mode;
  }
  EXPECT_EQ(shell({db, ".mode box", "SELECT t FROM v ORDER BY rowid"}).out,
            "╭────────╮\n│   t    │\n╞════════╡\n│ Zürich │\n│ 東京   │\n╰────────╯\n");
  // Another NULL text, and a table named for insert mode.
  EXPECT_EQ(shell({db, ".headers off", ".nullvalue -", "SELECT n, t FROM v ORDER BY rowid"}).out,
            "-9223372036854775808|Zürich\n-|東京\n");
  EXPECT_EQ(shell({db, ".mode insert \"x y\"", "SELECT t FROM v WHERE n IS NULL"}).out,
            "INSERT INTO \"x y\" VALUES('東京');\n");
  const Finished wrong = shell({db, ".mode boxes"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err,
            "argv[2]: .mode boxes\nargv[2]:       ^--- unknown mode\n"
            "argv[2]: Use \".help .mode\" for more info\n");
}

TEST(Shell, OptionsAndDotCommandsAsArguments) {
  const std::string db = fresh_db("options.db");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"-noheader", "-csv", db, "SELECT 1, 'a b'"}, 0, "1,\"a b\"\r\n"},
      {{"-csv", "-header", db, "SELECT 1 AS x"}, 0, "x\r\n1\r\n"},
      {{"-line", db, "SELECT 1 AS a, 'x' AS bb"}, 0, " a: 1\nbb: x\n"},
      {{"-json", db, "SELECT 1 AS a"}, 0, "[{\"a\":1}]\n"},
      {{"--list", "-nullvalue", "?", db, "SELECT NULL, 2"}, 0, "?|2\n"},
      {{"-cmd", ".mode list", "-cmd", ".headers on", db, "SELECT 1, 2"}, 0, "1|2\n1|2\n"},
      {{db, ".mode tabs", ".headers off", "SELECT 1, 2", ".print done"}, 0, "1\t2\ndone\n"},
      // The first error ends the arguments, with or without -bail.
      {{"-list", db, "SELECT 1 AS a", "SELEC", "SELECT 2 AS b"}, 1, "1\n"},
      {{"-list", "-bail", db, "SELECT 1 AS a", "SELEC", "SELECT 2 AS b"}, 1, "1\n"},
      {{"-cmd", ".quit", db, "SELECT 1"}, 0, ""},
      {{"-nosuch", db}, 1, ""},
  };
  for (const auto &c : cases) {
    const Finished r = shell(c.args);
    std::string args;
    for (const auto &a : c.args) args += " " + a;
    EXPECT_EQ(r.status, c.status) << args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << args;
  }

  const Finished version = shell({"-version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind(BUILD_SQLITE_VERSION " " BUILD_SQLITE_SOURCE_ID, 0), 0u)
      << version.out;
  const Finished help = shell({"-help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.err.find("-cmd COMMAND"), std::string::npos) << help.err;

  ASSERT_EQ(shell({db, "CREATE TABLE t(x)"}).status, 0);
  const Finished readonly = shell({"-readonly", db, "INSERT INTO t VALUES(1)"});
  EXPECT_EQ(readonly.status, 1);
  EXPECT_EQ(readonly.err,
            "Error in 3rd command line argument: attempt to write a readonly database\n");

  // .bail on in piped input stops it at the first error.
  const Finished bail = shell({"-list", db}, ".bail on\nSELECT 1;\nSELEC;\nSELECT 2;\n");
  EXPECT_EQ(bail.status, 1);
  EXPECT_EQ(bail.out, "1\n");
}

TEST(Shell, Utf8TextThroughArgumentsInputAndFileNames) {
  const std::string name = "Grüße 東京.db";
  const std::string db = fresh_db(name);
  const Finished r = shell({"-list", "-noheader", db, "CREATE TABLE t(x)",
                            "INSERT INTO t VALUES('Zürich 東京')", "SELECT hex(x), x FROM t"});
  EXPECT_EQ(r.status, 0) << r.err;
  // hex shows the stored bytes: ü is C3BC, 東 is E69DB1, 京 is E4BAAC. The text alone would not be
  // enough, since a wrong conversion on the way in could be undone by the matching one on the way
  // out.
  EXPECT_EQ(r.out, "5AC3BC7269636820E69DB1E4BAAC|Zürich 東京\n");
  // Looks for the file through the file system and not through the shell, so a name garbled the
  // same way at every opening would be noticed.
  EXPECT_TRUE(exists_named(db)) << "no file named " << db;

  // Standard input is a different way in from the arguments, so the bytes of a literal that
  // arrives there are checked as well.
  const Finished piped = shell({"-list", "-noheader", db}, "SELECT hex('ü'), x FROM t;\n");
  EXPECT_EQ(piped.out, "C3BC|Zürich 東京\n") << piped.err;

  // Quoted file names with blanks and UTF-8, for every command that takes one.
  const std::string copy = fresh_db("copy ü.db");
  const std::string script = scratch_path("script ü.sql");
  const std::string output = scratch_path("out ü.txt");
  write_file(script, "SELECT x FROM t;\n");
  // The order makes each command depend on the one before. The backup makes the copy, .open
  // switches to it, .once sends the next result to the file, and .read supplies the statement with
  // that result. The row in the file therefore comes from the copy, and 'after' on standard output
  // shows that .once has ended.
  const Finished files = shell({"-list", "-noheader", db},
                               ".backup \"" + copy + "\"\n.open '" + copy + "'\n.once \"" + output +
                                   "\"\n.read \"" + script + "\"\nSELECT 'after';\n");
  EXPECT_EQ(files.status, 0) << files.err;
  EXPECT_EQ(files.out, "after\n");
  EXPECT_EQ(read_file(output), "Zürich 東京\n");
  EXPECT_TRUE(exists_named(copy));
}

TEST(Shell, OutputOnceAndReadFiles) {
  const std::string db = fresh_db("output.db");
  // These files are not removed first, so the exact comparisons below hold on a second run only if
  // the shell replaces their content and does not append.
  const std::string all = scratch_path("all.txt"), once = scratch_path("once.txt");
  const std::string inner = scratch_path("inner.sql"), outer = scratch_path("outer.sql");
  // .output with a name redirects until .output without one, while .once covers only the next
  // result. So 1 and 2 go to the first file, 3 to standard output, 4 to the second file and 5 to
  // standard output again.
  const Finished r = shell({"-list", "-noheader", db}, ".output " + all +
                                                           "\nSELECT 1;\nSELECT 2;\n.output\n"
                                                           "SELECT 3;\n.once " +
                                                           once + "\nSELECT 4;\nSELECT 5;\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3\n5\n");
  EXPECT_EQ(read_file(all), "1\n2\n");
  EXPECT_EQ(read_file(once), "4\n");

  // .read runs SQL and dot commands, nested, with statements over lines.
  write_file(inner, ".mode csv\nSELECT 'in',\n  'ner';\n");
  // The outer script has CR LF line ends and the inner one LF. The CR must not become part of the
  // file name after .read or of the SQL.
  write_file(outer, "CREATE TABLE t(x);\r\nINSERT INTO t VALUES(1);\r\n.read " + inner +
                        "\r\nSELECT count(*) FROM t;\r\n");
  const Finished read = shell({"-list", "-noheader", db}, ".read " + outer + "\n");
  EXPECT_EQ(read.status, 0) << read.err;
  // The count ends in CR LF because the csv mode set in the inner script stays in force when the
  // outer one goes on. -noheader holds in both, so there are no headings.
  EXPECT_EQ(read.out, "in,ner\r\n1\r\n");

  const Finished missing = shell({db}, ".read " + scratch_path("none.sql") + "\n");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
  // An error in a file read with .bail on ends that file.
  write_file(inner, "SELECT 1;\nSELEC;\nSELECT 2;\n");
  // No 2 appears: with -bail the statements after the error in the file are not run.
  EXPECT_EQ(shell({"-list", "-noheader", "-bail", db}, ".read " + inner + "\n").out, "1\n");
}

// CRLF line ends, a quoted field with a comma, a doubled quote, a line
// break (CRLF and LF) inside quotes, an empty field, UTF-8, and SQL text
// that must stay a value; the header names need quoting too.
TEST(Shell, ImportReadsRfc4180CsvIntoATable) {
  const std::string db = fresh_db("import.db");
  const std::string csv = scratch_path("data.csv");
  write_file(csv,
             "id,\"na,me\",\"say \"\"hi\"\"\"\r\n"
             "1,plain,\r\n"
             "2,\"a,b\",\"he said \"\"no\"\"\"\r\n"
             "3,\"two\r\nlines\",\"and\nmore\"\r\n"
             "4,Zürich,'); DROP TABLE t; --\r\n");
  // The table name is quoted for the dot command with single quotes, so its blank and double
  // quotes are part of the name. The table does not exist yet, so it is made with the names in the
  // first record.
  const Finished imported = shell({db}, ".import --csv " + csv + " 'new \"t\"'\n");
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err, "");
  const Finished rows = shell({"-json", db, "SELECT * FROM \"new \"\"t\"\"\" ORDER BY rowid"});
  // The values are JSON strings, even the ids, because the columns made by the import are TEXT.
  // The empty field comes back as an empty string and not as null, and the CR LF inside quotes is
  // kept as both characters.
  EXPECT_EQ(rows.out,
            "[{\"id\":\"1\",\"na,me\":\"plain\",\"say \\\"hi\\\"\":\"\"},\n"
            "{\"id\":\"2\",\"na,me\":\"a,b\",\"say \\\"hi\\\"\":\"he said \\\"no\\\"\"},\n"
            "{\"id\":\"3\",\"na,me\":\"two\\r\\nlines\",\"say \\\"hi\\\"\":\"and\\nmore\"},\n"
            "{\"id\":\"4\",\"na,me\":\"Zürich\",\"say \\\"hi\\\"\":\"'); DROP TABLE t; --\"}]\n")
      << rows.err;

  // Into a table that exists: --skip 1 passes the header; the column types
  // convert the values. Rows of the wrong width are filled or cut, with
  // the line they start on.
  ASSERT_EQ(shell({db, "CREATE TABLE typed(id INTEGER PRIMARY KEY, name TEXT, n REAL)"}).status, 0);
  write_file(csv, "id,name,n\n10,\"x\ny\",1.5\n11,short\n12,long,2,extra\n");
  const Finished typed = shell({db}, ".import --csv --skip 1 " + csv + " typed\n");
  // Records of the wrong width are only warned about: the text goes to standard error and the
  // status stays 0.
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_EQ(typed.err, csv + ":4: expected 3 columns but found 2 - filling the rest with NULL\n" +
                           csv + ":5: expected 3 columns but found 4 - extras ignored\n");
  // The import hands over text, and the column types turn it into values: the id becomes an
  // integer, 2 in the REAL column becomes 2.0, and the missing third field is NULL, not an empty
  // string.
  EXPECT_EQ(shell({"-list", "-noheader", db,
                   "SELECT id, typeof(id), quote(name), quote(n) FROM typed ORDER BY id"})
                .out,
            "10|integer|'x\ny'|1.5\n11|integer|'short'|NULL\n12|integer|'long'|2.0\n");

  // A failing row is reported with its line; the others go in.
  write_file(csv, "13,a,1\n10,dup,2\n14,b,3\n");
  const Finished dup = shell({db}, ".import --csv " + csv + " typed\n");
  EXPECT_EQ(dup.status, 1);
  EXPECT_EQ(dup.err, csv + ":2: INSERT failed: UNIQUE constraint failed: typed.id\n");
  EXPECT_EQ(shell({"-list", "-noheader", db, "SELECT count(*) FROM typed"}).out, "5\n");

  // Without --csv, tabs mode splits fields at tabs; quotes work as in CSV.
  write_file(csv, "a\tb\n1,5\t\"x\ty\"\n");
  // The comma in 1,5 is plain text here, and the quoted tab does not split its field. The mode
  // goes back to list before the SELECT so that the result shows the two fields parted by a bar.
  EXPECT_EQ(shell({"-list", "-noheader", db},
                  ".mode tabs\n.import " + csv + " tabbed\n.mode list\nSELECT * FROM tabbed;\n")
                .out,
            "1,5|x\ty\n");

  EXPECT_EQ(shell({db}, ".import " + scratch_path("none.csv") + " typed\n").status, 1);
  EXPECT_EQ(shell({db}, ".import " + csv + "\n").status, 1);
}

// Text that gives back the same database: schema, 64-bit integers, REALs to
// the bit (the shortest text that reads back as the same double), text with quotes and line breaks,
// blobs, NULLs, generated columns, AUTOINCREMENT's counters, a full-text index and ANALYZE's
// tables.
TEST(Shell, DumpReadIntoANewDatabaseGivesIdenticalContent) {
  const std::string db = fresh_db("dump-source.db");
  const std::string copy = fresh_db("dump-copy.db");
  const Finished made = shell(
      {db,
       "CREATE TABLE \"odd \"\"name\"\"\"(id INTEGER PRIMARY KEY AUTOINCREMENT, i INTEGER, r REAL, "
       "t TEXT, b BLOB, g INTEGER GENERATED ALWAYS AS (i * 2) STORED)",
       "INSERT INTO \"odd \"\"name\"\"\"(i, r, t, b) VALUES "
       "(9223372036854775807, 0.1, 'it''s', x''), "
       "(-9223372036854775808, 1e308, 'two\nlines', x'00ff00'),"
       "(NULL, 5e-324, '東京', NULL), (4294967296, -5.16877957967688252e-106, '', x'de'),"
       "(0, 9e999, NULL, zeroblob(3)), (1, -9e999, 'x', NULL)",
       "DELETE FROM \"odd \"\"name\"\"\" WHERE i = 1",
       "CREATE TABLE reals(id INTEGER PRIMARY KEY, r REAL) WITHOUT ROWID",
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
       "INSERT INTO reals SELECT i, (random() / 9.2233720368547758e18) * "
       "pow(10, (abs(random()) % 616) - 308) FROM n",
       "CREATE INDEX reals_r ON reals(r)", "CREATE VIEW big AS SELECT * FROM reals WHERE r > 1",
       "CREATE TRIGGER keep AFTER DELETE ON reals BEGIN SELECT 1; END",
       "CREATE VIRTUAL TABLE docs USING fts5(body)",
       "INSERT INTO docs VALUES('the quick brown fox'), ('grüne Äpfel')", "ANALYZE"});
  ASSERT_EQ(made.status, 0) << made.err;

  const Finished dump = shell({db, ".dump"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  // A virtual table is made by writing the schema, which SQLite's shell warns of.
  EXPECT_EQ(dump.out.rfind("/* WARNING: Script requires that SQLITE_DBCONFIG_DEFENSIVE be "
                           "disabled */\nPRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\n",
                           0),
            0u);
  EXPECT_EQ(dump.out.substr(dump.out.size() - 8), "COMMIT;\n");
  const Finished read = shell({copy}, dump.out);
  ASSERT_EQ(read.status, 0) << read.err;

  // The checksum: every table's rows in JSON (exact REALs, 64-bit integers,
  // blobs apart from text), the schema, and each REAL compared as a double.
  const std::string every_table =
      "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name";
  const Finished tables = shell({"-list", "-noheader", db, every_table});
  ASSERT_NE(tables.out.find("sqlite_sequence\n"), std::string::npos) << tables.out;
  ASSERT_NE(tables.out.find("docs_content\n"), std::string::npos) << tables.out;
  ASSERT_NE(tables.out.find("sqlite_stat4\n"), std::string::npos) << tables.out;
  std::vector<std::string> checksum{"-json", "",
                                    "SELECT type, name, tbl_name, sql FROM sqlite_schema "
                                    "ORDER BY name"};
  std::istringstream names(tables.out);
  for (std::string name; std::getline(names, name);) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    checksum.push_back("SELECT * FROM " + quoted + "\"");
  }
  checksum[1] = db;
  const Finished original = shell(checksum);
  checksum[1] = copy;
  const Finished restored = shell(checksum);
  EXPECT_EQ(original.status, 0) << original.err;
  EXPECT_EQ(restored.out, original.out);
  // SQLite 3.53 writes 17 significant digits, which it reads back exactly.
  EXPECT_NE(dump.out.find(",-5.1687795796768825e-106,"), std::string::npos);
  EXPECT_EQ(shell({"-list", "-noheader", copy, "ATTACH '" + db + "' AS a",
                   "SELECT count(*) FROM reals x JOIN a.reals y USING(id) WHERE x.r = y.r",
                   "SELECT rowid FROM docs WHERE docs MATCH 'äpfel'", "PRAGMA integrity_check"})
                .out,
            "3000\n2\nok\n");

  // One table: its schema and rows (and the indexes, triggers and views
  // whose own names match), as in SQLite's shell.
  const Finished one = shell({db, ".dump reals%"});
  EXPECT_NE(one.out.find("CREATE TABLE reals"), std::string::npos);
  EXPECT_NE(one.out.find("CREATE INDEX reals_r"), std::string::npos);
  EXPECT_EQ(one.out.find("CREATE VIEW big"), std::string::npos);
  EXPECT_EQ(one.out.find("odd"), std::string::npos);
  EXPECT_EQ(one.out.find("docs"), std::string::npos);
}

// Text that a raw literal would not give back: CR LF, a lone CR or LF, a
// NUL byte (which SQLite's shell would cut), a tab, and text that already
// holds \n and \012. The dump, read with .read or piped in, insert mode
// piped in, and the dump read by SQLite's own shell all give the same bytes.
TEST(Shell, DumpAndInsertModeGiveBackEveryByteOfText) {
  const std::string db = fresh_db("bytes.db");
  ASSERT_EQ(shell({db, "CREATE TABLE t(id INTEGER PRIMARY KEY, s)", "CREATE TABLE after_it(x)",
                   "INSERT INTO after_it VALUES('kept')",
                   "INSERT INTO t(s) VALUES('c'||char(13,10)||'d'), (char(13)), ('a'||char(10)), "
                   "(CAST(X'610062' AS TEXT)), ('tab'||char(9)||'it''s'), "
                   "('x\\n\\012'||char(10,13)), (x'00ff'), (-0.0), (2.5e-310)"})
                .status,
            0);
  const std::string digest = "SELECT id, typeof(s), hex(s) FROM t ORDER BY id";
  const Finished original = shell({"-list", db, digest, "SELECT * FROM after_it"});
  ASSERT_EQ(original.status, 0) << original.err;
  EXPECT_NE(original.out.find("|630D0A64\n"), std::string::npos) << original.out;

  const Finished dump = shell({db, ".dump"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out.find('\r'), std::string::npos) << "a raw CR in the dump";
  EXPECT_EQ(dump.out.find('\0'), std::string::npos) << "a raw NUL in the dump";
  EXPECT_NE(dump.out.find("VALUES(2,unistr('\\u000d'));"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("VALUES(4,CAST(X'610062' AS TEXT));"), std::string::npos) << dump.out;
  const std::string script = scratch_path("bytes.sql");
  write_file(script, dump.out);
  const std::string read_copy = fresh_db("bytes-read.db"), piped_copy = fresh_db("bytes-piped.db");
  EXPECT_EQ(shell({read_copy, ".read " + script}).status, 0);
  EXPECT_EQ(shell({piped_copy}, dump.out).status, 0);
  EXPECT_EQ(shell({"-list", read_copy, digest, "SELECT * FROM after_it"}).out, original.out);
  EXPECT_EQ(shell({"-list", piped_copy, digest, "SELECT * FROM after_it"}).out, original.out);

  const Finished inserts = shell({db, ".mode insert t", "SELECT * FROM t"});
  const std::string insert_copy = fresh_db("bytes-insert.db");
  EXPECT_EQ(
      shell({insert_copy}, "CREATE TABLE t(id INTEGER PRIMARY KEY, s);\n" + inserts.out).status, 0);
  EXPECT_EQ(shell({"-list", insert_copy, digest}).out,
            original.out.substr(0, original.out.rfind("kept\n")));

  const std::string their_copy = fresh_db("bytes-sqlite3.db");
  const Finished theirs = sqlite_shell({their_copy}, dump.out);
  EXPECT_EQ(theirs.status, 0) << theirs.err;
  EXPECT_EQ(shell({"-list", their_copy, digest, "SELECT * FROM after_it"}).out, original.out);
}

// Line breaks and tabs stay inside their column, as in SQLite's shell: a
// value over several lines sets its row apart; a tab goes to the next
// multiple of 8; a lone CR shows as ^M.
TEST(Shell, AlignedModesKeepLineBreaksAndTabsInsideTheColumn) {
  const std::string db = fresh_db("layout.db");
  const std::string select =
      "SELECT 'line1'||char(10)||'line2' AS a, 'x'||char(9)||'y' AS b "
      "UNION ALL SELECT 'c'||char(13,10)||'d', 'e'||char(13)||'f'";
  for (const char *mode : {"table", "box", "markdown", "column"}) {
    const std::vector<std::string> args = {db, std::string(".mode ") + mode, select};
    const Finished r = shell(args);
    EXPECT_EQ(r.status, 0) << mode << ": " << r.err;
    EXPECT_EQ(r.out, sqlite_shell(args).out) << mode;
  }
  EXPECT_EQ(shell({db, ".mode table", select}).out,
            "+-------+-----------+\n"
            "|   a   |     b     |\n"
            "+-------+-----------+\n"
            "| line1 | x       y |\n"
            "| line2 |           |\n"
            "+-------+-----------+\n"
            "| c     | e^Mf      |\n"
            "| d     |           |\n"
            "+-------+-----------+\n");
}

// In batch use the exit status is 1 after a failure, as in SQLite's shell;
// an error names its argument or line and shows where a syntax error is.
// Without the library, or with one that lacks an entry point the shell
// calls, the shell says which and ends with status 2. A copy of the shell
// in a directory of its own finds the library there.
TEST(Shell, MissingLibraryOrEntryPointIsNamedAndEndsWithStatusTwo) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::absolute(scratch_path("alone"));
  fs::create_directory(dir);
#ifdef _WIN32
  const std::string shell_file = "sqh-shell.exe", library_file = "sqh.dll";
#else
  const std::string shell_file = "sqh-shell", library_file = "libsqh.so";
  // Under ASan dlopen searches LD_LIBRARY_PATH, not the program's RUNPATH.
  const char *const search = std::getenv("LD_LIBRARY_PATH");
  const std::string kept = search != nullptr ? search : "";
  setenv("LD_LIBRARY_PATH", dir.string().c_str(), 1);
#endif
  fs::copy_file(program_directory() + shell_file, dir / shell_file,
                fs::copy_options::overwrite_existing);
  const std::string program = (dir / shell_file).string();

  const Finished no_library = run_program(program, {":memory:", "SELECT 1"});
  fs::copy_file(program_directory() + NO_ENTRY_POINTS, dir / library_file,
                fs::copy_options::overwrite_existing);
  const Finished no_entry_point = run_program(program, {":memory:", "SELECT 1"});
#ifndef _WIN32
  setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
#endif

  EXPECT_EQ(no_library.status, 2);
  EXPECT_EQ(no_library.out, "");
  EXPECT_EQ(no_library.err, "sqh-shell: cannot load " + library_file + "\n");
  EXPECT_EQ(no_entry_point.status, 2);
  EXPECT_EQ(no_entry_point.out, "");
  const std::string named = "sqh-shell: " + library_file + " has no sqh_";
  EXPECT_EQ(no_entry_point.err.substr(0, named.size()), named) << no_entry_point.err;
  EXPECT_TRUE(no_entry_point.err.ends_with("\n")) << no_entry_point.err;
}

TEST(Shell, ExitStatusIsOneAfterAFailure) {
  const std::string db = fresh_db("status.db");
  ASSERT_EQ(shell({db, "CREATE TABLE u(x UNIQUE)", "INSERT INTO u VALUES(1)"}).status, 0);
  const struct {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  } cases[] = {
      {{db, "SELECT 1"}, "", 0, ""},
      {{db, "SELECT * FROM missing"},
       "",
       1,
       "Parse error in 2nd command line argument: no such table: missing\n"},
      {{db, "INSERT INTO u VALUES(1)", "SELEC"},
       "",
       1,
       "Error in 2nd command line argument: UNIQUE constraint failed: u.x\n"},
      {{db},
       "SELECT 1;\nINSERT INTO u VALUES(1);\nSELEC;\n",
       1,
       "Error near line 2: UNIQUE constraint failed: u.x\n"
       "Parse error near line 3: near \"SELEC\": syntax error\n  SELEC;\n  ^--- error here\n"},
      {{db},
       ".nonsense\nINSERT INTO u VALUES(1);\n",
       1,
       "Error: unknown command or invalid arguments:  \"nonsense\". Enter \".help\" for help\n"
       "Error near line 2: UNIQUE constraint failed: u.x\n"},
      {{"-readonly", db, "INSERT INTO u VALUES(2)"},
       "",
       1,
       "Error in 3rd command line argument: attempt to write a readonly database\n"},
      {{scratch_path("no/such/dir/x.db"), "SELECT 1"},
       "",
       1,
       "Error: unable to open database \"" + scratch_path("no/such/dir/x.db") +
           "\": unable to open database file\n"},
      {{"-bail", db, ".read " + scratch_path("none.sql"), "SELECT 1"},
       "",
       1,
       "Error: cannot open \"" + scratch_path("none.sql") + "\"\n"},
      {{db, "SELECT 1,\n  2 FROM u WHER x = 1"},
       "",
       1,
       "Parse error in 2nd command line argument: near \"x\": syntax error\n"
       "  SELECT 1,   2 FROM u WHER x = 1\n"
       "              error here ---^\n"},
  };
  for (const auto &c : cases) {
    const Finished r = shell(c.args, c.input);
    std::string args;
    for (const auto &a : c.args) args += " " + a;
    EXPECT_EQ(r.status, c.status) << args << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << args;
  }
}

#ifdef COUNT_WRITES
// Output that is not a terminal is written in large pieces, not a system
// call per value.
TEST(Shell, RedirectedOutputIsWrittenInLargePieces) {
  const std::string db = fresh_db("writes.db");
  const std::string count_file = scratch_path("writes.count");
  setenv("LD_PRELOAD", COUNT_WRITES, 1);
  setenv("COUNT_WRITES_TO", count_file.c_str(), 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0", 1);
  const Finished r = shell({"-list", db,
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < 100000) SELECT i, 'row ' || i FROM n"});
  unsetenv("LD_PRELOAD");
  unsetenv("COUNT_WRITES_TO");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.size() - 18), "100000|row 100000\n");
  const unsigned long writes = std::stoul("0" + read_file(count_file));
  EXPECT_GT(writes, 0u);
  EXPECT_LE(writes, r.out.size() / 16384 + 2) << r.out.size() << " bytes";
}
#endif

// The commands and options users of SQLite's shell reach for, each with the
// output that SQLite's shell documents for it.
TEST(Shell, CommandsOfSqlitesShell) {
  const std::string db = fresh_db("commands.db");
  ASSERT_EQ(shell({db, "CREATE TABLE t(a INTEGER, b TEXT)", "CREATE INDEX ta ON t(a)",
                   "CREATE TABLE u(x)", "CREATE INDEX ux ON u(x)", "INSERT INTO t VALUES(1, 'x')"})
                .status,
            0);
  const std::string dir = scratch_path("cd here");
  std::filesystem::create_directories(named(dir));
  write_file(dir + "/inside.sql", "SELECT 'inside';\n");
  const std::string init = scratch_path("init.sql");
  write_file(init, ".mode csv\n");
  write_file(scratch_path("rows.csv"), "k,v\n1,one\n2,two\n");
  const std::string csv = scratch_path("rows.csv");
  const struct {
    std::vector<std::string> args;
    std::string input, out;
  } cases[] = {
      {{"-noheader", db}, ".mode list\n.separator ; \"\\r\\n\"\nSELECT 1, 2;\n", "1;2\r\n"},
      {{"-list", "-separator", "\t", "-noheader", db}, "SELECT 1, 2;\n", "1\t2\n"},
      // Widths: cut at 3, the second aligned right; 0 leaves a column as is.
      {{db}, ".mode column\n.width 3 -6\nSELECT 'abcdef' AS p, 5 AS q;\n", ""},
      {{db}, ".indexes\n.indices u%\n", ""},
      {{":memory:"}, ".databases\n", ""},
      {{db}, ".fullschema\n", ""},
      {{"-list", db},
       "BEGIN;\n.changes on\nUPDATE t SET b = b;\n.changes off\nROLLBACK;\n",
       "changes: 1   total_changes: 1\n"},
      {{"-list", db}, ".eqp on\nSELECT b FROM t WHERE a = 1;\n", ""},
      {{"-list", db}, "EXPLAIN QUERY PLAN SELECT * FROM t ORDER BY b;\n", ""},
      {{"-list", "-noheader", db}, ".explain off\nEXPLAIN QUERY PLAN SELECT * FROM t;\n", ""},
      // Parameters of each kind, bound by name in every statement; a VALUE
      // that is no single expression is text.
      {{"-list", ":memory:"},
       ".parameter set :x 41+1\n.parameter set @y 'hi'\n.parameter set $z 1); DROP TABLE t\n"
       ".parameter set ?4 x'00'\n.parameter list\nSELECT :x, @y, $z, typeof(?4), ?5;\n"
       ".parameter unset :x\nSELECT :x IS NULL;\n.parameter clear\nSELECT @y IS NULL;\n",
       ""},
      {{"-list", "-noheader", db}, ".timeout 50\nSELECT 1;\n", "1\n"},
      // A Windows path goes in single quotes: in double quotes \t is a tab.
      {{"-list", "-noheader", db}, ".cd '" + dir + "'\n.read inside.sql\n", "inside\n"},
      {{"-list", db}, ".echo on\nSELECT 1 AS one;\n", ""},
      {{"-echo", "-list", db, "SELECT 2 AS two"}, "", ""},
      {{"-init", init, db}, "SELECT 1 AS a, 2 AS b;\n", "1,2\r\n"},
      {{"-list", "-noheader", ":memory:"},
       "ATTACH ':memory:' AS side;\n.import --schema side --csv " + csv +
           " kv\nSELECT v FROM side.kv ORDER BY k;\n",
       "one\ntwo\n"},
      // Cut at 5, at a blank where there is one.
      {{db}, ".mode box --wrap 5 --ww\nSELECT 'hello big world' AS w;\n", ""},
      {{db}, ".mode table --quote\nSELECT 'it''s' AS s, NULL AS n;\n", ""},
      {{db}, ".mode list --quote\n.mode\n", ""},
      {{"-quote", db}, "SELECT 1 AS n, 'a''b' AS s, NULL AS z, 0.5 AS r, x'01' AS b;\n", ""},
      {{"-markdown", db}, "SELECT 1 AS n, 'ab' AS s;\n", ""},
      {{db}, ".width x\n.timeout soon\n.eqp maybe\n.parameter nonsense\n", ""},
  };
  // Each as SQLite's shell answers it; the first few as it must be.
  for (const auto &c : cases) {
    const Finished r = shell(c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.input << r.err;
    const Finished theirs = sqlite_shell(c.args, c.input);
    EXPECT_EQ(r.out, theirs.out) << c.input;
    EXPECT_EQ(r.err, theirs.err) << c.input;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out) << c.input;
    }
  }

  const Finished shown = shell({"-list", db}, ".nullvalue -\n.show\n");
  EXPECT_NE(shown.out.find("        mode: list\n   nullvalue: \"-\"\n      output: stdout\n"
                           "colseparator: \"|\"\nrowseparator: \"\\n\"\n"),
            std::string::npos)
      << shown.out;
  const Finished stats = shell({db}, ".stats on\nSELECT 1;\n");
  EXPECT_NE(stats.out.find("\nMemory Used:                         "), std::string::npos);
  EXPECT_NE(stats.out.find("\nVirtual Machine Steps:               "), std::string::npos);
  // Scan statistics: off on the shell's connection until .scanstats on.
  const char *scan =
      "CREATE TEMP TABLE s(a); INSERT INTO s VALUES(1), (2), (3);\n"
      "SELECT count(*) FROM s WHERE a > 0;\n";
  const Finished plain = shell({"-list", "-noheader", db}, scan);
  EXPECT_EQ(plain.out, "3\n");
  // As SQLite's shell shows them: the plan with each loop's cycles, runs and
  // rows (the cycles differ from run to run).
  auto scan_of_s = [](const std::string &out) {
    const size_t at = out.find("`--SCAN s ");
    if (at == std::string::npos) return std::string();
    const size_t end = out.find('\n', at);
    return out.substr(at, end - at);
  };
  const Finished scanned = shell({"-list", "-noheader", db}, std::string(".scanstats on\n") + scan);
  EXPECT_EQ(scanned.status, 0) << scanned.err;
  EXPECT_NE(scanned.out.find("\n3\n"), std::string::npos) << scanned.out;
  EXPECT_TRUE(scan_of_s(scanned.out).ends_with(" 1      3 ")) << scanned.out;
  const Finished reopened =
      shell({"-list", db}, std::string(".scanstats on\n.open :memory:\n") + scan);
  EXPECT_TRUE(scan_of_s(reopened.out).ends_with(" 1      3 ")) << reopened.out;
  const Finished system = shell({db}, ".shell echo hello\n");
  EXPECT_EQ(system.status, 0) << system.err;
  EXPECT_EQ(system.out.rfind("hello", 0), 0u) << system.out;
  const Finished interactive = shell({"-interactive", "-list", db}, "SELEC;\nSELECT 3;\n");
  EXPECT_NE(interactive.out.find("sqlite> "), std::string::npos) << interactive.out;
  EXPECT_NE(interactive.out.find("3\n"), std::string::npos) << interactive.out;
  EXPECT_EQ(interactive.status, 1);
  // .import makes a table of TEXT columns (SQLite's shell guesses their types).
  const Finished imported =
      shell({"-list", ":memory:"},
            ".import -v --csv " + csv + " imported\nSELECT count(*) AS n FROM imported;\n");
  EXPECT_EQ(imported.out,
            "CREATE TABLE \"imported\"(\"k\" TEXT, \"v\" TEXT)\n"
            "Added 2 rows with 0 errors using 3 lines of input\n2\n");

  const Finished loaded =
      shell({"-list", "-noheader", ":memory:"},
            ".load '" + program_directory() + TEST_EXTENSION + "'\nSELECT ext_answer();\n");
  EXPECT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, "42\n");

  // Wrong uses fail with 1 and change nothing.
  for (const char *wrong :
       {".load \"no such library\"\n", ".cd \"no such dir\"\n", ".mode box --nope\n"}) {
    const Finished r = shell({db}, wrong);
    EXPECT_EQ(r.status, 1) << wrong;
    EXPECT_NE(r.err, "") << wrong;
  }
}

// .sha3sum hashes what SQLite's shell hashes: each query's text, then every
// value with its type. The first hash is SHA3-224 of "S30:SELECT * FROM "t"
// NOT INDEXED;RI" and the 8 bytes of 1, big-endian, computed apart.
TEST(Shell, Sha3sumHashesAsSqlitesShellDoes) {
  const std::string db = fresh_db("sha3.db");
  ASSERT_EQ(shell({db, "CREATE TABLE t(x)", "INSERT INTO t VALUES(1)"}).status, 0);
  // In the hashed text S30 gives the length of the query, 30 bytes with its semicolon. A query
  // text built with other quoting or spacing would change the hash even if the rows were the same.
  EXPECT_EQ(shell({"-list", "-noheader", db, ".sha3sum"}).out,
            "536463bbf637986bfae5f52d889404ad048865c19215ef0c578cf8d3\n");
  // Adds what the comparisons below need: a name with a blank and a quote, text with a NUL in it,
  // NULLs, the lowest 64-bit integer, and the internal tables that AUTOINCREMENT and ANALYZE make,
  // which the pattern sqlite_% selects.
  ASSERT_EQ(shell({db, "CREATE TABLE \"Odd \"\"q\"(a INTEGER PRIMARY KEY, b REAL, c TEXT, d BLOB)",
                   "INSERT INTO \"Odd \"\"q\" VALUES(1, 2.5, 'x'||char(0)||'y', x'00ff'), "
                   "(2, NULL, '東京', NULL)",
                   "CREATE TABLE s(id INTEGER PRIMARY KEY AUTOINCREMENT, v)",
                   "INSERT INTO s(v) VALUES(-9223372036854775808)", "ANALYZE"})
                .status,
            0);
  const Finished each = shell({"-list", "-noheader", db, ".sha3sum --sha3-256 o%"});
  // A 256-bit hash is 64 hex digits, and the bar, the name and the line break add 8. The pattern
  // o% finds the table although its name begins with a capital, and the name is printed in lower
  // case.
  EXPECT_EQ(each.out.size(), 64u + 8u) << each.out;  // one table: hash|odd "q
  EXPECT_EQ(each.out.substr(64), "|odd \"q\n");
  EXPECT_EQ(shell({db, ".sha3sum --sha3-1"}).status, 1);

  const std::string sqlite3 = find_on_path("sqlite3");
  if (sqlite3.empty()) {
    std::printf("SQLite's own shell is not on the PATH: its hashes are not compared\n");
    return;
  }
  for (const char *options : {"", "--schema", "--sha3-256 o%", "sqlite_%", "--sha3-512 t"}) {
    const std::string command = std::string(".sha3sum ") + options;
    const Finished ours = shell({"-list", "-noheader", db, command});
    const Finished theirs = run_program(sqlite3, {"-list", "-noheader", db, command});
    EXPECT_EQ(ours.status, 0) << command << ours.err;
    // Two empty outputs would also be equal, so an option that both shells ignored without a word
    // has to fail here.
    EXPECT_NE(ours.out, "") << command;
    EXPECT_EQ(ours.out, theirs.out) << command << theirs.err;
  }
}

TEST(Shell, OpenRestoreAndBackupByName) {
  const std::string db = fresh_db("open.db");
  const std::string saved = fresh_db("saved copy.db");
  const Finished r =
      shell({"-list", "-noheader", db},
            "CREATE TABLE t(x);\nINSERT INTO t VALUES(1);\n.backup \"" + saved +
                "\"\nINSERT INTO t VALUES(2);\nSELECT count(*) FROM t;\n.restore \"" + saved +
                "\"\nSELECT count(*) FROM t;\n.open --new \"" + saved +
                "\"\nSELECT count(*) FROM sqlite_schema;\n.open\nSELECT 'memory';\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2\n1\n0\nmemory\n");
  EXPECT_EQ(shell({db}, ".restore " + scratch_path("none.db") + "\n").status, 1);
}

#ifndef _WIN32
// On a terminal the shell prompts, and a backup shows its progress.
TEST(Shell, TerminalGetsPromptsAndABackupProgressBar) {
  const std::string db = fresh_db("terminal.db");
  const std::string copy = fresh_db("terminal-copy.db");
  ASSERT_TRUE(fill_many_pages(db, 2000));
  // Blank lines and a comment are not an unfinished statement.
  const Finished r = run_in_terminal(
      "sqh-shell", {db},
      "\n  \n-- a comment\nSELECT count(*) AS n\nFROM t;\nSELECT hex('ü') AS h;\n.backup " + copy +
          "\n.quit\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("sqlite> "), std::string::npos) << r.out;
  size_t continuations = 0;
  for (size_t at = 0; (at = r.out.find("...> ", at)) != std::string::npos; ++at) ++continuations;
  EXPECT_EQ(continuations, 1u) << "one for the statement over two lines: " << r.out;
  EXPECT_NE(r.out.find("2000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("C3BC"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("] 100%"), std::string::npos) << "no progress bar: " << r.out;
  // Redrawn by time, not by step: a copy this small is drawn once or twice.
  size_t draws = 0;
  for (size_t at = 0; (at = r.out.find("\r[", at)) != std::string::npos; ++at) ++draws;
  EXPECT_LE(draws, 3u) << r.out;
}

// -batch reads even a terminal as a script: no prompts, and a failure sets
// the exit status.
TEST(Shell, BatchOnATerminalShowsNoPrompt) {
  const std::string db = fresh_db("batch.db");
  const Finished r =
      run_in_terminal("sqh-shell", {"-batch", "-list", db}, "SELECT 6 * 7 AS n;\nSELEC;\n.quit\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("42"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("sqlite> "), std::string::npos) << r.out;
}

// Ctrl-C stops the running statement and the prompt comes back, even when
// it comes before the statement's first step (SQLite itself forgets an
// interrupt then); at an idle prompt a first one is a warning and a second
// exits. Here the statement waits for a lock the test holds, and the test
// changes the schema meanwhile: once the lock is free, SQLite prepares the
// statement again and starts it afresh, clearing its interrupt flag. The
// Ctrl-C comes after the shell has begun the line ("ready" is shown), while
// the statement waits.
TEST(Shell, CtrlCInterruptsAStatementAndTwiceAtThePromptExits) {
  const std::string db = fresh_db("interrupt.db");
  ASSERT_EQ(shell({db, "CREATE TABLE t(x)", "INSERT INTO t VALUES(1)"}).status, 0);
  struct Writer {
    handle db = nullptr;
    ~Writer() { sqh_close(db); }
  } writer;
  ASSERT_EQ(sqh_open(db.c_str(), &writer.db), 0);

  // The shell reads the schema before the lock is taken.
  Terminal terminal("sqh-shell",
                    {"-list", "-cmd", ".timeout 600000", "-cmd", "SELECT count(*) FROM t", db});
  ASSERT_TRUE(terminal.wait_for("sqlite> ")) << terminal.shown();
  ASSERT_EQ(sqh_exec(writer.db, "BEGIN EXCLUSIVE; CREATE TABLE u(y)", nullptr, nullptr, nullptr),
            0);
  terminal.type(
      "SELECT 'ready'; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
      "SELECT count(*) AS running FROM n, t;\n");
  ASSERT_TRUE(terminal.wait_for("ready\r\n")) << terminal.shown();
  terminal.type("\x03");
  ASSERT_EQ(sqh_exec(writer.db, "COMMIT", nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(terminal.wait_for("Error: interrupted")) << terminal.shown();
  ASSERT_TRUE(terminal.wait_for("sqlite> ")) << terminal.shown();
  terminal.type("SELECT 6 * 7 AS answer;\n");
  EXPECT_TRUE(terminal.wait_for("42")) << terminal.shown();
  ASSERT_TRUE(terminal.wait_for("sqlite> ")) << terminal.shown();
  terminal.type("\x03");
  EXPECT_TRUE(terminal.wait_for("Ctrl-C again to exit")) << terminal.shown();
  ASSERT_TRUE(terminal.wait_for("sqlite> ")) << terminal.shown();
  terminal.type("\x03");
  const Finished done = terminal.finish();
  EXPECT_EQ(done.status, 1) << done.out;
}

// A backup stopped by Ctrl-C (here while another connection holds the
// source locked) leaves no file; once the lock is gone, it completes.
TEST(Shell, CtrlCStopsABackupAndLeavesNoPartialFile) {
  const std::string db = fresh_db("backup-source.db");
  const std::string copy = fresh_db("backup copy.db");
  ASSERT_TRUE(fill_many_pages(db, 500));
  struct Writer {
    handle db = nullptr;
    ~Writer() { sqh_close(db); }
  } writer;
  ASSERT_EQ(sqh_open(db.c_str(), &writer.db), 0);
  ASSERT_EQ(sqh_exec(writer.db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), 0);

  Terminal terminal("sqh-shell", {db});
  ASSERT_TRUE(terminal.wait_for("sqlite> ")) << terminal.shown();
  terminal.type(".backup \"" + copy + "\"\n");
  // The bar, at 0 % while the source is locked, shows the copy has begun.
  ASSERT_TRUE(terminal.wait_for("\r[....")) << "no progress bar: " << terminal.shown();
  terminal.type("\x03");
  EXPECT_TRUE(terminal.wait_for("Error: interrupted")) << terminal.shown();
  ASSERT_TRUE(terminal.wait_for("sqlite> ")) << terminal.shown();
  EXPECT_FALSE(exists_named(copy)) << "a partial copy is left";
  EXPECT_FALSE(exists_named(copy + "-journal"));

  ASSERT_EQ(sqh_exec(writer.db, "COMMIT", nullptr, nullptr, nullptr), 0);
  terminal.type(".backup \"" + copy + "\"\n");
  EXPECT_TRUE(terminal.wait_for("] 100%")) << terminal.shown();
  terminal.type(".quit\n");
  EXPECT_EQ(terminal.finish().status, 1) << "after the interrupted backup: " << terminal.shown();
  EXPECT_EQ(shell({"-list", "-noheader", copy, "SELECT count(*) FROM t"}).out, "500\n");
}
#endif

}  // namespace
