"""The kinds: what each parameter, result and callback argument is to the host.

Each kind is one entry of its table, and everything about it is a field of
that entry: the C type of its frame word, how its value reaches SQLite, when
the frame refuses it, its host-side type, the C types sqh.h may declare for
it, its text in the reference and sqh-api.json, and what the checked build's
registry does with it. The tables derived from these (the handle results and
callback arguments, the registry's kinds, what an out slot may hold) are
made from the fields, and `check_kinds` tells at load which kind disagrees
with the codes it names.
"""

import dataclasses

from .codes import CHECKED_POLICIES, RELEASERS, VALID_UNTIL, ZERO_CODES


class KindError(Exception):
    """A kind table entry that disagrees with the codes, named by its kind."""


@dataclasses.dataclass(frozen=True)
class ParamKind:
    c_type: str  # the frame's 32-bit word, as a C type
    term: str
    meaning: str
    converter: str = ""  # the frame.h function that gives SQLite the value, from the word
    variadic_type: str = ""  # the C type given to a variadic function
    refused: str = ""  # "null" (always), "negative", or "guardable" (with `!`)
    handle: bool = False
    adaptation: str = ""  # with {p}: the parameter's name
    releases_data: bool = False  # a dtor: a refused call releases the data before it
    data: bool = False  # data a destructor may release
    destructor_argument: bool = False  # what the dtor receives, in place of the data
    host: str = "void *"  # the type a host program passes (tests/host/host.h's names)
    # Which C types sqh.h may declare for it: a C++ condition on T (kind_check.h).
    admits: str = "data_pointer<T>"
    # What 0 is for it (a code of ZERO_CODES, and what it means) unless the
    # notes say otherwise for one entry point's parameter; a handle or text
    # takes the frame's answer or SQLite's own.
    zero: tuple = ("forbidden", "")
    holds: str = ""  # an out slot: what it holds unless the notes say (OUT_HOLDS)
    fate: str = ""  # an out slot: its fate unless the notes say (`free:FUNCTION`)
    # How the checked build checks a handle of this kind (CHECKED_POLICIES).
    checked: str = ""
    ends_as: str = ""  # the registry kind that `ends=` of such a parameter ends
    typed_callback: bool = False  # the list names its callback type: callback(TYPE)
    callback_type: str = ""  # the callback type every parameter of the kind has
    # A handle kind that is also a result kind, a callback argument kind, and
    # what an out slot may hold.
    result: bool = False
    callback_argument: str = ""  # how a callback receives it (CallbackArgKind.registry)
    in_slot: bool = False


# A null handle or text that the list does not mark: SQLite checks it itself
# (the build has its API checks), as the null-argument test shows.
_SAFE_NULL = ("answered", "by SQLite itself, harmlessly (SQH_MISUSE, 0 or nothing)")
_NUMBER = ("value", "the number 0")


def _handle(c_name, term, what="", checked="", result=False, callback_argument="",
            in_slot=False):
    what = what or term
    article = "an" if what[:1] in "aeiouF" else "a"  # "an FTS5 ..."
    return ParamKind("void *", term, f"{article} {what} handle (`{c_name}*`)",
                     variadic_type=f"{c_name} *", refused="guardable", handle=True,
                     host="handle", admits=f"handle_of<T, {c_name}>", zero=_SAFE_NULL,
                     checked=checked, result=result, callback_argument=callback_argument,
                     in_slot=in_slot)


def _callback_handle(c_name, term, what):
    """A handle that only a callback receives, valid while it runs."""
    kind = _handle(c_name, term, what, checked="callback", callback_argument="scoped")
    return dataclasses.replace(kind, meaning=kind.meaning + ", valid only while the callback "
                               "that received it runs")


def _value_cell(term, holding, reader, adaptation):
    """A value cell: read once by frame.h's reader, refused when null."""
    return ParamKind("void *", term, f"the address of 8 bytes holding {holding}",
                     converter=reader, refused="null", host="cell",
                     admits="std::is_same_v<T, const void *>", adaptation=adaptation,
                     zero=("answered", "by the library, without calling SQLite"))


