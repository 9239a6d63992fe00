// sqh-shell against SQLite's own shell, built from the same source package:
// the same arguments, input and files give the same output, errors and exit
// status, byte for byte, but for the differences sqh-shell makes on purpose
// (README.md), each shown by a case of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"
#include "process.h"

using namespace host;
namespace fs = std::filesystem;

namespace {

// The files every case starts with, in a directory of its own per shell.
const char rows_sql[] =
    "CREATE TABLE t(n INTEGER, r REAL, s TEXT, b BLOB);\n"
    "INSERT INTO t VALUES(1, 2.5, 'plain', x'00ff41');\n"
    "INSERT INTO t VALUES(-9223372036854775808, 1e100, 'it''s \"q\", a|b', NULL);\n"
    "INSERT INTO t VALUES(NULL, -0.5, 'two' || char(10) || 'lines' || char(9) || 'tab', x'');\n"
    "INSERT INTO t VALUES(42, 0.1, '日本語のテキスト', 'text');\n"
    "INSERT INTO t VALUES(7, 123456789012345678.0, 'a' || char(1) || 'b', 'x');\n"
    "INSERT INTO t VALUES(8, -1e-300, 'The quick brown fox jumps over the lazy dog, and then "
    "the quick brown fox jumps over the lazy dog once more, for a value of more than a hundred "
    "characters.', 3);\n"
    "CREATE TABLE other(\"odd name\" TEXT PRIMARY KEY, v) WITHOUT ROWID;\n"
    "INSERT INTO other VALUES('k', 1), ('l', NULL);\n"
    "CREATE TABLE seq(id INTEGER PRIMARY KEY AUTOINCREMENT, x);\n"
    "INSERT INTO seq(x) VALUES('a'), ('b');\n"
    "CREATE INDEX t_s ON t(s) WHERE n > 0 AND r < 100;\n"
    "CREATE VIEW v AS SELECT n, s FROM t;\n"
    "CREATE TRIGGER tr AFTER INSERT ON other BEGIN SELECT 1; END;\n"
    "CREATE TABLE long_columns(first_column_with_a_long_name INTEGER NOT NULL, "
    "second_column_with_a_long_name TEXT DEFAULT 'x', third REAL CHECK (third > 0));\n";

const char script_sql[] =
    "SELECT 1;\n"
    "SELECT 'second';\n"
    "\n"
    "SELECT nosuch FROM t;\n"
    "SELECT 'after';\n";

const char data_csv[] = "a,b\r\n1,\"x,y\"\r\n2,\"say \"\"hi\"\"\"\r\n";
// SQLite's ASCII separators: 0x1F between fields, 0x1E after records.
const char data_txt[] =
    "k\037v\037\037w\036"
    "1\037one, \"two\"\037\0373\036"
    "2\037x\037\037y\036";

struct Case {
  const char *what;
  std::vector<std::string> args;
  std::string input;
};

const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      // Defaults: list mode without titles, NULL as nothing, in-memory database.
      {"a count", {"data.db", "SELECT count(*) FROM t"}, ""},
      {"every row", {"data.db", "SELECT * FROM t"}, ""},
      {"no database", {}, "SELECT 1, NULL, 'x';\n.databases\n"},
      // A dot command by the first name its letters begin, in SQLite's
      // shell's order: .h is .headers, .s .scanstats, .se .separator, .t
      // .trace; too few letters for the one meant is an unknown command.
      {"abbreviated commands",
       {"data.db"},
       ".h on\n.mo list\n.se |\n.nullv -\nSELECT n, NULL FROM t LIMIT 2;\n.tab\n.sch t\n"
       ".ind\n.sh\n.s\n.ta\n.t\n.b\n.q\nSELECT 'not reached';\n"},
      {"list with titles", {"-list", "-header", "data.db", "SELECT * FROM t"}, ""},
      {"no titles", {"-noheader", "-box", "data.db", "SELECT n FROM t"}, ""},
      // Every mode, with NULLs, blobs, wide characters and long values.
      {"box", {"-box", "data.db", "SELECT * FROM t"}, ""},
      {"column", {"-column", "data.db", "SELECT * FROM t"}, ""},
      {"table", {"-table", "data.db", "SELECT * FROM t"}, ""},
      {"markdown", {"-markdown", "data.db", "SELECT * FROM t"}, ""},
      {"psql", {"-psql", "data.db", "SELECT * FROM t"}, ""},
      {"line", {"-line", "data.db", "SELECT * FROM t"}, ""},
      {"csv", {"-csv", "data.db", "SELECT n, r, s, b FROM t WHERE n <> 42"}, ""},
      {"tabs", {"-tabs", "data.db", "SELECT * FROM t"}, ""},
      {"html", {"-html", "data.db", "SELECT * FROM t"}, ""},
      {"ascii", {"-ascii", "data.db", "SELECT * FROM t"}, ""},
      {"json", {"-json", "data.db", "SELECT * FROM t"}, ""},
      {"quote", {"-quote", "data.db", "SELECT * FROM t"}, ""},
      {"other modes",
       {"data.db"},
       ".mode insert out\nSELECT * FROM t;\n.mode tcl\nSELECT * FROM t;\n.mode jobject\n"
       "SELECT * FROM t;\n.mode jatom\nSELECT * FROM t;\n.mode qbox\nSELECT * FROM t;\n"
       ".mode c\nSELECT * FROM t;\n.mode count\nSELECT * FROM t;\n.mode off\nSELECT * FROM t;\n"
       ".mode split\nSELECT s FROM t;\n.mode www\nSELECT n FROM t;\n"},
      {"an empty result",
       {"data.db"},
       ".mode box\nSELECT * FROM t WHERE 0;\n.mode column\nSELECT * FROM t WHERE 0;\n"
       ".headers on\n.mode list\nSELECT * FROM t WHERE 0;\n"},
      // NULL text, separators and the mode's own settings.
      {"nullvalue",
       {"-nullvalue", "(nil)", "-separator", ";", "-newline", "<\n", "data.db",
        "SELECT n, b FROM t"},
       ""},
      {"settings shown",
       {"data.db"},
       ".show\n.nullvalue NULL\n.separator \"\\t\" \\n\n.show\n.mode\n.mode box --wrap 20 --ww\n"
       ".mode\n.mode insert tbl\n.mode\n.mode quote\n.mode --list\n.mode -v\n"},
      {"wrapping",
       {"data.db"},
       ".mode box --wrap 30\nSELECT s FROM t;\n.mode table --wrap 25 --wordwrap on\n"
       "SELECT n, s FROM t;\n.mode column --wrap 12\nSELECT * FROM t;\n"
       ".mode box --limits off\nSELECT s FROM t;\n.width 5 -8 3\n.mode column\nSELECT * FROM t;\n"},
      {"widths and alignment",
       {"data.db"},
       ".mode column --widths 4,-10,6 --align lrc\nSELECT * FROM t;\n"
       ".mode box --titles csv --border off\nSELECT * FROM t;\n"},
      {"escapes",
       {"data.db"},
       ".mode list --escape symbol\nSELECT s FROM t;\n.mode list --escape off\nSELECT s FROM t;\n"
       ".mode box --escape ascii\nSELECT s FROM t;\n"},
      {"quoting options",
       {"data.db"},
       ".mode box --quote\nSELECT * FROM t;\n.mode list --quote json\nSELECT * FROM t;\n"
       ".mode line --blob hex\nSELECT b FROM t;\n.mode list --noquote\nSELECT b FROM t;\n"},
      // Errors, their line numbers and exit statuses.
      {"parse error in an argument", {"data.db", "SELECT 1", "SELEC 2", "SELECT 3"}, ""},
      {"runtime error in an argument",
       {"data.db", "SELECT abs(-9223372036854775808)", "SELECT 2"},
       ""},
      {"constraint", {"data.db", "INSERT INTO other VALUES('k', 2)"}, ""},
      {"piped errors go on",
       {"data.db"},
       "SELECT 1;\nSELECT\n  nosuch\nFROM t;\nSELECT 'x' FROM nosuch;\n"
       "INSERT INTO other VALUES('k', 3);\nSELECT 2;\n"},
      {"bail", {"-bail", "data.db"}, "SELECT 1;\nSELECT nosuch;\nSELECT 2;\n"},
      {"read a script", {"data.db", ".read script.sql", "SELECT 'not run'"}, ""},
      {"read piped", {"data.db"}, ".read script.sql\nSELECT 'run';\n"},
      {"missing file", {"data.db", ".read nosuch.sql"}, ""},
      {"dot command errors",
       {"data.db"},
       ".mode bogus\n.mode box --wrap\n.mode list --escape nope\n.nosuch\nSELECT 'on';\n"},
      {"dot command error in an argument", {"data.db", ".mode bogus", "SELECT 1"}, ""},
      {"unknown option", {"-bogus", "data.db"}, ""},
      {"a database that cannot be opened", {"nodir/sub/x.db", "SELECT 1"}, ""},
      {"the last statement unfinished", {"data.db"}, "SELECT 1;\nSELECT 2"},
      {"comments and blank lines",
       {"data.db"},
       "-- a comment\n\n/* block\n comment */\nSELECT 1; -- trailing\n;\nSELECT 2;\n"},
      // .dump and its options, .schema and .fullschema.
      {"dump", {"data.db", ".dump"}, ""},
      {"dump a table", {"data.db", ".dump t%"}, ""},
      {"dump options", {"data.db", ".dump --preserve-rowids --nosys"}, ""},
      {"dump data only", {"data.db", ".dump --data-only seq"}, ""},
      {"dump newlines", {"data.db", ".dump --newlines other"}, ""},
      {"dump an unknown option", {"data.db", ".dump --bogus"}, ""},
      {"dump piped", {"data.db"}, ".dump --nosuch\n.dump other\n"},
      {"schema", {"data.db", ".schema"}, ""},
      {"schema indented", {"data.db", ".schema --indent"}, ""},
      {"schema of a pattern",
       {"data.db", ".schema t%", ".schema --nosys s*", ".schema sqlite_schema"},
       ""},
      {"fullschema", {"data.db", ".fullschema --indent"}, ""},
      {"fullschema with statistics", {"data.db", "ANALYZE", ".fullschema"}, ""},
      // .tables in columns, with and without a pattern.
      {"tables", {"data.db", ".tables"}, ""},
      {"tables of a pattern", {"data.db", ".tables t%", ".tables nosuch"}, ""},
      {"tables of attached databases",
       {"data.db", "ATTACH ':memory:' AS aux", "CREATE TABLE aux.x(a)", ".tables"},
       ""},
      {"indexes", {"data.db", ".indexes"}, ""},
      // Hashes, limits, VFS, version and plans.
      {"sha3sum", {"data.db", ".sha3sum", ".sha3sum --sha3-256 t%", ".sha3sum --schema"}, ""},
      {"limits", {"data.db", ".limit", ".limit length 5000", ".limit len"}, ""},
      {"vfs", {"data.db", ".vfsinfo", ".vfsname"}, ""},
      // .dbconfig: every setting, one, a change (and its effect), a bad name or value.
      // (sqh-shell's connection starts without defensive, README.md says why.)
      {"dbconfig", {"data.db", ".dbconfig defensive on", ".dbconfig"}, ""},
      {"dbconfig changes",
       {"data.db"},
       ".dbconfig enable_fkey\n.dbconfig enable_fkey on\n.dbconfig defensive 1\n"
       ".dbconfig trigger_eqp 0x10\n.dbconfig dqs_dml perhaps\n.dbconfig fp_digits 15\n"
       "SELECT 0.1 + 0.2;\n.dbconfig fp_digits\n.dbconfig nosuch\n.dbconfig enable\n"
       ".dbconfig writable_schema yes\n.dbconfig\nSELECT 'after';\n"},
      {"dbconfig as an argument", {"data.db", ".dbconfig nosuch on", "SELECT 1"}, ""},
      // .trace: statements as prepared or expanded, rows, triggers, to stdout,
      // stderr or a file; a bad option. (No --profile: its times vary.)
      {"trace",
       {"data.db"},
       ".parameter set :a 'x'\n.trace stdout\nSELECT 1;\nSELECT :a;\n.trace --expanded\n"
       "SELECT :a, 2;\n.trace --plain --row\nSELECT n FROM t WHERE n > 7;\n"
       ".trace stderr --stmt\nINSERT INTO other VALUES('m', 2);\n.trace off\nSELECT 3;\n"
       ".trace out.txt\nSELECT 4;\n.trace --nosuch\nSELECT 5;\n.trace off\nSELECT 6;\n"},
      {"trace of a close", {"data.db", ".trace stdout --close", "SELECT 1"}, ""},
      {"trace in safe mode", {"-safe", "data.db", ".trace out.txt", "SELECT 1"}, ""},
      // .progress: counts, quiet, a limit once or reset per statement, bad options.
      {"progress",
       {"data.db"},
       ".progress 5\nSELECT count(*) FROM t;\n.progress 3 --quiet --limit 4\n"
       "SELECT count(*) FROM t;\nSELECT 'next';\n.progress 2 -q --limit 3 --once\n"
       "SELECT * FROM t;\nSELECT * FROM t;\n.progress 2 --limit 5 --reset -q\n"
       "SELECT count(*) FROM t;\nSELECT count(*) FROM t;\n.progress\nSELECT 'off';\n"
       ".progress 1 --limit\n.progress 1 --bogus\n.progress --timeout\nSELECT 'end';\n"},
      // .clone: a copy of every table's rows and the schema, read back whole;
      // an existing file, a missing name, safe mode. (An empty blob, which
      // SQLite's shell copies as NULL, is ClonedValuesAreTheSame's.)
      {"clone",
       {"data.db"},
       "UPDATE t SET b = NULL WHERE b = x'';\n.clone copy.db\n.clone copy.db\n.clone\n"
       ".clone a b\n.open copy.db\n.dump\n"},
      {"clone in safe mode", {"-safe", "data.db", ".clone copy.db", "SELECT 1"}, ""},
      // .connection: a second connection of its own, back to the first, close.
      {"connection",
       {"data.db"},
       ".connection\n.connection 1\n.connection\nCREATE TABLE x(a);\n.tables\n"
       ".connection 0\n.tables\n.connection\n.connection 2\n.open other.db\n"
       "CREATE TABLE y(b);\n.connection\n.connection 1\n.tables\n.connection close 1\n"
       ".connection close 0\n.connection\n.connection 7\n.connection bad\n"
       ".connection close 9\nSELECT 'end';\n"},
      // .lint fkey-indexes: missing indexes (a collation among them), verbose,
      // grouped by parent, bad sub-commands and switches.
      {"lint",
       {"data.db"},
       "CREATE TABLE p(id INTEGER PRIMARY KEY, k TEXT COLLATE nocase UNIQUE, a, b, "
       "UNIQUE(a, b));\n"
       "CREATE TABLE c1(x REFERENCES p, y REFERENCES p(k));\n"
       "CREATE TABLE c2(u, v, w REFERENCES p, FOREIGN KEY(u, v) REFERENCES p(a, b));\n"
       "CREATE INDEX c2_w ON c2(w);\n"
       ".lint fkey-indexes\n.lint fkey -verbose\n.lint f -groupbyparent -v\n"
       ".lint\n.lint other\n.lint fkey-indexes -x\nSELECT 'end';\n"},
      {"dbconfig of unsafe testing",
       {"-unsafe-testing", "data.db", ".dbconfig trusted_schema"},
       ""},
      {"version", {"data.db", ".version"}, ""},
      {"query plans",
       {"data.db"},
       "EXPLAIN QUERY PLAN SELECT * FROM t WHERE s = 'x' ORDER BY n;\n"
       "EXPLAIN SELECT n FROM t WHERE n > 1;\n.eqp on\nSELECT * FROM t WHERE n IN (1, 2);\n"
       ".eqp off\n.explain off\nEXPLAIN QUERY PLAN SELECT * FROM t;\n"},
      {"changes", {"data.db"}, ".changes on\nUPDATE seq SET x = x || '!';\nSELECT 1;\n"},
      {"parameters",
       {"data.db"},
       ".parameter init\n.parameter set :a 42\n.parameter set @b 'text'\n"
       ".parameter list\nSELECT :a, @b, $c;\n.parameter unset :a\nSELECT :a;\n"},
      {"prompt and print", {"data.db"}, ".prompt A B\n.print one two\nSELECT 1;\n"},
      {"deserialize", {"-deserialize", "data.db", "SELECT count(*) FROM t"}, ""},
      {"read-only", {"-readonly", "data.db", "DELETE FROM t"}, ""},
      {"echo", {"-echo", "data.db"}, "SELECT 1;\n.print x\n"},
      {"import",
       {"data.db"},
       ".import --csv data.csv imported\nSELECT * FROM imported;\n.mode csv\n"
       ".import data.csv again\nSELECT * FROM again;\n"},
      {"import ascii",
       {"data.db"},
       ".import --ascii data.txt fresh\nSELECT * FROM fresh;\n.import --ascii data.txt t\n"
       "SELECT count(*) FROM t;\n"},
      {"safe mode",
       {"-safe", "data.db", "SELECT count(*) FROM t", ".shell echo no", "SELECT 1"},
       ""},
      {"safe mode attach", {"-safe", "data.db"}, "SELECT 1;\nATTACH 'other.db' AS o;\nSELECT 2;\n"},
      {"safe mode function", {"-safe", "data.db", "SELECT load_extension('x')"}, ""},
      {"nonce",
       {"-safe", "-nonce", "n1", "data.db", ".nonce n1", ".output out.txt", "SELECT 1", ".output",
        ".once out2.txt"},
       ""},
      {"wrong nonce", {"data.db"}, ".nonce what\nSELECT 1;\n"},
      {"log", {"data.db"}, ".log stdout\nSELECT * FROM nosuch;\n.log off\nSELECT * FROM nosuch;\n"},
      // .help: one command's text or usage, a prefix of several, a pattern
      // inside the text, nothing. (The whole list is HelpIsSqlitesForTheCommandsBuilt's.)
      {"help",
       {"data.db"},
       ".help sess\n.help .mode\n.help o\n.help import\n.help indexes\n.help zzz\n"
       ".help sqlite_stat\n.help 'dump content'\n"},
      // .auth: every authorizer call, quoted; off; a bad use; with safe mode.
      {"auth",
       {"data.db"},
       ".auth on\nCREATE TABLE a(x, \"we\"\"ird\");\nINSERT INTO a VALUES(1, 'x');\n"
       "SELECT * FROM a WHERE x > 0;\nWITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
       "FROM c WHERE n < 2) SELECT abs(n) FROM c;\nPRAGMA user_version;\n.auth off\n"
       "SELECT 1;\n.auth\n.auth maybe\nSELECT 2;\n"},
      {"auth in safe mode", {"-safe", "data.db", ".auth on", "SELECT 1", "ATTACH 'x.db' AS x"}, ""},
      // .session: open, list, the flags, filter, attach, a changeset and a
      // patchset written to a file, close, the limit of four, bad uses.
      {"session",
       {"data.db"},
       ".session\n.session list\n.session attach t\n.session open main s1\n"
       ".session open main s1\n.session open main s2\n.session list\n.session s1 attach *\n"
       ".session s1 filter o*\n.session s1 enable\n.session s2 enable off\n"
       ".session indirect\n.session isempty\nINSERT INTO t VALUES(9, 9.5, 'nine', NULL);\n"
       "INSERT INTO other VALUES('z', 1);\n.session isempty\n.session s2 isempty\n"
       ".session s1 changeset out.txt\n.session s2 enable on\nDELETE FROM seq;\n"
       ".session s2 patchset out2.txt\n.session s1 close\n.session list\n.session nosuch\n"
       ".session open main s3\n.session open main s4\n.session open main s5\n"
       ".session open main s6\n.session list\n.session s3 patchset nodir/x\n"
       ".session close\n.session list\n.session enable maybe\n.session open main \"\"\n"
       ".open other.db\n.session list\nSELECT 'end';\n"},
      {"session in safe mode",
       {"-safe", "data.db", ".session open main s", ".session changeset out.txt"},
       ""},
      // .filectrl: the list, each control read and set, --schema, a prefix,
      // an unknown or ambiguous name, wrong arguments. (has_moved is
      // FileControlWithoutAnAnswerShowsZero's.)
      {"filectrl",
       {"data.db"},
       ".filectrl\n.filectrl --help\n.filectrl data_version\n.filectrl lock_timeout\n"
       ".filectrl lock_timeout 100\n.filectrl persist_wal\n.filectrl persist_wal on\n"
       ".filectrl --persist_wal\n.filectrl psow off\n.filectrl psow\n.filectrl reserve_bytes\n"
       ".filectrl r 8\n.filectrl size_limit\n.filectrl size_limit 100000000\n"
       ".filectrl size_limit\n.filectrl --schema main data_version\n.filectrl chunk_size\n"
       ".filectrl chunk_size 4096\n.filectrl nosuch\n.filectrl p\n.filectrl tempfilename x\n"
       ".filectrl data_version extra\nSELECT 'end';\n"},
      {"filectrl as an argument", {"data.db", ".filectrl", "SELECT 1"}, ""},
      // .testcase and .check: each kind of comparison passing and failing,
      // --keep, --show, <<MARK lines, errors (with --error-prefix), a
      // redirection that ends the capture, the count at the end.
      {"testcase and check",
       {"data.db"},
       ".check x\n.testcase one\nSELECT 1;\nSELECT 'two';\n.check \"1\\ntwo\"\n.testcase\n"
       "SELECT 3;\n.check 4\n.testcase --error-prefix ERR: g\nSELECT nosuch;\nSELECT 12345;\n"
       ".check --glob \"no such column\"\n.testcase h\nSELECT 'abc 42';\n.check --notglob abc\n"
       ".testcase e\nSELECT 5;\n.check --exact \"5\"\n.testcase k\nSELECT 6;\n.check --keep 6\n"
       "SELECT 7;\n.check --glob \"6*7\"\n.testcase m\nSELECT 'x y';\n.check <<END\nx y\nEND\n"
       ".testcase n\n.check --glob --exact x\n.check\n.check a b\n.testcase z\n.output\n"
       "SELECT 8;\n.check \"\"\n.testcase a b\n.testcase --error-prefix\nSELECT 'end';\n"
       ".mode nosuch\n.testcase q\nSELECT 'a', 'b';\n.check --show 'a|b'\n.testcase r\n"
       "SELECT 1;\n"},
      {"testcase in arguments",
       {"data.db", ".testcase t", "SELECT 1", ".check 1", ".testcase u", "SELECT 2", ".check 3",
        ".testcase", "SELECT 4", ".check '#'"},
       ""},
      {"testcase that passes",
       {"data.db", ".testcase t", "SELECT n FROM t", ".check --glob 42"},
       ""},
      // -append: a database after the text of data.csv, read back through
      // the append VFS by URI; the VFSes listed.
      {"append",
       {"-append", "data.csv", "CREATE TABLE t(x)", "INSERT INTO t VALUES(42)", ".vfsname",
        ".open data.db", "ATTACH 'file:data.csv?vfs=apndvfs' AS a", "SELECT * FROM a.t",
        ".vfslist"},
       ""},
      // .open's options: a database appended to data.csv and read back
      // through the append VFS, read-only, in memory from a file's bytes
      // (--deserialize), one dash; an unknown option, an extra argument.
      {".open options",
       {},
       ".open --append data.csv\nCREATE TABLE t(x);\nINSERT INTO t VALUES(7);\n"
       ".open -readonly --append data.csv\nSELECT x FROM t;\nINSERT INTO t VALUES(8);\n"
       ".open --deserialize --maxsize 100000 data.db\nSELECT count(*) FROM t;\n"
       ".open --nofollow --exclusive data.db\nSELECT count(*) FROM t;\n"
       ".open --bogus data.db\n.open a.db b.db\nSELECT 'end';\n"},
      // .intck: a sound database, unlocking, an index that lost its rows,
      // register, bad arguments.
      {"intck",
       {"data.db"},
       ".intck\n.intck 1\n.intck 0\n.intck x\n.intck 1 2\n.intck register\n"
       "SELECT parse_create_index('CREATE INDEX i ON t(a, b)', 0);\n"
       ".dbconfig defensive off\nPRAGMA writable_schema = ON;\n"
       "UPDATE sqlite_schema SET sql = 'CREATE INDEX t_s ON t(r) WHERE n > 0 AND r < 100' "
       "WHERE name = 't_s';\nPRAGMA writable_schema = RESET;\n.intck 2\nSELECT 'end';\n"},
      {"intck of a missing file", {"nodir/x.db", ".intck"}, ""},
      // .expert: the index a query lacks, verbose with candidates, sampling,
      // a statement that does not compile, a dot command that cancels it,
      // no new index; bad options (their status is
      // ExpertOptionErrorIsAFailure's).
      {"expert",
       {"data.db"},
       "CREATE TABLE u(x, y);\n.expert\nSELECT * FROM t WHERE s = 'x' AND r > 1;\n"
       ".expert --verbose\nSELECT * FROM t WHERE n = 5; SELECT * FROM t, u WHERE u.x = t.r;\n"
       ".expert -sample 50\nSELECT * FROM u WHERE y = 1 ORDER BY x;\n.expert\n"
       "SELECT nosuch FROM t;\n.expert\n.tables u\nSELECT count(*) FROM u;\n.expert -sample\n"
       ".expert -sample 101\n.expert --bogus\n.expert -v\nSELECT id FROM seq WHERE id = 1;\n"
       "SELECT 'end';\n"},
      {"expert in safe mode", {"-safe", "data.db", ".expert", "SELECT 1"}, ""},
      // .exit CODE: a code other than 0 ends the shell with it at once.
      {"exit with a code", {"data.db"}, "SELECT 1;\n.exit 3\nSELECT 2;\n"},
      {"exit with 0", {"data.db"}, ".output out.txt\nSELECT 1;\n.exit 0\nSELECT 2;\n"},
      {"exit in an argument", {"data.db", "SELECT 1", ".exit 7", "SELECT 2"}, ""},
      {"excel in safe mode", {"-safe", "data.db", ".excel", "SELECT 1"}, ""},
#ifndef _WIN32
      {"output to a pipe",
       {"data.db"},
       ".output |tr a-z A-Z\nSELECT s FROM t WHERE n = 1;\n.output\n.once '|wc -l'\n"
       "SELECT * FROM t;\nSELECT 'after';\n"},
#endif
      {"output to a file",
       {"data.db"},
       ".output out.txt\nSELECT 1;\n.output\n.read out.txt\n.once out2.txt\nSELECT 2;\n"
       "SELECT 3;\n"},
  };
  return all;
}

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class Comparison : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The database, made once by SQLite's shell; each case gets a copy.
    const fs::path dir = fs::current_path() / "shell-comparison.template";
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_file(dir / "rows.sql", rows_sql);
    write_file(dir / "script.sql", script_sql);
    write_file(dir / "data.csv", data_csv);
    write_file(dir / "data.txt", data_txt);
    const fs::path home = fs::current_path();
    fs::current_path(dir);
    const Finished made = run_program(REFERENCE_SHELL, {"data.db", ".read rows.sql"});
    fs::current_path(home);
    ASSERT_EQ(made.status, 0) << made.err;
  }

  // The program's output with its own name made PROGRAM, so that the two
  // shells' usage lines compare.
  static Finished run_in(const std::string &program, const std::string &dir_name, const Case &c) {
    const fs::path home = fs::current_path();
    const fs::path dir = home / dir_name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto &entry : fs::directory_iterator(home / "shell-comparison.template"))
      fs::copy_file(entry.path(), dir / entry.path().filename());
    fs::current_path(dir);
    Finished r = run_program(program, c.args, c.input);
    fs::current_path(home);
    for (std::string *text : {&r.out, &r.err}) {
      const std::string path = program_directory() + program;
      for (const std::string &name : {path + ".exe", path, program}) {
        for (size_t at; (at = text->find(name)) != std::string::npos;)
          text->replace(at, name.size(), "PROGRAM");
      }
#ifdef _WIN32
      // SQLite's shell writes its output in text mode there: each LF a CRLF
      // (and so each CRLF of CSV a CR CR LF, which README.md lists).
      if (program != "sqh-shell") {
        std::string plain;
        for (size_t i = 0; i < text->size(); ++i)
          if (text->compare(i, 2, "\r\n") != 0) plain += (*text)[i];
        *text = plain;
      }
#endif
    }
    // What the commands wrote to files.
    for (const char *file : {"out.txt", "out2.txt"})
      if (fs::exists(dir / file))
        r.out += std::string("\n[") + file + "]\n" + read_file(dir / file);
    return r;
  }
};

