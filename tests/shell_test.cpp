// sqh-shell run as a user runs it: arguments, piped input, output files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host.h"
#include "process.h"

using namespace host;

namespace {

Finished shell(const std::vector<std::string> &args, const std::string &input = "") {
  return run_program("sqh-shell", args, input);
}

// A database file of the test's own, removed first so every run starts empty.
std::string fresh_db(const std::string &name) {
  const std::string path = scratch_path(name);
  std::remove(path.c_str());
  return path;
}

// A table t(id, body) of `rows` rows of 500 bytes: many pages, so that a
// backup of a few pages a step takes several steps.
bool fill_many_pages(const std::string &db, int rows) {
  return shell({db, "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT)",
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(rows) + ") INSERT INTO t SELECT i, printf('%0500d', i) FROM n"})
             .status == 0;
}

TEST(Shell, RunsSqlArgumentsAndPrintsAnAlignedTable) {
  const std::string db = fresh_db("args.db");
  const Finished r = shell({db, "CREATE TABLE t(id INTEGER, name TEXT)",
                            "INSERT INTO t VALUES(1, 'one'), (22, NULL), (333, 'three')",
                            "SELECT id, name AS label FROM t ORDER BY id"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "id   label\n"
            "---  -----\n"
            "1    one\n"
            "22   NULL\n"
            "333  three\n");
  EXPECT_EQ(r.err, "");
}

TEST(Shell, DefaultDatabaseIsCreatedWithAnExample) {
  std::remove("example.db");
  const Finished first = shell({}, "SELECT count(*) AS n FROM project;\n");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "n\n-\n5\n");
  // The second run finds the rows it made, not a second copy of them.
  const Finished again = shell({}, "SELECT count(*) AS n FROM project;\n");
  EXPECT_EQ(again.out, "n\n-\n5\n") << again.err;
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
  EXPECT_EQ(r.out, "x\n---\n1\na;b\n'end'\n-----\nend\n");
}

TEST(Shell, ErrorsAreReportedAndTheBatchGoesOn) {
  const std::string db = fresh_db("errors.db");
  const Finished args = shell({db, "CREATE TABLE t(a)", "SELECT * FROM missing",
                               "INSERT INTO t VALUES(7)", "SELECT a FROM t"});
  EXPECT_EQ(args.status, 1);
  EXPECT_EQ(args.err, "Error 1: no such table: missing\n");
  EXPECT_EQ(args.out, "a\n-\n7\n");

  const Finished piped = shell({db}, "SELEC 1;\nSELECT a + 1 AS b FROM t;\n.nonsense\n");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.out, "b\n-\n8\n");
  EXPECT_NE(piped.err.find("Error 1: near \"SELEC\": syntax error\n"), std::string::npos)
      << piped.err;
  EXPECT_NE(piped.err.find("unknown command"), std::string::npos) << piped.err;
}