PARAM_KINDS = {
    "int": ParamKind("int", "int", "a 32-bit integer", host="int",
                     admits="one_of<T, int, unsigned>", zero=_NUMBER),
    "float": ParamKind("float", "float", "a 32-bit IEEE-754 float, widened to double for SQLite",
                       converter="widen",
                       adaptation="widens the float `{p}` exactly to double", host="float",
                       admits="std::is_same_v<T, float>", zero=("value", "the number 0.0")),
    "enc": ParamKind("int", "encoding",
                     "a 32-bit integer of which only the low 8 bits reach SQLite",
                     converter="encoding_byte",
                     adaptation="passes only the low 8 bits of `{p}`", host="int",
                     admits="std::is_same_v<T, int>", zero=_NUMBER),
    "count": ParamKind("int", "count",
                       "a 32-bit count that must not be negative; a negative one is refused "
                       "with 21 (`SQLITE_MISUSE`) before SQLite is called, its data's "
                       "destructor called once",
                       refused="negative",
                       adaptation="refuses a negative `{p}` with 21 without calling SQLite",
                       host="int", admits="std::is_same_v<T, int>", zero=_NUMBER),
    "text": ParamKind("void *", "text", "the address of NUL-terminated UTF-8 text",
                      variadic_type="const char *", refused="guardable", data=True, host="text",
                      admits="std::is_same_v<T, const char *>", zero=_SAFE_NULL),
    "text16": ParamKind("void *", "UTF-16 text",
                        "the address of NUL-terminated UTF-16 text in the machine's byte order "
                        "(little-endian on Windows and x86)", refused="guardable",
                        host="const void *", admits="std::is_same_v<T, const void *>",
                        zero=_SAFE_NULL),
    # What a call ends through a data parameter is a block (sqh_free's).
    "data": ParamKind("void *", "data", "the address of bytes that SQLite reads", data=True,
                      host="const void *", ends_as="block"),
    "buf": ParamKind("void *", "buffer", "the address of bytes that SQLite fills",
                     variadic_type="char *",
                     admits="data_pointer<T> && !std::is_const_v<std::remove_pointer_t<T>>"),
    "cell": _value_cell("value cell", "a signed 64-bit integer, low word first", "int64_cell",
                        "reads the signed 64-bit integer in value cell `{p}`"),
    "ucell": _value_cell("value cell (unsigned)", "an unsigned 64-bit integer, low word first",
                         "uint64_cell", "reads the unsigned 64-bit integer in value cell `{p}`"),
    "dcell": _value_cell("value cell (double)", "an IEEE-754 double", "double_cell",
                         "reads the double in value cell `{p}`"),
    "lcell": _value_cell("length cell", "an unsigned 64-bit byte count, low word first",
                         "length_cell", "reads the unsigned 64-bit byte count in length cell "
                         "`{p}`; 2^63 or more is too big like any count above SQLite's limit"),
    "slot": ParamKind("void *", "out slot",
                      "the address of 4 writable bytes, 4-byte aligned, in which SQLite stores a "
                      "handle, pointer or integer", refused="guardable", host="slot", holds="int",
                      admits="std::is_pointer_v<T> && "
                      "!std::is_const_v<std::remove_pointer_t<T>> && "
                      "(std::is_pointer_v<pointee<T>> || one_of<pointee<T>, int, unsigned>)"),
    "slot64": ParamKind("void *", "out slot (8 bytes)",
                        "the address of 8 writable bytes, 8-byte aligned, in which SQLite stores "
                        "a 64-bit integer, low word first (the scan-status entry points store what "
                        "their op asks for: a 64-bit integer, a double, or a 4-byte text address "
                        "or int in the first 4 bytes)", refused="guardable", host="slot",
                        holds="int64",
                        # one that holds what its op asks for (the scan status) is void *
                        admits="one_of<T, sqh_int64 *, sqh_uint64 *, void *>"),
    "bufslot": ParamKind("void *", "buffer slot",
                         "the address of 4 writable bytes, 4-byte aligned, in which SQLite stores "
                         "the address of a block it allocated for the host (0 for none)",
                         refused="guardable", host="slot", admits="std::is_same_v<T, void **>",
                         holds="block", fate="free:sqh_free"),
    "struct": ParamKind("void *", "structure",
                        "the address of a structure of SQLite's API, laid out with 4-byte "
                        "pointers and ints", refused="guardable", host="const void *",
                        admits="std::is_pointer_v<T> && std::is_class_v<pointee<T>>"),
    "callback": ParamKind("void *", "callback",
                          "the address of a function that SQLite calls with the cdecl "
                          "convention (0 for none)", refused="guardable",
                          converter="crossing",
                          admits="std::is_pointer_v<T> && "
                          "std::is_function_v<std::remove_pointer_t<T>>",
                          zero=("allowed", "no callback: none is installed or called"),
                          typed_callback=True),
    "ptr": ParamKind("void *", "user data",
                     "a 32-bit value that SQLite keeps and passes back unchanged, never reading "
                     "it", data=True, host="const void *",
                     admits="one_of<T, void *, const void *>",
                     zero=("allowed", "the value 0, kept and passed back as it is")),
    "function": ParamKind("void *", "SQLite's function",
                          "the address of a function of SQLite's that a callback received, "
                          "called with the cdecl convention", refused="guardable",
                          admits="std::is_pointer_v<T> && "
                          "std::is_function_v<std::remove_pointer_t<T>>"),
    "dtor": ParamKind("void *", "destructor",
                      "0 (SQLite uses the bytes in place), -1 (SQLite copies them) or a cdecl "
                      "callback that SQLite calls with the data address", releases_data=True,
                      converter="crossing",
                      host="destructor_code", admits="std::is_same_v<T, sqh_destructor>",
                      zero=("allowed", "SQH_STATIC: SQLite uses the bytes in place"),
                      callback_type="destructor"),
    "dtorarg": ParamKind("void *", "destructor argument",
                         "a 32-bit value that SQLite passes to the destructor in place of the "
                         "data address, never reading it", data=True, destructor_argument=True,
                         host="const void *", admits="one_of<T, void *, const void *>",
                         zero=("allowed", "the value 0, passed to the destructor as it is")),
    "dest": ParamKind("void *", "into cell",
                      "the address of 8 writable bytes of host memory, any alignment, that "
                      "receive the value; 0 makes the entry point return 0 without calling "
                      "SQLite", admits="std::is_same_v<T, void *>",
                      zero=("answered", "by the library: it returns 0 without calling SQLite")),
    "db": _handle("sqlite3", "connection", checked="strict", result=True,
                  callback_argument="adopted", in_slot=True),
    "stmt": _handle("sqlite3_stmt", "statement", checked="strict", result=True,
                    callback_argument="adopted", in_slot=True),
    "ctx": _handle("sqlite3_context", "context", "function-call context", checked="lenient",
                   result=True, callback_argument="scoped"),
    "value": _handle("sqlite3_value", "value", checked="lenient", result=True,
                     callback_argument="scoped", in_slot=True),
    "blob": _handle("sqlite3_blob", "blob", checked="strict", result=True, in_slot=True),
    "backup": _handle("sqlite3_backup", "backup", checked="strict", result=True),
    "mutex": _handle("sqlite3_mutex", "mutex", result=True),
    "vfs": _handle("sqlite3_vfs", "vfs", "VFS", result=True),
    "snapshot": _handle("sqlite3_snapshot", "snapshot", checked="strict", result=True,
                        in_slot=True),
    "str": _handle("sqlite3_str", "string builder", "string-builder", checked="strict",
                   result=True),
    "session": _handle("sqlite3_session", "session", checked="strict", in_slot=True),
    "iter": _handle("sqlite3_changeset_iter", "changeset iterator", checked="strict",
                    callback_argument="scoped", in_slot=True),
    "changegroup": _handle("sqlite3_changegroup", "changegroup", checked="strict", in_slot=True),
    "rebaser": _handle("sqlite3_rebaser", "rebaser", checked="strict", in_slot=True),
    # FTS5's: an auxiliary function's interface and the context of its
    # call, live only while the callback that received them runs; a
    # tokenizer (its methods) and one tokenizer it created.
    "fts5api": _callback_handle("Fts5ExtensionApi", "FTS5 interface", "FTS5 extension-interface"),
    "fts5ctx": _callback_handle("Fts5Context", "FTS5 context", "FTS5 call-context"),
    "tokenizer": _handle("fts5_tokenizer_v2", "FTS5 tokenizer", "FTS5 tokenizer's methods",
                         in_slot=True),
    "fts5tok": _handle("Fts5Tokenizer", "FTS5 tokenizer instance", checked="strict",
                       in_slot=True),
    "intck": _handle("sqlite3_intck", "integrity check", "incremental integrity-check",
                     checked="strict", in_slot=True),
    "expert": _handle("sqlite3expert", "index advisor", "index-advisor", checked="strict",
                      result=True),
}