TEST_F(Comparison, SameOutputErrorsAndStatusAsSqlitesShell) {
  for (const Case &c : cases()) {
    const Finished ours = run_in("sqh-shell", "shell-comparison.sqh", c);
    const Finished theirs = run_in(REFERENCE_SHELL, "shell-comparison.sqlite", c);
    EXPECT_EQ(ours.out, theirs.out) << c.what;
    EXPECT_EQ(ours.err, theirs.err) << c.what;
    EXPECT_EQ(ours.status, theirs.status) << c.what;
  }
}

// Where sqh-shell writes what SQL and JSON read back and SQLite's shell
// does not: an infinity (Inf, which neither reads back) and text holding a
// NUL byte (which SQLite's shell cuts there).
TEST_F(Comparison, ValuesSqliteCannotReadBackAreWrittenSoundly) {
  const std::vector<std::string> make = {
      "data.db", "CREATE TABLE s(v)",
      "INSERT INTO s VALUES(1e999), (-1e999), ('a' || char(0) || 'b'), (0.5)"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = make;
    args.insert(args.end(), more.begin(), more.end());
    return Case{"sound values", args, ""};
  };
  const Case shown = with({".mode insert s", "SELECT * FROM s", ".mode quote", "SELECT * FROM s",
                           ".mode json", "SELECT v FROM s WHERE typeof(v) = 'real'", ".dump s"});
  const Finished ours = run_in("sqh-shell", "shell-comparison.sqh", shown);
  const Finished theirs = run_in(REFERENCE_SHELL, "shell-comparison.sqlite", shown);
  EXPECT_EQ(ours.status, 0) << ours.err;
  const std::string inserts =
      "INSERT INTO s VALUES(1e999);\nINSERT INTO s VALUES(-1e999);\n"
      "INSERT INTO s VALUES(CAST(X'610062' AS TEXT));\nINSERT INTO s VALUES(0.5);\n";
  EXPECT_EQ(ours.out, inserts + "1e999\n-1e999\nCAST(X'610062' AS TEXT)\n0.5\n" +
                          "[{\"v\":9e999},\n{\"v\":-9e999},\n{\"v\":0.5}]\n" +
                          "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\nCREATE TABLE s(v);\n" +
                          inserts + "COMMIT;\n");
  EXPECT_NE(theirs.out.find("INSERT INTO s VALUES(Inf);"), std::string::npos) << theirs.out;
  EXPECT_NE(theirs.out.find("{\"v\":Inf}"), std::string::npos) << theirs.out;
  EXPECT_NE(theirs.out.find("INSERT INTO s VALUES('a');"), std::string::npos) << theirs.out;

  // The dump read back gives every value again, in either shell; SQLite's
  // own dump does not read back.
  const Case back = with({".once s.sql", ".dump s", "DROP TABLE s", ".read s.sql",
                          "SELECT typeof(v), v = 1e999, v = -1e999, hex(v) FROM s"});
  const std::string again =
      "real|1|0|496E66\nreal|0|1|2D496E66\ntext|0|0|610062\nreal|0|0|302E35\n";
  const Finished read = run_in("sqh-shell", "shell-comparison.sqh", back);
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, again) << read.err;
  const Finished failed = run_in(REFERENCE_SHELL, "shell-comparison.sqlite", back);
  EXPECT_NE(failed.status, 0);
  EXPECT_NE(failed.err.find("no such column: Inf"), std::string::npos) << failed.err;
}

