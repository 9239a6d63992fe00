"""The generator on its own: the checks on deliberately wrong copies of the
inputs, the errors it reports, and the frames it writes for refusals."""

import dataclasses
import json
import os
import shutil
import tempfile
import unittest

from entry_points import (c_sources, checked_build, checks, interface_checks, interface_json,
                          json_host, kinds, ownership, readers, sqlite_header)
from entry_points.main import load
from entry_points.model import Entry, Field, InputError, Paths, Sqlite

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FRAME = os.path.join(ROOT, "src", "frame")
HEADER = os.path.join(ROOT, "include", "sqh.h")


def hand_written_sources():
    return sorted(os.path.join(d, f) for d, _, files in os.walk(os.path.join(ROOT, "src"))
                  for f in files if f.endswith(".cpp"))


class Scratch(unittest.TestCase):
    """A copy of the list's directory and of sqh.h that a test may break."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.frame = os.path.join(self.dir, "frame")
        shutil.copytree(FRAME, self.frame)
        self.header = os.path.join(self.dir, "sqh.h")
        shutil.copy(HEADER, self.header)

    def paths(self):
        return Paths.of_frame_dir(self.frame, "")

    def append(self, path, text):
        with open(path, "a", encoding="utf-8") as f:
            f.write(text)

    def replace(self, path, old, new):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(old, text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, 1))

    def appended_error(self, name, line):
        """The error of a line added to the list's file NAME, reported at that line."""
        path = os.path.join(self.frame, name)
        with open(path, encoding="utf-8") as f:
            number = sum(1 for _ in f) + 1
        self.append(path, line + "\n")
        with self.assertRaises(InputError) as raised:
            load(self.paths())
        self.assertTrue(str(raised.exception).startswith(f"{path}:{number}: "),
                        str(raised.exception))
        return str(raised.exception)

    def assert_errors(self, name, cases):
        for line, message in cases:
            with self.subTest(line=line):
                self.setUp()
                self.assertIn(message, self.appended_error(name, line))

    def failures(self, sources=None):
        model = load(self.paths())
        return checks.check_sources(model, self.header, hand_written_sources() + (sources or []))


class ReverseCheck(Scratch):
    def test_the_tree_as_it_is_passes(self):
        self.assertEqual(self.failures(), [])

    def test_a_declaration_without_a_list_entry_fails(self):
        self.replace(self.header, "int SQH_API sqh_initialize(void);",
                     "int SQH_API sqh_initialize(void);\n"
                     "int SQH_API sqh_not_listed(sqlite3 *db, int op, void *pCur, void *pHiwtr,"
                     " int resetFlg);")
        failures = self.failures()
        self.assertEqual(len(failures), 1)
        self.assertRegex(failures[0], r"sqh\.h:\d+: sqh_not_listed is declared but not in the "
                                      r"export list")

    def test_a_list_entry_without_a_declaration_fails(self):
        self.replace(self.header, "int SQH_API sqh_initialize(void);", "")
        failures = self.failures()
        self.assertEqual(len(failures), 1)
        self.assertRegex(failures[0], r"sqh\.exports:\d+: sqh_initialize is not declared in ")

    def test_a_forward_without_a_list_entry_fails(self):
        source = os.path.join(self.dir, "extra.cpp")
        self.append(source, "SQH_ENTRY(int) sqh_not_listed(sqlite3 *db) { return 0; }\n")
        failures = self.failures([source])
        self.assertEqual(failures, [f"{source}:1: sqh_not_listed has a forward but is not in "
                                    "the export list"])

    def test_a_forward_of_a_generated_entry_point_fails(self):
        source = os.path.join(self.dir, "extra.cpp")
        self.append(source, "\nSQH_ENTRY(int) sqh_step(sqlite3_stmt *p) { return 0; }\n")
        failures = self.failures([source])
        self.assertEqual(len(failures), 1)
        self.assertIn(f"{source}:2: sqh_step is written by hand but not listed as hand-written",
                      failures[0])

    def test_a_forward_in_the_file_of_another_family_fails(self):
        source = os.path.join(self.dir, "extra.cpp")
        self.append(source, "// [Snapshots]: forwards\n"
                            "SQH_ENTRY(int) sqh_sleep(int ms) { return ms; }\n")
        failures = [f for f in self.failures([source]) if source in f]
        self.assertEqual(failures, [f"{source}:2: sqh_sleep is of the family [Memory, status and "
                                    "utilities] but the file holds [Snapshots]"])

    def test_a_hand_written_entry_without_its_forward_fails(self):
        exports = os.path.join(self.frame, "sqh.exports")
        self.replace(exports, "sqh_step                    sqlite3_step                    "
                     "stmt:pStmt", "sqh_step sqlite3_step stmt:pStmt hand-written")
        failures = self.failures()
        self.assertEqual(len(failures), 1)
        self.assertRegex(failures[0], r"sqh\.exports:\d+: sqh_step is listed as hand-written but "
                                      r"no file of src/ writes its forward")