_CELL_NOTE = "the host frees it with msvcrt.dll's `free`; 0 if it could not be allocated"
_INTO_NOTE = "(written once; nothing is allocated); 0 if the address was 0"
PER_ENTRY = "?"


@dataclasses.dataclass(frozen=True)
class ResultKind:
    c_type: str  # the frame's result, as a C type
    term: str
    meaning: str
    host: str  # the type a host program receives
    admits: str  # which C types sqh.h may declare for it: a C++ condition on T
    # How SQLite's result becomes the host's: "" (unchanged), "narrow" (a
    # float), "result_cell" (a new cell), "into_cell" (the last parameter's
    # cell); sqlite_type is the C type of a cell's value.
    conversion: str = ""
    sqlite_type: str = ""
    # What the result hands the host, as a fate of the notes (`free:FUNCTION`
    # or `until:CODE`): "" for no memory, PER_ENTRY where each entry point's
    # notes say it.
    fate: str = ""

    @property
    def register(self):
        """Where a stdcall result comes back: a float in ST(0), as stdcall returns it."""
        return {"void": "none", "float": "st0"}.get(self.c_type, "eax")

    @property
    def result_cell(self):
        return self.conversion == "result_cell"

    @property
    def refused_as(self):
        """What decides the frame's answer to a refused call: the conversion or the C type."""
        return self.conversion if self.conversion in ("result_cell", "into_cell") else self.c_type