// .help lists what SQLite's shell lists, but for the commands sqh-shell
// has not (README.md): the first lines, all of the text, the undocumented.
TEST_F(Comparison, HelpIsSqlitesForTheCommandsBuilt) {
  const std::vector<std::string> not_built = {".crlf",     ".dbtotxt",  ".imposter",
                                              ".selftest", ".testctrl", ".www"};
  for (const char *pattern : {"", " -all", " 0"}) {
    const Case c{"help", {"data.db", std::string(".help") + pattern}, ""};
    const Finished ours = run_in("sqh-shell", "shell-comparison.sqh", c);
    const Finished theirs = run_in(REFERENCE_SHELL, "shell-comparison.sqlite", c);
    // Their text without the blocks (a command's line and the indented
    // lines under it) of the commands not built.
    std::istringstream lines(theirs.out);
    std::string expected, line;
    bool kept = true;
    while (std::getline(lines, line)) {
      if (line[0] == '.') {
        const std::string command = line.substr(0, line.find(' '));
        kept = std::find(not_built.begin(), not_built.end(), command) == not_built.end();
      }
      if (kept) expected += line + "\n";
    }
    EXPECT_NE(expected, theirs.out) << pattern;
    EXPECT_EQ(ours.out, expected) << pattern;
    EXPECT_EQ(ours.err, theirs.err) << pattern;
    EXPECT_EQ(ours.status, theirs.status) << pattern;
  }
}