class ListErrors(Scratch):
    """A mistake in the list is reported with the list's file and line."""

    def test_cases(self):
        cases = [
            ("int sqh_x sqlite3_x wrong:a", "unknown parameter kind 'wrong'"),
            ("bogus sqh_x sqlite3_x", "unknown result kind 'bogus'"),
            ("int x sqlite3_x", "'x' is not an sqh_ name"),
            ("int sqh_step sqlite3_step stmt:p", "'sqh_step' listed twice"),
            ("int sqh_x sqlite3_x int!:n",
             "only handles, texts, slots and callbacks can be guarded, not 'int'"),
            ("void sqh_x sqlite3_x db!5:db", "a null answer can only be given for an int result"),
            ("into sqh_x sqlite3_x db:db", "a into result needs a last dest parameter"),
            ("int sqh_x Fts5ExtensionApi fts5api:a",
             "'Fts5ExtensionApi' is not FUNCTION, FUNCTION[OPTION] or STRUCTURE.MEMBER"),
            ("int sqh_x sqlite3_vfs.xOpen vfs:a",
             "'sqlite3_vfs.xOpen' is not FUNCTION, FUNCTION[OPTION] or STRUCTURE.MEMBER"),
            ("int sqh_x sqlite3_x callback:xFunc", "names no callback type"),
            ("int sqh_x sqlite3_x callback(nothing):xFunc", "callback type 'nothing'"),
            ("int sqh_x", "expected RESULT NAME FORWARDS-TO"),
            ("int sqh_x sqlite3_x db:db ends=p", "ends=p: sqh_x has no parameter 'p'"),
            ("int sqh_x sqlite3_x int:n ends=n", "ends=n: the registry keeps no int"),
            ("void sqh_x sqlite3_x db:db ends-if-ok=db", "ends-if-ok=db: needs an int result"),
            ("int sqh_x sqlite3_x stmt:s needs-open=s", "needs-open=s: not a connection"),
            ("int sqh_x sqlite3_x db:db needs-open=db", "sqh_x: needs-open, but it creates no "
                                                        "handle"),
            ("int sqh_x sqlite3_x stmt:s db:db needs-open=s:t", "needs-open=s:t: sqh_x has no "
                                                                "parameter 't'"),
            ("int sqh_x sqlite3_x stmt:s stmt:t needs-open=s:t", "'t' is not a connection"),
            ("int sqh_x sqlite3_x int:n db:db needs-open=n:db", "the registry keeps no int"),
            ("void sqh_x sqlite3_x stmt:s db:db needs-open=s:db", "needs an int result"),
            ("int sqh_x sqlite3_x db:db during=db", "during=db: not a callback"),
            ("int sqh_x sqlite3_x callback(busy):c during=c hand-written",
             "during=c: the forward is hand-written"),
        ]
        self.assert_errors("sqh.exports", cases)

    def test_a_releaser_without_its_ends_mark_fails(self):
        self.replace(os.path.join(self.frame, "sqh.exports"), "stmt:pStmt ends=pStmt",
                     "stmt:pStmt")
        with self.assertRaises(InputError) as raised:
            load(self.paths())
        self.assertIn("sqh_finalize releases the statement of sqh_prepare", str(raised.exception))


class CallbackErrors(Scratch):
    """A mistake in the callback types is reported with sqh.callbacks' file and line,
    and so is one that the checked build's callback_scope (checked.h) cannot hold."""

    def test_cases(self):
        cases = [
            ("broken", "'broken' is not TYPE RESULT"),
            ("destructor void ptr:p | again", "callback type 'destructor' described twice"),
            ("odd long ptr:p | x", "odd: unknown callback result 'long'"),
            ("odd void wrong:p | x", "odd: unknown argument kind 'wrong'"),
            ("odd void ctx:c values:argv | x",
             "odd: the values argument 'argv' needs an int argument before it, its count"),
            ("odd int ptr:p traced:x | x",
             "odd: the traced argument 'x' needs an int argument before it, its event"),
            ("odd void ctx:c int:n values:argv iter:i fts5api:a fts5ctx:f | x",
             "odd: 5 arguments live in the registry while it runs, but callback_scope holds 4"),
            ("odd void ptr:p int64:a int64:b int64:c int64:d int64:e int64:f | x",
             "callback type 'odd' takes 13 words; the crossing's trampoline copies 12"),
        ]
        self.assert_errors("sqh.callbacks", cases)

    def test_a_checked_header_without_its_limit_fails(self):
        header = os.path.join(self.frame, "checked.h")
        self.replace(header, "static constexpr int most = 4;", "static constexpr int many = 4;")
        with self.assertRaises(InputError) as raised:
            load(self.paths())
        self.assertEqual(str(raised.exception), f"{header}: callback_scope defines no "
                         "`static constexpr int most = N;`")