TEST(Shell, CsvQuotesAsRfc4180Says) {
  const std::string db = fresh_db("csv.db");
  const Finished r =
      shell({"-csv", db, "SELECT 1 AS n, 'plain' AS a, 'a,b' AS \"b,c\", 'say \"hi\"' AS q, "
                         "'two\nlines' AS l, NULL AS z"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "n,a,\"b,c\",q,l,z\r\n"
            "1,plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\r\n");
}

TEST(Shell, JsonKeepsSixtyFourBitIntegersExact) {
  const std::string db = fresh_db("json.db");
  const Finished r = shell(
      {"-json", db,
       "SELECT 9223372036854775807 AS max, -9223372036854775808 AS min, NULL AS nil, "
       "2.5 AS real, 'q\"\\\t' AS text, x'00ff' AS bytes "
       "UNION ALL SELECT 4294967296, -1, NULL, 1e999, '', x''"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "[{\"max\":9223372036854775807,\"min\":-9223372036854775808,\"nil\":null,"
            "\"real\":2.5,\"text\":\"q\\\"\\\\\\t\",\"bytes\":\"00ff\"},\n"
            "{\"max\":4294967296,\"min\":-1,\"nil\":null,\"real\":9e999,\"text\":\"\","
            "\"bytes\":\"\"}]\n");
  const Finished empty = shell({"-json", db, "SELECT 1 AS a WHERE 0"});
  EXPECT_EQ(empty.out, "[]\n");
}

TEST(Shell, TablesAndSchemaBindTheNameTheyAreGiven) {
  const std::string db = fresh_db("schema.db");
  ASSERT_EQ(shell({db, "CREATE TABLE b(x)", "CREATE TABLE \"it's\"(y)", "CREATE VIEW a AS SELECT 1",
                   "CREATE INDEX bx ON b(x)"})
                .status,
            0);
  EXPECT_EQ(shell({db}, ".tables\n").out, "a\nb\nit's\n");
  EXPECT_EQ(shell({db}, ".schema b\n").out,
            "CREATE TABLE b(x);\nCREATE INDEX bx ON b(x);\n");
  EXPECT_EQ(shell({db}, ".schema it's\n").out, "CREATE TABLE \"it's\"(y);\n");
  // A name is only ever a value: text that would change the SQL matches nothing.
  const Finished injected = shell({db}, ".schema x' OR '1'='1\n");
  EXPECT_EQ(injected.status, 1);  // two words: wrong arguments
  EXPECT_EQ(shell({db}, ".schema b'--\n").out, "");
  EXPECT_EQ(shell({db}, ".schema\n").out,
            "CREATE VIEW a AS SELECT 1;\nCREATE TABLE b(x);\nCREATE INDEX bx ON b(x);\n"
            "CREATE TABLE \"it's\"(y);\n");
}

TEST(Shell, BackupMakesAnIdenticalCopyAndShowsNoProgressInAFile) {
  const std::string db = fresh_db("source.db");
  const std::string copy = fresh_db("copy.db");
  ASSERT_TRUE(fill_many_pages(db, 2000));
  const Finished backup = shell({db}, ".backup " + copy + "\n");
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(backup.out, "") << "progress shown on a file";
  const std::string digest =
      "SELECT count(*), sum(id), sum(length(body)), max(body) FROM t";
  const Finished original = shell({db, digest});
  const Finished copied = shell({copy, digest, "PRAGMA integrity_check"});
  EXPECT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(copied.out.substr(0, original.out.size()), original.out);
  EXPECT_NE(copied.out.find("\nok\n"), std::string::npos) << copied.out;

  const Finished bad = shell({db}, ".backup " + scratch_path("no/such/dir/x.db") + "\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "Error 14: unable to open database file\n");
}

TEST(Shell, TimerHelpAndQuit) {
  const std::string db = fresh_db("timer.db");
  const Finished timed = shell({db}, ".timer on\nSELECT 1 AS x;\n.timer off\nSELECT 2 AS y;\n");
  EXPECT_EQ(timed.status, 0) << timed.err;
  EXPECT_EQ(timed.out.rfind("x\n-\n1\nRun Time: real ", 0), 0u) << timed.out;
  EXPECT_NE(timed.out.find("\ny\n-\n2\n"), std::string::npos) << timed.out;
  EXPECT_EQ(timed.out.find("Run Time", timed.out.find("y\n")), std::string::npos);

  const Finished help = shell({db}, ".help\n");
  EXPECT_NE(help.out.find(".backup FILE"), std::string::npos);
  EXPECT_EQ(shell({db}, ".quit\nSELECT 1;\n").out, "");
}

#ifndef _WIN32
// On a terminal the shell prompts, and a backup shows its progress.
TEST(Shell, TerminalGetsPromptsAndABackupProgressBar) {
  const std::string db = fresh_db("terminal.db");
  const std::string copy = fresh_db("terminal-copy.db");
  ASSERT_TRUE(fill_many_pages(db, 500));
  const Finished r = run_in_terminal(
      "sqh-shell", {db}, "SELECT count(*) AS n\nFROM t;\n.backup " + copy + "\n.quit\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("sqh> "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("...> "), std::string::npos) << "no continuation prompt: " << r.out;
  EXPECT_NE(r.out.find("500"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("] 100%"), std::string::npos) << "no progress bar: " << r.out;
}
#endif

}  // namespace