// A session's table filter is its own. In SQLite's shell, a session that
// took a closed one's place reads the filter of the session opened after
// it: here session b, told to leave t2 out, records t2 and not t1.
TEST_F(Comparison, SessionFilterStaysWithItsSession) {
  const Case c{"session filter",
               {"data.db", "CREATE TABLE t1(a INTEGER PRIMARY KEY, b)",
                "CREATE TABLE t2(a INTEGER PRIMARY KEY, b)", ".session open main a",
                ".session open main b", ".session b filter t2", ".session a close",
                ".session open main c", ".session c filter t1", "INSERT INTO t1 VALUES(1, 'one')",
                "INSERT INTO t2 VALUES(2, 'two')", ".session b changeset out.txt"},
               ""};
  const Finished ours = run_in("sqh-shell", "shell-comparison.sqh", c);
  const Finished theirs = run_in(REFERENCE_SHELL, "shell-comparison.sqlite", c);
  EXPECT_EQ(ours.status, 0) << ours.err;
  EXPECT_NE(ours.out.find("t1"), std::string::npos);
  EXPECT_EQ(ours.out.find("t2"), std::string::npos);
  EXPECT_NE(theirs.out.find("t2"), std::string::npos);
  EXPECT_EQ(theirs.out.find("t1"), std::string::npos);
}