class SqliteHeaderErrors(Scratch):
    """What an entry point calls must be declared, documented and defined in
    sqlite3.h: reported at the list's line (a made-up header's contents)."""

    def error(self, line, undocumented=()):
        model = load(self.paths())
        functions = {e.function for e in model.entries} | {"sqlite3_undocumented"}
        declarations = {f: f"int {f}(sqlite3 *, int, ...)" for f in functions}
        pages = {f: "page" for f in functions if f not in undocumented}
        constants = [(e.option, 1, "1", "", "") for e in model.entries if e.option]
        exports = os.path.join(self.frame, "sqh.exports")
        with open(exports, encoding="utf-8") as f:
            number = sum(1 for _ in f) + 1
        self.append(exports, line + "\n")
        model = load(self.paths())
        model.sqlite = Sqlite("3", 3, "", [], declarations, [], pages, constants)
        with self.assertRaises(InputError) as raised:
            checks.check_sqlite(model)
        self.assertTrue(str(raised.exception).startswith(f"{exports}:{number}: "))
        return str(raised.exception)

    def test_cases(self):
        cases = [
            ("int sqh_x sqlite3_nothing", (),
             "sqh_x: sqlite3_nothing is not declared in sqlite3.h"),
            ("int sqh_x Fts5ExtensionApi.xNothing fts5api:a", (),
             "sqh_x: Fts5ExtensionApi.xNothing is not declared in fts5.h"),
            ("int sqh_x sqlite3_db_config[SQLITE_NOPE] db:db", (),
             "sqh_x: SQLITE_NOPE is not defined in sqlite3.h"),
            ("int sqh_x sqlite3_undocumented db:db", ("sqlite3_undocumented",),
             "sqh_x: sqlite3.h documents sqlite3_undocumented in no CAPI3REF block"),
        ]
        for line, undocumented, message in cases:
            with self.subTest(line=line):
                self.setUp()
                self.assertIn(message, self.error(line, undocumented))


class QrfStructure(unittest.TestCase):
    """qrf.h's settings structure as the host lays it out on 32-bit Windows,
    and the fields the reader cannot place, reported at their line."""

    HEAD = "/* The formatter.\n** Two lines. */\ntypedef struct s s;\nstruct s {\n"

    def read(self, body):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        path = os.path.join(work, "qrf.h")
        text = self.HEAD + body + "};\n"
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        plain = sqlite_header.COMMENT_RE.sub(
            lambda m: " " + "\n" * m.group(0).count("\n"), text)
        return path, lambda: sqlite_header.read_structure(path, plain, "s", "sqh_s")

    def test_offsets(self):
        _, read = self.read("  unsigned char a;  /* one */\n  short int b;\n"
                            "  char *(*xRender)(void*,sqlite3_value*);\n  unsigned char c;\n")
        structure = read()
        self.assertEqual((structure.name, structure.sqlite_name, structure.size),
                         ("sqh_s", "s", 12))
        self.assertEqual(structure.fields, [
            Field("a", 0, 1, "unsigned char"), Field("b", 2, 2, "short int"),
            Field("xRender", 4, 4, "function pointer"), Field("c", 8, 1, "unsigned char")])

    def test_cases(self):
        cases = [
            ("  int a;\n  long double b;\n", 6, "s.b: no 32-bit size for long double"),
            ("  int a;\n  /* a comment\n  over lines */\n  int b[4];\n", 8,
             "a field of s not understood: int b[4]"),
        ]
        for body, line, message in cases:
            with self.subTest(body=body):
                path, read = self.read(body)
                with self.assertRaises(InputError) as raised:
                    read()
                self.assertEqual(str(raised.exception), f"{path}:{line}: {message}")
        path, read = self.read("")
        with self.assertRaises(InputError) as raised:
            sqlite_header.read_structure(path, "struct t { int a; };", "s", "sqh_s")
        self.assertEqual(str(raised.exception), f"{path}: defines no struct s")