def _result_handle(param):
    return ResultKind("void *", param.term,
                      param.meaning.replace("a ", "SQLite's ", 1) + ", unchanged (0 for none)",
                      "handle", param.admits, fate=PER_ENTRY)


def _result_cell(term, holding, sqlite_type, pointer):
    return ResultKind("void *", term,
                      f"the address of a new 8-byte block holding SQLite's {holding}; " +
                      _CELL_NOTE, "void *", f"std::is_same_v<T, {pointer}>",
                      conversion="result_cell", sqlite_type=sqlite_type, fate="free:free")


def _into_cell(term, holding, sqlite_type):
    return ResultKind("void *", term,
                      f"the into cell's address, now holding SQLite's {holding} " + _INTO_NOTE,
                      "void *", "std::is_same_v<T, void *>", conversion="into_cell",
                      sqlite_type=sqlite_type, fate="until:host")


RESULT_KINDS = {
    "void": ResultKind("void", "nothing", "no result", "void", "std::is_void_v<T>"),
    "int": ResultKind("int", "int", "SQLite's 32-bit integer, unchanged", "int",
                      "one_of<T, int, unsigned>"),
    "float": ResultKind("float", "float",
                        "SQLite's double rounded to the nearest 32-bit float (ties to even)",
                        "float", "std::is_same_v<T, float>", conversion="narrow"),
    "text": ResultKind("void *", "text", "SQLite's text address, unchanged; SQLite owns the text",
                       "text", "one_of<T, const char *, const unsigned char *, char *>",
                       fate=PER_ENTRY),
    "text16": ResultKind("void *", "UTF-16 text",
                         "SQLite's address of NUL-terminated UTF-16 text, unchanged: in the "
                         "machine's byte order, or big-endian where the name ends in `be`; SQLite "
                         "owns the text", "const void *",
                         "std::is_same_v<T, const void *>", fate=PER_ENTRY),
    "newtext": ResultKind("void *", "new text",
                          "the address of NUL-terminated UTF-8 text that SQLite allocated for the "
                          "host, who releases it with `sqh_free`; 0 if there is none or it could "
                          "not be allocated", "char *", "std::is_same_v<T, char *>",
                          fate="free:sqh_free"),
    "data": ResultKind("void *", "data", "SQLite's data address, unchanged",
                       "void *", "data_pointer<T>", fate=PER_ENTRY),
    # Mostly the host's own user data handed back.
    "ptr": ResultKind("void *", "pointer", "SQLite's pointer, unchanged", "void *",
                      "data_pointer<T>", fate="until:host"),
    "cell": _result_cell("result cell", "signed 64-bit integer, low word first",
                         "sqlite3_int64", "sqh_int64 *"),
    "ucell": _result_cell("result cell (unsigned)", "unsigned 64-bit integer, low word first",
                          "sqlite3_uint64", "sqh_uint64 *"),
    "dcell": _result_cell("result cell (double)", "double", "double", "double *"),
    "into": _into_cell("into cell", "64-bit integer, low word first", "sqlite3_int64"),
    "uinto": _into_cell("into cell (unsigned)", "unsigned 64-bit integer, low word first",
                        "sqlite3_uint64"),
    "dinto": _into_cell("into cell (double)", "double", "double"),
}
RESULT_KINDS.update({k: _result_handle(v) for k, v in PARAM_KINDS.items() if v.result})