// A file control the VFS does not answer (has_moved, under Windows) shows
// 0; SQLite's shell shows whatever its uninitialized variable held.
TEST_F(Comparison, FileControlWithoutAnAnswerShowsZero) {
  const Case c{"has_moved", {"data.db", ".filectrl has_moved", ".filectrl --schema temp has"}, ""};
  const Finished ours = run_in("sqh-shell", "shell-comparison.sqh", c);
  EXPECT_EQ(ours.status, 0) << ours.err;
  EXPECT_EQ(ours.out, "0\n0\n");
}

// When test cases ran, a failure elsewhere still ends in exit status 1;
// SQLite's shell's status is then the cases' alone.
TEST_F(Comparison, AFailureBesideTestCasesIsAFailure) {
  const Case c{"tests and an error", {"data.db"}, ".testcase t\nSELECT 1;\n.check 1\nSELECT x;\n"};
  const Finished ours = run_in("sqh-shell", "shell-comparison.sqh", c);
  const Finished theirs = run_in(REFERENCE_SHELL, "shell-comparison.sqlite", c);
  EXPECT_EQ(ours.out, "1 test run with 0 errors\n");
  EXPECT_EQ(ours.out, theirs.out);
  EXPECT_EQ(ours.err, theirs.err);
  EXPECT_EQ(ours.status, 1);
  EXPECT_EQ(theirs.status, 0);
}