class Fts5Header(unittest.TestCase):
    """fts5.h as the amalgamation holds it: its members as functions, the
    functions they pass their callbacks, its constants and Fts5PhraseIter."""

    HEADER = """typedef struct Fts5Context Fts5Context;
struct Fts5PhraseIter { const unsigned char *a; const unsigned char *b; };
struct Fts5ExtensionApi {
  int iVersion;                   /* a comment */
  int (*xColumnCount)(Fts5Context*);
  int (*xTokenize)(Fts5Context*,
    const char *pText, int nText, void *pCtx,
    int (*xToken)(void*, int, const char*, int, int, int)
  );
};
struct fts5_tokenizer_v2 {
  int iVersion; void (*xDelete)(Fts5Tokenizer*);
};
struct fts5_api {
  int iVersion;
};
#define FTS5_TOKEN_COLOCATED    0x0001      /* Same position as prev. token */
"""

    def amalgamation(self, text):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        with open(os.path.join(work, "sqlite3.h"), "w", encoding="utf-8") as f:
            f.write("typedef struct Fts5Tokenizer Fts5Tokenizer;\n")
        path = os.path.join(work, "sqlite3.c")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_members_constants_and_iterator(self):
        compiler = shutil.which("cc") or shutil.which("gcc")
        if not compiler:
            self.skipTest("no C compiler")
        path = self.amalgamation(f"int before;\n{sqlite_header.FTS5_BEGIN}\n{self.HEADER}"
                                 f"{sqlite_header.FTS5_END}\nint after;\n")
        sqlite = Sqlite("3", 3, "", [], {}, [], {}, [])
        sqlite_header.read_fts5_header(path, sqlite, compiler)
        self.assertEqual(sqlite.functions, ["Fts5ExtensionApi.xColumnCount",
                                            "Fts5ExtensionApi.xTokenize",
                                            "fts5_tokenizer_v2.xDelete"])
        self.assertEqual(sqlite.declarations["Fts5ExtensionApi.xColumnCount"],
                         "int Fts5ExtensionApi.xColumnCount(Fts5Context*)")
        self.assertEqual(sqlite.declarations["Fts5ExtensionApi.xTokenize.xToken"],
                         "int Fts5ExtensionApi.xTokenize.xToken(void*, int, const char*, int, "
                         "int, int)")
        self.assertEqual(sqlite.callees["fts5_tokenizer_v2.xDelete"],
                         "static_cast<const fts5_tokenizer_v2 *>({0})->xDelete")
        self.assertIn("decltype(Fts5ExtensionApi::xTokenize), 4>",
                      sqlite.callees["Fts5ExtensionApi.xTokenize.xToken"])
        self.assertEqual([c[:3] for c in sqlite.constants],
                         [("FTS5_TOKEN_COLOCATED", 1, "0x0001")])
        self.assertEqual([(s.name, s.size) for s in sqlite.structures],
                         [("sqh_fts5_phrase_iter", 8)])
        self.assertTrue(sqlite_header.fts5_include(path).startswith("/* fts5.h"))

    def test_an_amalgamation_without_fts5_fails(self):
        path = self.amalgamation("int nothing;\n")
        with self.assertRaises(InputError) as raised:
            sqlite_header.fts5_header(path)
        self.assertEqual(str(raised.exception), f"{path}: holds no fts5.h")