# ---- Callback arguments (src/frame/sqh.callbacks) ---------------------------------
_ANY_POINTER = "std::is_pointer_v<T>"
_INT64 = "one_of<T, sqh_int64, sqh_uint64>"
# The stack words of a callback argument's C type: one unless it is 64-bit.
WORDS_OF_C_TYPE = {"sqlite3_int64": 2, "sqlite3_uint64": 2}


@dataclasses.dataclass(frozen=True)
class CallbackArgKind:
    term: str
    meaning: str
    host: str  # the type a host's function takes
    admits: str = _ANY_POINTER  # the C types sqh.h may declare for it
    c_type: str = "void *"  # the type the checked build's trampoline takes
    # What the checked build's trampoline does with it: "scoped" (live in the
    # registry while the callback runs), "adopted" (registered if new), or "".
    registry: str = ""
    registry_kind: str = ""  # the registry kind it is entered as ("" by the event)
    # An int argument before it that it depends on: "count" (its handles) or
    # "event" (which registry kind it is).
    after_int: str = ""

    @property
    def words(self):
        return WORDS_OF_C_TYPE.get(self.c_type, 1)

    @property
    def array(self):
        return self.after_int == "count"


CALLBACK_ARG_KINDS = {
    "int": CallbackArgKind("int", "a 32-bit integer", "int", "one_of<T, int, unsigned>",
                           c_type="int"),
    "ptr": CallbackArgKind("user data", "the 32-bit value given with the registration",
                           "void *"),
    "text": CallbackArgKind("text", "the address of NUL-terminated UTF-8 text, or 0", "text"),
    "data": CallbackArgKind("data", "the address of bytes", "const void *"),
    "texts": CallbackArgKind("text array",
                             "the address of an array of text addresses (each 0 for NULL)",
                             "char **"),
    "values": CallbackArgKind("value array",
                              "the address of an array of value handles (`sqlite3_value*`)",
                              "handle *", registry="scoped", registry_kind="value",
                              after_int="count"),
    "ptrs": CallbackArgKind("user-data array", "the address of an array of user-data values",
                            "void **"),
    "int64": CallbackArgKind("int64", "a signed 64-bit integer in two 32-bit words, low word "
                             "first", "int64_t", _INT64, c_type="sqlite3_int64"),
    "uint64": CallbackArgKind("uint64", "an unsigned 64-bit integer in two 32-bit words, low "
                              "word first", "uint64_t", _INT64, c_type="sqlite3_uint64"),
    "slot": CallbackArgKind("out slot", "the address of 4 writable bytes", "slot"),
    "struct": CallbackArgKind("structure", "the address of a structure of SQLite's API",
                              "void *"),
    "function": CallbackArgKind("SQLite's function",
                                "the address of a function of SQLite's, which the host calls "
                                "through the entry point that takes it", "void *"),
}
# Contexts, values and iterators are live only during the callback; a
# connection or statement is adopted (it may be new: an extension entry
# point runs inside the open).
CALLBACK_ARG_KINDS.update({
    k: CallbackArgKind(v.term, v.meaning, "handle", registry=v.callback_argument, registry_kind=k)
    for k, v in PARAM_KINDS.items() if v.callback_argument})
# A trace event's object: what the event (the int before it) is about.
CALLBACK_ARG_KINDS["traced"] = CallbackArgKind(
    "traced handle", "the statement handle the event is about, or the connection handle for "
    "SQH_TRACE_CLOSE", "void *", registry="adopted", after_int="event")
CALLBACK_RESULTS = {"void": "nothing", "int": "int"}


def words_of(callback_type):
    """The 32-bit argument words SQLite passes a callback of the type."""
    return sum(CALLBACK_ARG_KINDS[k].words for k, _ in callback_type.params)

# ---- The checked build's registry ---------------------------------------------------