// .excel: the next command's output goes to a temporary CSV file, which
// the system's program for it is to open; where there is none (the test
// machine's Wine prefix, a Linux without xdg-open) both shells say so. The
// file's random name, and the line ends of the opener's own messages, are
// made alike first.
TEST_F(Comparison, ExcelAsSqlitesShell) {
  const Case c{"excel",
               {"data.db"},
               ".excel\nSELECT n, s FROM t;\nSELECT 2;\n.excel x\n.excel --nope\n"
               ".excel --bom --plain\nSELECT 3;\n.print end\n"};
  auto alike = [](std::string text) {
    text = std::regex_replace(text, std::regex("temp-[0-9a-z]{31}\\.csv"), "temp-NAME.csv");
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  };
  const Finished ours = run_in("sqh-shell", "shell-comparison.sqh", c);
  const Finished theirs = run_in(REFERENCE_SHELL, "shell-comparison.sqlite", c);
  EXPECT_EQ(alike(ours.out), alike(theirs.out));
  EXPECT_EQ(alike(ours.err), alike(theirs.err));
  EXPECT_EQ(ours.status, theirs.status);
  EXPECT_NE(ours.err.find("Failed: ["), std::string::npos) << ours.err;
  EXPECT_EQ(ours.out.find("plain"), std::string::npos) << "the rows went to the file";
  EXPECT_NE(alike(ours.out).find("2\n"), std::string::npos) << ours.out;
}