class Extensions(unittest.TestCase):
    """An extension's functions join sqlite3.h's: a header's declarations or a
    source's initialization function, each on one line; a file the generator
    does not know, or one without such a function, is an error."""

    def read(self, name, text):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        path = os.path.join(work, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        sqlite = Sqlite("3", 3, "id", [], {}, [], {}, [])
        sqlite_header.read_extension(path, sqlite)
        return sqlite

    def test_an_initialization_function_of_a_source(self):
        sqlite = self.read("appendvfs.c", "static int helper(int x){ return x; }\n"
                           "/* the entry */\nint sqlite3_appendvfs_init(\n  sqlite3 *db, \n"
                           "  char **pzErrMsg,\n  const sqlite3_api_routines *pApi\n){\n")
        self.assertEqual(sqlite.functions, ["sqlite3_appendvfs_init"])
        self.assertEqual(sqlite.declarations["sqlite3_appendvfs_init"],
                         "int sqlite3_appendvfs_init(sqlite3 *db, char **pzErrMsg, "
                         "const sqlite3_api_routines *pApi)")
        self.assertEqual(sqlite.pages["sqlite3_appendvfs_init"],
                         sqlite_header.EXTENSION_PAGES["appendvfs.c"])

    def test_errors(self):
        for name, text, message in [
                ("other.c", "int sqlite3_other_init(void){\n", "is no extension the generator"),
                ("appendvfs.c", "static int x;\n", "declares no function the generator reads")]:
            with self.subTest(name=name):
                with self.assertRaises(InputError) as raised:
                    self.read(name, text)
                self.assertIn(message, str(raised.exception))


class KindTables(unittest.TestCase):
    """A kind whose fields name no code is refused at load, by its kind."""

    def test_the_tables_as_they_are_pass(self):
        checks.check_tables()

    def test_cases(self):
        param, result = kinds.PARAM_KINDS["int"], kinds.RESULT_KINDS["int"]
        callback = kinds.CALLBACK_ARG_KINDS["ctx"]
        cases = [
            ("params", dataclasses.replace(param, zero=("maybe", "")),
             "parameter kind 'bad': zero code 'maybe' is no code"),
            ("params", dataclasses.replace(param, refused="sometimes"),
             "parameter kind 'bad': refused is one of"),
            ("params", dataclasses.replace(param, checked="loose"),
             "parameter kind 'bad': checked 'loose' is no policy"),
            ("params", dataclasses.replace(param, result=True),
             "parameter kind 'bad': only a handle kind is also a result"),
            ("params", dataclasses.replace(param, fate="free:nobody"),
             "parameter kind 'bad': fate 'free:nobody'"),
            ("results", dataclasses.replace(result, conversion="result_cell"),
             "result kind 'bad': a cell, and only a cell, names its sqlite_type"),
            ("results", dataclasses.replace(result, fate="until:later"),
             "result kind 'bad': fate 'until:later'"),
            ("callback_args", dataclasses.replace(callback, registry_kind="thing"),
             "callback argument kind 'bad': registry_kind 'thing' is no registry kind"),
            ("callback_args", dataclasses.replace(callback, registry_kind=""),
             "callback argument kind 'bad': a registered argument names its registry_kind"),
        ]
        tables = {"params": kinds.PARAM_KINDS, "results": kinds.RESULT_KINDS,
                  "callback_args": kinds.CALLBACK_ARG_KINDS}
        for table, kind, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(kinds.KindError) as raised:
                    kinds.check_kinds(**{table: {**tables[table], "bad": kind}})
                self.assertIn(message, str(raised.exception))


class CheckedParts(unittest.TestCase):
    """The checked build's checks and effects, from the kinds, fates and marks."""

    def parts(self, name):
        model = load(Scratch.paths(self))
        entry = next(e for e in model.entries if e.name == name)
        return checked_build.checked_parts(entry, model)

    def setUp(self):
        self.frame = FRAME

    def test_cases(self):
        cases = [
            ("sqh_finalize", 'SQH_CHECK_END(stmt, "pStmt", a0, (21))',
             'SQH_ENDED(stmt, a0, true, "finalized (sqh_finalize)")'),
            ("sqh_close", 'SQH_CHECK_END(db, "db", a0, (21))',
             'SQH_ENDED(db, a0, SQH_RESULT == SQLITE_OK, "closed (sqh_close)")'),
            ("sqh_prepare_v2", 'SQH_CHECK(db, "db", a0, (21)) SQH_SLOT_BEFORE(a3)',
             "SQH_CREATED_IN_SLOT(stmt, a3, nullptr)"),
            ("sqh_backup_init", 'SQH_CHECK(db, "pDest", a0, (nullptr)) '
                                'SQH_CHECK(db, "pSource", a2, (nullptr))',
             "SQH_CREATED(backup, SQH_RESULT, a0)"),
            ("sqh_bind_text", 'SQH_CHECK(stmt, "pStmt", a0, (sqh::frame::release(a4, a2), 21))',
             "SQH_NO_EFFECTS"),
            ("sqh_value_int", 'SQH_CHECK(value, "pVal", a0, (0))', "SQH_NO_EFFECTS"),
            ("sqh_column_value", 'SQH_CHECK(stmt, "pStmt", a0, (nullptr))',
             "SQH_ADOPTED(value, SQH_RESULT, nullptr)"),
            ("sqh_create_function", 'SQH_CHECK(db, "db", a0, (21)) SQH_WRAP(function, a5) '
                                    "SQH_WRAP(function, a6) SQH_WRAP(final, a7)", "SQH_NO_EFFECTS"),
            ("sqh_free", 'SQH_CHECK_END(block, "p", a0, (void()))',
             'SQH_ENDED(block, a0, true, "freed (sqh_free)")'),
            ("sqh_last_insert_rowid", 'SQH_CHECK(db, "db", a0, (sqh::frame::result_cell<long '
                                      'long>([] { return 0LL; })))',
             "SQH_CREATED(cell, SQH_RESULT, nullptr)"),
            ("sqh_libversion_number", "SQH_NO_CHECKS", "SQH_NO_EFFECTS"),
            ("sqh_changegroup_schema", 'SQH_CHECK(changegroup, "pGrp", a0, (21)) '
                                       'SQH_CHECK(db, "db", a1, (21))',
             "SQH_TIED(changegroup, a0, a1, SQH_RESULT == SQLITE_OK)"),
        ]
        for name, before, after in cases:
            with self.subTest(name=name):
                self.assertEqual(self.parts(name), (before, after))


class Refusals(unittest.TestCase):
    """Each guarded parameter keeps its own answer; equal answers share one test."""

    def refusal(self, result, params):
        parsed = [readers.read_param("list", 1, p) for p in params.split()]
        return c_sources.frame_refusal(Entry("sqh_x", result, "sqlite3_x", "", parsed, "", 1))

    def test_cases(self):
        cases = [
            ("int", "db:db int:n", "SQH_NO_REFUSAL"),
            ("int", "snapshot!0:p1 snapshot!0:p2",
             "SQH_REFUSE_IF(a0 == nullptr || a1 == nullptr, (0))"),
            ("int", "value!5:v value!0:w",
             "SQH_REFUSE_IF(a0 == nullptr, (5)) SQH_REFUSE_IF(a1 == nullptr, (0))"),
            ("int", "db!:db text!7:z", "SQH_REFUSE_IF(a0 == nullptr, (21)) "
                                       "SQH_REFUSE_IF(a1 == nullptr, (7))"),
            ("int", "stmt:s int:i data:z count:n dtor:x",
             "SQH_REFUSE_IF(a3 < 0, (sqh::frame::release(a4, a2), 21))"),
            ("void", "ctx!:c data:z int:n dtor:x",
             "SQH_REFUSE_IF(a0 == nullptr, (sqh::frame::release(a3, a1), void()))"),
            # The destructor's own argument is released, not the data.
            ("int", "stmt:s data:z count:n dtor:x dtorarg:p",
             "SQH_REFUSE_IF(a2 < 0, (sqh::frame::release(a3, a4), 21))"),
            ("into", "cell:n dest:d",
             "SQH_REFUSE_IF(a0 == nullptr, (sqh::frame::into_cell<long long>(a1, "
             "[] { return 0LL; })))"),
        ]
        for result, params, expected in cases:
            with self.subTest(params=params):
                self.assertEqual(self.refusal(result, params), expected)


class InterfaceFileReadBack(unittest.TestCase):
    """sqh-api.json as a bindings generator reads it: what is wrong in the file."""

    def failures(self, entry):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        api = {"callback_types": [{"name": "destructor", "result": "void",
                                   "parameters": [{"kind": "ptr", "name": "p"}]}],
               "entry_points": [entry, {"name": "sqh_free", "stack_bytes": 0, "result": "void",
                                        "import_symbol": "_sqh_free@0", "windows_only": False,
                                        "parameters": [], "returns": {"register": "none"}}],
               "codes": {"freed_by": {"free": "", "nothing": ""}, "valid_until": {"row": ""},
                         "out_holds": {"int": "", "text": ""},
                         "zero": {"allowed": "", "forbidden": ""}},
               "constants": [{"name": "SQH_OK", "sqlite_name": "SQLITE_OK", "value": 0}]}
        path = os.path.join(work, "sqh-api.json")
        header = os.path.join(work, "sqh_constants.h")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(api, f)
        with open(header, "w", encoding="utf-8") as f:
            f.write("#define SQH_OK 0\n#define SQH_ERROR 1\n")
        return interface_checks.interface_checks(path, work, True, header)

    def test_cases(self):
        dtor = {"kind": "dtor", "name": "xDel", "callback_type": "destructor", "zero": "allowed",
                "zero_means": "static"}
        good = {"name": "sqh_x", "stack_bytes": 4, "import_symbol": "_sqh_x@4", "result": "int",
                "windows_only": False, "parameters": [dtor], "returns": {"register": "eax"}}
        text = {"result": "text", "returns": {"register": "eax", "freed_by": "nothing",
                                              "valid_until": "row"}}
        slot = {"kind": "slot", "name": "s", "zero": "forbidden"}
        cases = [
            ({}, []),
            ({"stack_bytes": 8}, ["sqh_x: 1 parameters but 8 stack bytes",
                                  "sqh_x: import symbol _sqh_x@4, expected _sqh_x@8"]),
            ({"parameters": [{**dtor, "callback_type": None}]},
             ["sqh_x: callback parameter xDel has no callback_type"]),
            ({"parameters": [{**dtor, "kind": "callback", "callback_type": "nothing"}]},
             ["sqh_x: xDel is of callback type 'nothing', which the file does not describe"]),
            (text, []),
            ({**text, "returns": {"register": "eax"}},
             ["sqh_x: the result does not say who frees it"]),
            ({**text, "returns": {"register": "eax", "freed_by": "sqh_gone"}},
             ["sqh_x: the result is freed by sqh_gone, which is no entry point or code"]),
            ({**text, "returns": {"register": "eax", "freed_by": "sqh_free"}}, []),
            ({**text, "returns": {"register": "eax", "freed_by": "nothing"}},
             ["sqh_x: the result is SQLite's but does not say until when it is valid"]),
            ({"result": "float"}, ["sqh_x: a float result comes back in st0, not eax"]),
            ({"parameters": [{**dtor, "zero": None}]}, ["sqh_x: xDel does not say what 0 is"]),
            ({"parameters": [{**dtor, "zero_means": ""}]},
             ["sqh_x: xDel does not say what 0 does"]),
            ({"parameters": [slot]}, ["sqh_x: out slot s does not say what it holds"]),
            ({"parameters": [{**slot, "out": {"holds": "int"}}]}, []),
            ({"parameters": [{**slot, "out": {"holds": "text"}}]},
             ["sqh_x: out slot s does not say who frees it"]),
        ]
        for change, expected in cases:
            with self.subTest(change=change):
                failures = self.failures({**good, **change})
                self.assertEqual(failures, expected + [
                    "constant SQH_ERROR is in sqh_constants.h but not in the file"])


class NotesFacts(Scratch):
    """The ownership and zero facts of the notes: each mistake reported at its line,
    and the fields the reference and sqh-api.json take from them."""

    def test_mistakes(self):
        cases = [
            ("sqh_exec  out errmsg text free:sqlite3_free", "is not free:FUNCTION"),
            ("sqh_exec  out errmsg text until:later", "is not free:FUNCTION"),
            ("sqh_exec  out errmsg pointer free:sqh_free", "an out slot holds one of"),
            ("sqh_exec  out sql text free:sqh_free", "sqh_exec has no out slot 'sql'"),
            ("sqh_exec  out errmsg text", "'errmsg' holds text: give its fate"),
            ("sqh_exec  zero nothing 0 is fine", "sqh_exec has no parameter 'nothing'"),
            ("sqh_vtab_distinct  result free:sqh_free", "a int result hands the host no memory"),
            ("sqh_exec  result", "is not `result FATE`"),
        ]
        self.assert_errors("sqh.notes", cases)

    def test_a_text_result_without_its_fate_fails_at_the_list_line(self):
        notes = os.path.join(self.frame, "sqh.notes")
        self.replace(notes, "sqh_errmsg                 result until:call\n", "")
        with self.assertRaises(InputError) as raised:
            load(self.paths())
        self.assertRegex(str(raised.exception),
                         r"sqh\.exports:\d+: sqh_errmsg returns text: give its fate")

    def test_fields(self):
        model = load(Paths.of_frame_dir(FRAME, ""))
        entries = {e.name: e for e in model.entries}

        def sqlite_answers(what):  # a zero fact of the notes: what SQLite answers
            return {"zero": "answered", "zero_means": f"by SQLite itself, which {what}"}
        misuse = sqlite_answers("answers 21 (SQH_MISUSE)")
        cases = [
            ("sqh_exec", {"register": "eax"},
             [misuse, sqlite_answers("answers 0"),
              {"zero": "allowed", "zero_means": "the rows are not reported"},
              {"zero": "allowed", "zero_means": "the value 0, kept and passed back as it is"},
              {"zero": "allowed", "zero_means": "no message is stored",
               "out": {"holds": "text", "freed_by": "sqh_free"}}]),
            ("sqh_column_int64", {"register": "eax", "freed_by": "free"},
             [sqlite_answers("answers a result cell holding 0"),
              {"zero": "value", "zero_means": "the number 0"}]),
            ("sqh_column_double_f", {"register": "st0"},
             [sqlite_answers("answers 0.0"), {"zero": "value", "zero_means": "the number 0"}]),
            ("sqh_errmsg", {"register": "eax", "freed_by": "nothing", "valid_until": "call"},
             [sqlite_answers('answers the text "out of memory"')]),
            ("sqh_limit", {"register": "eax"},
             [sqlite_answers("answers -1"), {"zero": "value", "zero_means": "the number 0"},
              {"zero": "value", "zero_means": "the number 0"}]),
            ("sqh_bind_int64", {"register": "eax"},
             [misuse, {"zero": "value", "zero_means": "the number 0"},
              {"zero": "answered",
               "zero_means": "by the library with 21 (SQH_MISUSE), without calling SQLite"}]),
            ("sqh_value_bytes16", {"register": "eax"},
             [{"zero": "answered", "zero_means": "by the library with 0, without calling SQLite"}]),
            ("sqh_status64", {"register": "eax"},
             [{"zero": "value", "zero_means": "the number 0"},
              {"zero": "forbidden", "out": {"holds": "int64"}},
              {"zero": "forbidden", "out": {"holds": "int64"}},
              {"zero": "value", "zero_means": "the number 0"}]),
            ("sqh_open_v2", {"register": "eax"},
             [sqlite_answers("opens a private temporary database and answers 0 (SQH_OK)"),
              {"zero": "forbidden", "out": {"holds": "db", "freed_by": "sqh_close"}},
              {"zero": "value", "zero_means": "the number 0"},
              {"zero": "allowed", "zero_means": "the default VFS"}]),
            ("sqh_free", {"register": "none"}, [{"zero": "allowed", "zero_means": "does nothing"}]),
            ("sqh_auto_extension", {"register": "eax"},
             [{"zero": "answered",
               "zero_means": "by SQLite with SQH_MISUSE; nothing is registered"}]),
            ("sqh_rtree_geometry_callback", {"register": "eax"},
             [misuse, misuse, {"zero": "forbidden"},
              {"zero": "allowed", "zero_means": "the value 0, kept and passed back as it is"}]),
        ]
        for name, returns, params in cases:
            with self.subTest(name=name):
                self.assertEqual(ownership.handover(entries[name], model), (returns, params))


class JsonLayout(unittest.TestCase):
    """sqh-api.json's layout: expanded members one a line, rows of keys (an absent
    group left out), hanging lists with their items a line each."""

    def test_cases(self):
        rows = interface_json.Rows((("a", "b"), ("c",), ("d",)), hanging=("d",))
        shape = interface_json.Expanded(members={"x": None, "y": interface_json.Expanded(rows)})
        value = {"x": {"k": [1, "é"]}, "y": [{"a": 1, "b": {"n": None}, "d": ["p", "q"]},
                                             {"a": 2, "c": True, "d": []}]}
        self.assertEqual(interface_json.layout(value, shape),
                         '{\n  "x": {"k": [1, "é"]},\n  "y": [\n'
                         '    {"a": 1, "b": {"n": null},\n     "d": ["p",\n       "q"]},\n'
                         '    {"a": 2,\n     "c": true,\n     "d": []}\n  ]\n}')
        self.assertEqual(json.loads(interface_json.layout(value, shape)), value)


class JsonHost(unittest.TestCase):
    """json_api.h from a file alone: each word's C type by the kind's type in the
    file, a windows-only entry point on Windows alone, the fields as written."""

    def test_declarations_and_fields(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        api = {"kinds": {"parameters": {"db": {"type": "connection"}, "text": {"type": "text"},
                                        "float": {"type": "float"},
                                        "slot": {"type": "out slot"}},
                         "results": {"float": {"type": "float"}, "text": {"type": "text"}}},
               "entry_points": [
                   {"name": "sqh_x", "result": "float", "windows_only": False,
                    "returns": {"register": "st0"},
                    "parameters": [{"kind": "db", "name": "db", "zero": "answered"},
                                   {"kind": "float", "name": "f", "zero": "value"}]},
                   {"name": "sqh_w", "result": "text", "windows_only": True,
                    "returns": {"register": "eax", "freed_by": "sqh_free"},
                    "parameters": [{"kind": "text", "name": "z", "zero": "allowed"},
                                   {"kind": "slot", "name": "s", "zero": "forbidden",
                                    "out": {"holds": "db", "freed_by": "sqh_close"}}]}]}
        path = os.path.join(work, "sqh-api.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(api, f)
        header = json_host.json_host(path)
        self.assertIn("using sqh_x = float (JSON_API_STDCALL *)(void *, float);", header)
        self.assertIn("#ifdef _WIN32\nusing sqh_w = const char * (JSON_API_STDCALL *)"
                      "(const char *, void *);\n#endif", header)
        self.assertIn('{"sqh_x", "float", "st0", nullptr, {{"db", "db", "answered", nullptr, '
                      'nullptr}, {"f", "float", "value", nullptr, nullptr}}},', header)
        self.assertIn('{"sqh_w", "text", "eax", "sqh_free", {{"z", "text", "allowed", nullptr, '
                      'nullptr}, {"s", "slot", "forbidden", "db", "sqh_close"}}},', header)


if __name__ == "__main__":
    unittest.main()