@dataclasses.dataclass(frozen=True)
class RegistryKind:
    term: str
    policy: str  # a key of CHECKED_POLICIES


# sqh-checked.dll keeps a registry of what it handed the host: every handle of
# a kind with a policy, every block SQLite allocated for the host (`data`
# ends: sqh_free's), every result cell.
REGISTRY_KINDS = {k: RegistryKind(v.term, v.checked) for k, v in PARAM_KINDS.items() if v.checked}
REGISTRY_KINDS["block"] = RegistryKind("block SQLite allocated", "lenient")
REGISTRY_KINDS["cell"] = RegistryKind("result cell", "lenient")

# ---- What an out slot holds, when SQLite stores into it -----------------------------
OUT_HOLDS = {
    "int": "a 32-bit integer",
    "int64": "a 64-bit integer, low word first",
    "scan": "what the op asks for: a 64-bit integer, a double, or a text address or int in the "
            "first 4 bytes",
    "text": "the address of UTF-8 text",
    "text16": "the address of UTF-16 text",
    "texts": "the address of an array of text addresses",
    **{k: f"a {v.term} handle" for k, v in PARAM_KINDS.items() if v.in_slot},
    "bytes": "the address of an array of bytes",
    "ptr": "a 32-bit user-data value",
    "block": "the address of a block SQLite allocated for the host (0 for none)",
}

# ---- The tables checked against the codes they name ---------------------------------
_REFUSED = ("", "null", "negative", "guardable")
_CONVERSIONS = ("", "narrow", "result_cell", "into_cell")
_CALLBACK_REGISTRY = ("", "scoped", "adopted")
_AFTER_INT = ("", "count", "event")


def _valid_fate(fate):
    how, _, what = fate.partition(":")
    return (how == "free" and what in RELEASERS) or (how == "until" and what in VALID_UNTIL)


def check_kinds(params=None, results=None, callback_args=None):
    """Every kind's codes are codes of their tables; raises KindError naming the kind."""
    params = PARAM_KINDS if params is None else params
    results = RESULT_KINDS if results is None else results
    callback_args = CALLBACK_ARG_KINDS if callback_args is None else callback_args

    def need(ok, table, kind, what):
        if not ok:
            raise KindError(f"{table} kind '{kind}': {what}")

    for k, v in params.items():
        need(v.refused in _REFUSED, "parameter", k, f"refused is one of {_REFUSED[1:]}")
        need(v.zero[0] in ZERO_CODES, "parameter", k, f"zero code '{v.zero[0]}' is no code")
        need(not v.checked or v.checked in CHECKED_POLICIES, "parameter", k,
             f"checked '{v.checked}' is no policy")
        need(not v.holds or v.holds in OUT_HOLDS, "parameter", k, f"holds '{v.holds}'")
        need(not v.fate or _valid_fate(v.fate), "parameter", k, f"fate '{v.fate}'")
        need(not v.ends_as or v.ends_as in REGISTRY_KINDS, "parameter", k,
             f"ends_as '{v.ends_as}' is no registry kind")
        need(v.callback_argument in _CALLBACK_REGISTRY, "parameter", k,
             f"callback_argument is one of {_CALLBACK_REGISTRY[1:]}")
        need(not (v.result or v.callback_argument or v.in_slot) or v.handle, "parameter", k,
             "only a handle kind is also a result, callback argument or slot content")
    for k, v in results.items():
        need(v.conversion in _CONVERSIONS, "result", k, f"conversion '{v.conversion}'")
        need(bool(v.sqlite_type) == v.conversion.endswith("_cell"), "result", k,
             "a cell, and only a cell, names its sqlite_type")
        need(v.fate in ("", PER_ENTRY) or _valid_fate(v.fate), "result", k, f"fate '{v.fate}'")
    for k, v in callback_args.items():
        need(v.registry in _CALLBACK_REGISTRY, "callback argument", k,
             f"registry is one of {_CALLBACK_REGISTRY[1:]}")
        need(v.after_int in _AFTER_INT, "callback argument", k,
             f"after_int is one of {_AFTER_INT[1:]}")
        need(not v.registry_kind or v.registry_kind in REGISTRY_KINDS, "callback argument", k,
             f"registry_kind '{v.registry_kind}' is no registry kind")
        need(not v.registry or v.registry_kind or v.after_int == "event", "callback argument",
             k, "a registered argument names its registry_kind or takes it from the event")