// A bad .expert option ends in exit status 1; SQLite's shell reports it
// and then 0.
TEST_F(Comparison, ExpertOptionErrorIsAFailure) {
  for (const char *option : {"--bogus", "-sample", "-sample 101"}) {
    const Case c{"expert option", {"data.db", std::string(".expert ") + option}, ""};
    const Finished ours = run_in("sqh-shell", "shell-comparison.sqh", c);
    const Finished theirs = run_in(REFERENCE_SHELL, "shell-comparison.sqlite", c);
    EXPECT_EQ(ours.err, theirs.err) << option;
    EXPECT_NE(ours.err, "") << option;
    EXPECT_EQ(ours.status, 1) << option;
    EXPECT_EQ(theirs.status, 0) << option;
  }
}

// A failure in a script named on the command line, or in a -cmd command,
// ends in exit status 1; SQLite's shell reports success (0) after it.
// .clone copies each value as it is: SQLite's shell makes an empty blob
// NULL and cuts text at a NUL byte.
TEST_F(Comparison, ClonedValuesAreTheSame) {
  const Case c{"clone values",
               {"data.db", "CREATE TABLE s(v)",
                "INSERT INTO s VALUES(x''), ('a' || char(0) || 'b'), (zeroblob(2)), (NULL)",
                ".clone copy.db", ".open copy.db",
                "SELECT typeof(v), length(v), hex(v) FROM s ORDER BY rowid",
                "SELECT typeof(b), length(b) FROM t WHERE n IS NULL"},
               ""};
  const Finished ours = run_in("sqh-shell", "shell-comparison.sqh", c);
  EXPECT_EQ(ours.err, "");
  EXPECT_EQ(ours.status, 0);
  EXPECT_NE(ours.out.find("s... done\n"), std::string::npos) << ours.out;
  // (length() of text stops at its NUL; hex() shows every byte.)
  EXPECT_NE(ours.out.find("done\nblob|0|\ntext|1|610062\nblob|2|0000\nnull||\nblob|0\n"),
            std::string::npos)
      << ours.out;
}

TEST_F(Comparison, AFailedScriptOrCmdIsAFailure) {
  for (const Case &c : {Case{"script", {"data.db", "script.sql"}, ""},
                        Case{"cmd", {"-cmd", "SELECT nosuch", "data.db", "SELECT 1"}, ""}}) {
    const Finished ours = run_in("sqh-shell", "shell-comparison.sqh", c);
    const Finished theirs = run_in(REFERENCE_SHELL, "shell-comparison.sqlite", c);
    EXPECT_EQ(ours.out, theirs.out) << c.what;
    EXPECT_EQ(ours.err, theirs.err) << c.what;
    EXPECT_EQ(ours.status, 1) << c.what;
    EXPECT_EQ(theirs.status, 0) << c.what;
  }
}

}  // namespace
