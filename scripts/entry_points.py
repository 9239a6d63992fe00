#!/usr/bin/env python3
"""Everything made from the export list, src/frame/sqh.exports.

One model of the list (with sqlite3.h, the callback types and the lifetime
notes) is read once; every output is written from it:

  entry_points.py build OUTDIR          sqh.def, sqh.map, entry_frames.inc (the
                                        frames and their forwards), forward_names.h,
                                        export_list.inc, kinds.inc, and the host
                                        side's host_signatures.h, host_entries.h
  entry_points.py reference OUT         docs/entry-points.md [and sqh-api.json]
  entry_points.py constants OUT         sqh_constants.h
  entry_points.py check                 sqh.h and src/ against the list, and
                                        sqlite3.h's functions against the list
                                        and the left-out list
  entry_points.py interface-checks      sqh-api.json read back: the programs
                                        that check it against the headers
  entry_points.py json-host JSON OUT    json_api.h, a host's declarations and
                                        ownership fields from sqh-api.json alone

A mistake in an input file is reported as FILE:LINE: what is wrong.
"""

import argparse
import dataclasses
import json
import os
import re
import subprocess
import sys
import tempfile


class InputError(Exception):
    """A mistake in an input file, reported with its place."""

    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: {message}" if line else f"{path}: {message}")


# ---- The kinds: one table ----------------------------------------------------------
# Each parameter kind: the C type that carries it across the frame (and casts
# it in a variadic call), how its value reaches SQLite, when the frame refuses
# it, its name and meaning in the reference and sqh-api.json, and how the
# reference states its adaptation.


@dataclasses.dataclass(frozen=True)
class ParamKind:
    c_type: str  # the frame's 32-bit word, as a C type
    term: str
    meaning: str
    convert: str = "{}"  # the value SQLite receives, from the word {}
    variadic_type: str = ""  # the C type given to a variadic function
    refused: str = ""  # "null" (always), "negative", or "guardable" (with `!`)
    handle: bool = False
    adaptation: str = ""  # with {p}: the parameter's name
    releases_data: bool = False  # a dtor: a refused call releases the data before it
    data: bool = False  # data a destructor may release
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


# A null handle or text that the list does not mark: SQLite checks it itself
# (the build has its API checks), as the null-argument test shows.
_SAFE_NULL = ("answered", "by SQLite itself, harmlessly (SQH_MISUSE, 0 or nothing)")
_NUMBER = ("value", "the number 0")


def _handle(c_name, term, what="", checked=""):
    return ParamKind("void *", term, f"a {what or term} handle (`{c_name}*`)",
                     variadic_type=f"{c_name} *", refused="guardable", handle=True,
                     host="handle", admits=f"handle_of<T, {c_name}>", zero=_SAFE_NULL,
                     checked=checked)


def _value_cell(term, holding, reader, adaptation):
    """A value cell: read once by frame.h's reader, refused when null."""
    return ParamKind("void *", term, f"the address of 8 bytes holding {holding}",
                     convert=f"sqh::frame::{reader}({{}})", refused="null", host="cell",
                     admits="std::is_same_v<T, const void *>", adaptation=adaptation,
                     zero=("answered", "by the library, without calling SQLite"))


PARAM_KINDS = {
    "int": ParamKind("int", "int", "a 32-bit integer", host="int",
                     admits="one_of<T, int, unsigned>", zero=_NUMBER),
    "float": ParamKind("float", "float", "a 32-bit IEEE-754 float, widened to double for SQLite",
                       convert="sqh::frame::widen({})",
                       adaptation="widens the float `{p}` exactly to double", host="float",
                       admits="std::is_same_v<T, float>", zero=("value", "the number 0.0")),
    "enc": ParamKind("int", "encoding",
                     "a 32-bit integer of which only the low 8 bits reach SQLite",
                     convert="sqh::frame::encoding_byte({})",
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
    "data": ParamKind("void *", "data", "the address of bytes that SQLite reads", data=True,
                      host="const void *"),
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
                        "or int in the first 4 bytes)", host="slot", holds="int64",
                        # one that holds what its op asks for (the scan status) is void *
                        admits="one_of<T, sqh_int64 *, sqh_uint64 *, void *>"),
    "bufslot": ParamKind("void *", "buffer slot",
                         "the address of 4 writable bytes, 4-byte aligned, in which SQLite stores "
                         "the address of a block it allocated for the host (0 for none)",
                         refused="guardable", host="slot", admits="std::is_same_v<T, void **>",
                         holds="block", fate="free:sqh_free"),
    "struct": ParamKind("void *", "structure",
                        "the address of a structure of SQLite's API, laid out with 4-byte "
                        "pointers and ints", host="const void *",
                        admits="std::is_pointer_v<T> && std::is_class_v<pointee<T>>"),
    "callback": ParamKind("void *", "callback",
                          "the address of a function that SQLite calls with the cdecl "
                          "convention (0 for none)", refused="guardable",
                          admits="std::is_pointer_v<T> && "
                          "std::is_function_v<std::remove_pointer_t<T>>",
                          zero=("allowed", "no callback: none is installed or called")),
    "ptr": ParamKind("void *", "user data",
                     "a 32-bit value that SQLite keeps and passes back unchanged, never reading "
                     "it", data=True, host="const void *",
                     admits="one_of<T, void *, const void *>",
                     zero=("allowed", "the value 0, kept and passed back as it is")),
    "dtor": ParamKind("void *", "destructor",
                      "0 (SQLite uses the bytes in place), -1 (SQLite copies them) or a cdecl "
                      "callback that SQLite calls with the data address", releases_data=True,
                      host="destructor_code", admits="std::is_same_v<T, sqh_destructor>",
                      zero=("allowed", "SQH_STATIC: SQLite uses the bytes in place")),
    "dest": ParamKind("void *", "into cell",
                      "the address of 8 writable bytes of host memory, any alignment, that "
                      "receive the value; 0 makes the entry point return 0 without calling "
                      "SQLite", admits="std::is_same_v<T, void *>",
                      zero=("answered", "by the library: it returns 0 without calling SQLite")),
    "db": _handle("sqlite3", "connection", checked="strict"),
    "stmt": _handle("sqlite3_stmt", "statement", checked="strict"),
    "ctx": _handle("sqlite3_context", "context", "function-call context", checked="lenient"),
    "value": _handle("sqlite3_value", "value", checked="lenient"),
    "blob": _handle("sqlite3_blob", "blob", checked="strict"),
    "backup": _handle("sqlite3_backup", "backup", checked="strict"),
    "mutex": _handle("sqlite3_mutex", "mutex"),
    "vfs": _handle("sqlite3_vfs", "vfs", "VFS"),
    "snapshot": _handle("sqlite3_snapshot", "snapshot", checked="strict"),
    "str": _handle("sqlite3_str", "string builder", "string-builder", checked="strict"),
    "session": _handle("sqlite3_session", "session", checked="strict"),
    "iter": _handle("sqlite3_changeset_iter", "changeset iterator", checked="strict"),
    "changegroup": _handle("sqlite3_changegroup", "changegroup", checked="strict"),
    "rebaser": _handle("sqlite3_rebaser", "rebaser", checked="strict"),
}

_CELL_NOTE = "the host frees it with msvcrt.dll's `free`; 0 if it could not be allocated"
_INTO_NOTE = "(written once; nothing is allocated); 0 if the address was 0"


@dataclasses.dataclass(frozen=True)
class ResultKind:
    c_type: str  # the frame's result, as a C type
    term: str
    meaning: str
    refusal: str  # what the frame answers for a refused call; {dest}: the into cell
    host: str  # the type a host program receives
    admits: str  # which C types sqh.h may declare for it: a C++ condition on T
    # How SQLite's result {} becomes the host's; {dest}: the into cell.
    wrap: str = "{}"
    result_cell: bool = False
    # What the result hands the host, as a fate of the notes (`free:FUNCTION`
    # or `until:CODE`): "" for no memory, PER_ENTRY where each entry point's
    # notes say it.
    fate: str = ""

    @property
    def register(self):
        """Where a stdcall result comes back: a float in ST(0), as stdcall returns it."""
        return {"void": "none", "float": "st0"}.get(self.c_type, "eax")


PER_ENTRY = "?"


def _result_handle(kind):
    param = PARAM_KINDS[kind]
    return ResultKind("void *", param.term,
                      param.meaning.replace("a ", "SQLite's ", 1) + ", unchanged (0 for none)",
                      "nullptr", "handle", param.admits, fate=PER_ENTRY)


def _zero(sqlite_type):
    """The frame's refusal value of a cell's type, as the refusal writes it."""
    return ("double", "0.0") if sqlite_type == "double" else ("long long", "0LL")


def _result_cell(term, holding, sqlite_type, pointer):
    zero_type, zero = _zero(sqlite_type)
    return ResultKind("void *", term,
                      f"the address of a new 8-byte block holding SQLite's {holding}; " +
                      _CELL_NOTE,
                      f"sqh::frame::result_cell<{zero_type}>([] {{ return {zero}; }})", "void *",
                      f"std::is_same_v<T, {pointer}>",
                      wrap=f"sqh::frame::result_cell<{sqlite_type}>([&] {{{{ return {{}}; }}}})",
                      result_cell=True, fate="free:free")


def _into_cell(term, holding, sqlite_type):
    zero_type, zero = _zero(sqlite_type)
    return ResultKind("void *", term,
                      f"the into cell's address, now holding SQLite's {holding} " + _INTO_NOTE,
                      f"sqh::frame::into_cell<{zero_type}>({{dest}}, [] {{ return {zero}; }})",
                      "void *", "std::is_same_v<T, void *>",
                      wrap=f"sqh::frame::into_cell<{sqlite_type}>({{dest}}, [&] "
                           "{{ return {}; }})", fate="until:host")


RESULT_KINDS = {
    "void": ResultKind("void", "nothing", "no result", "void()", "void", "std::is_void_v<T>"),
    "int": ResultKind("int", "int", "SQLite's 32-bit integer, unchanged", "21", "int",
                      "one_of<T, int, unsigned>"),
    "float": ResultKind("float", "float",
                        "SQLite's double rounded to the nearest 32-bit float (ties to even)",
                        "0.0f", "float", "std::is_same_v<T, float>", wrap="sqh::frame::narrow({})"),
    "text": ResultKind("void *", "text", "SQLite's text address, unchanged; SQLite owns the text",
                       "nullptr", "text", "one_of<T, const char *, const unsigned char *, char *>",
                       fate=PER_ENTRY),
    "text16": ResultKind("void *", "UTF-16 text",
                         "SQLite's address of NUL-terminated UTF-16 text, unchanged: in the "
                         "machine's byte order, or big-endian where the name ends in `be`; SQLite "
                         "owns the text", "nullptr", "const void *",
                         "std::is_same_v<T, const void *>", fate=PER_ENTRY),
    "newtext": ResultKind("void *", "new text",
                          "the address of NUL-terminated UTF-8 text that SQLite allocated for the "
                          "host, who releases it with `sqh_free`; 0 if there is none or it could "
                          "not be allocated", "nullptr", "char *", "std::is_same_v<T, char *>",
                          fate="free:sqh_free"),
    "data": ResultKind("void *", "data", "SQLite's data address, unchanged", "nullptr",
                       "void *", "data_pointer<T>", fate=PER_ENTRY),
    # Mostly the host's own user data handed back.
    "ptr": ResultKind("void *", "pointer", "SQLite's pointer, unchanged", "nullptr", "void *",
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
for _kind in ("db", "stmt", "ctx", "value", "blob", "backup", "mutex", "vfs", "snapshot", "str"):
    RESULT_KINDS[_kind] = _result_handle(_kind)

# Callback argument kinds (src/frame/sqh.callbacks): term, meaning, stack
# words, the type a host's function takes, and the C types sqh.h may declare
# for it (any pointer, unless said).
_ANY_POINTER = "std::is_pointer_v<T>"
_INT64 = "one_of<T, sqh_int64, sqh_uint64>"
CALLBACK_ARG_KINDS = {
    "int": ("int", "a 32-bit integer", 1, "int", "one_of<T, int, unsigned>"),
    "ptr": ("user data", "the 32-bit value given with the registration", 1, "void *",
            _ANY_POINTER),
    "text": ("text", "the address of NUL-terminated UTF-8 text, or 0", 1, "text", _ANY_POINTER),
    "data": ("data", "the address of bytes", 1, "const void *", _ANY_POINTER),
    "texts": ("text array", "the address of an array of text addresses (each 0 for NULL)", 1,
              "char **", _ANY_POINTER),
    "values": ("value array", "the address of an array of value handles (`sqlite3_value*`)", 1,
               "handle *", _ANY_POINTER),
    "ptrs": ("user-data array", "the address of an array of user-data values", 1, "void **",
             _ANY_POINTER),
    "int64": ("int64", "a signed 64-bit integer in two 32-bit words, low word first", 2,
              "int64_t", _INT64),
    "uint64": ("uint64", "an unsigned 64-bit integer in two 32-bit words, low word first", 2,
               "uint64_t", _INT64),
    "slot": ("out slot", "the address of 4 writable bytes", 1, "slot", _ANY_POINTER),
    "struct": ("structure", "the address of a structure of SQLite's API", 1, "void *",
               _ANY_POINTER),
}
for _kind in ("db", "stmt", "ctx", "value", "iter"):
    CALLBACK_ARG_KINDS[_kind] = (PARAM_KINDS[_kind].term, PARAM_KINDS[_kind].meaning, 1, "handle",
                                 _ANY_POINTER)
# A trace event's object: what the event (the int before it) is about.
CALLBACK_ARG_KINDS["traced"] = ("traced handle",
                                "the statement handle the event is about, or the connection "
                                "handle for SQH_TRACE_CLOSE", 1, "void *", _ANY_POINTER)
CALLBACK_RESULTS = {"void": "nothing", "int": "int"}

# ---- The checked build: its registry's kinds -------------------------------------
# sqh-checked.dll keeps a registry of what it handed the host: every handle of
# a kind with a policy, every block SQLite allocated for the host, every
# result cell. A handle parameter whose kind has a policy is checked against
# it before SQLite is called.
CHECKED_POLICIES = {
    "strict": "refused unless it is a live object of the kind",
    # Virtual-table methods receive contexts and values the library never
    # sees, so an unknown one is passed on.
    "lenient": "refused when it has ended or is a live object of another kind",
}
REGISTRY_KINDS = {k: (v.term, v.checked) for k, v in PARAM_KINDS.items() if v.checked}
REGISTRY_KINDS["block"] = ("block SQLite allocated", "lenient")  # `data` ends: sqh_free's
REGISTRY_KINDS["cell"] = ("result cell", "lenient")
# Callback arguments of a wrapped callback type: handles the callback receives.
# Contexts, values and iterators are live only during the callback; a
# connection is adopted (it may be new: an extension entry point runs inside
# the open).
SCOPED_ARGS = ("ctx", "value", "values", "iter")
ADOPTED_ARGS = ("db", "stmt", "traced")

# ---- Ownership and null arguments: the codes of sqh.notes and sqh-api.json --------
# What an entry point hands the host, as its result or in an out slot, has a
# fate: `free:FUNCTION`, the host releases it with FUNCTION (one of RELEASERS,
# or an entry point of the list); or `until:CODE`, memory the host never
# releases (SQLite's, or the host's own handed back), valid as CODE says.
RELEASERS = {
    "free": "the C run time's `free`: on Windows the export `free` of msvcrt.dll (cdecl), "
            "whatever run time the host uses",
    "sqh_free": "`sqh_free`: memory that SQLite allocated for the host",
}
VALID_UNTIL = {
    "process": "for the life of the process",
    "iterator": "until the changeset iterator moves on (`sqh_changeset_next`, "
                "`sqh_changeset_finalize`) or the conflict handler that received it returns",
    "call": "until the next call on the same connection",
    "row": "until the next `sqh_step`, `sqh_reset` or `sqh_finalize` of the statement, or "
           "until another `sqh_column_*` call converts the same column",
    "statement": "until the statement is finalized or prepared again",
    "name": "until the statement is finalized or prepared again, or the same name is asked "
            "for again",
    "value": "until the value is converted again or the callback that received it returns",
    "callback": "only during the callback in which it was obtained",
    "library": "only until the next call into the library",
    "connection": "while the connection stays open",
    "attached": "while the database stays attached to the connection",
    "registered": "while it stays registered",
    "aggregate": "until the aggregate's final call; SQLite frees it",
    "builder": "until the string builder is next changed, reset or finished",
    "filename": "as long as the filename it was read from",
    "input": "as long as the host's own text it points into",
    "host": "as long as the host keeps it: the host's own memory or value, handed back",
}
# What an out slot holds, when SQLite stores into it.
OUT_HOLDS = {
    "int": "a 32-bit integer",
    "int64": "a 64-bit integer, low word first",
    "scan": "what the op asks for: a 64-bit integer, a double, or a text address or int in the "
            "first 4 bytes",
    "text": "the address of UTF-8 text",
    "text16": "the address of UTF-16 text",
    "texts": "the address of an array of text addresses",
    "db": "a connection handle", "stmt": "a statement handle", "value": "a value handle",
    "blob": "a blob handle", "snapshot": "a snapshot handle",
    "session": "a session handle", "iter": "a changeset iterator handle",
    "changegroup": "a changegroup handle", "rebaser": "a rebaser handle",
    "bytes": "the address of an array of bytes",
    "block": "the address of a block SQLite allocated for the host (0 for none)",
}
# Where a result comes back (ResultKind.register).
REGISTERS = {"eax": "in EAX", "st0": "in the x87 register ST(0), as stdcall returns a float, "
             "not in EAX", "none": "no result"}
ZERO_CODES = {
    "value": "0 is an ordinary number",
    "allowed": "0 is allowed; `zero_means` says what it does",
    "answered": "0 is a mistake, answered without harm as `zero_means` says",
    "forbidden": "0 must not be passed",
}
# The frame's answer to a refused call, by result kind, for the reference.
_FRAME_ANSWERS = {"int": "21 (SQH_MISUSE)", "void": "nothing", "float": "0.0",
                  "cell": "a cell holding 0", "ucell": "a cell holding 0",
                  "dcell": "a cell holding 0", "into": "its into cell holding 0",
                  "uinto": "its into cell holding 0", "dinto": "its into cell holding 0"}

# ---- The model ---------------------------------------------------------------------


@dataclasses.dataclass
class Param:
    kind: str
    name: str
    guarded: bool = False
    answer: str = ""  # the frame's answer to a null guarded value, when not the kind's
    callback_type: str = ""


@dataclasses.dataclass
class Entry:
    name: str
    result: str
    function: str  # the SQLite function called
    option: str  # the option code it fixes, or ""
    params: list
    group: str
    line: int
    windows_only: bool = False
    hand_written: bool = False
    ends: list = dataclasses.field(default_factory=list)  # (parameter, only when SQLITE_OK)
    needs_open: list = dataclasses.field(default_factory=list)  # parameters

    @property
    def stack_bytes(self):
        return 4 * len(self.params)

    @property
    def target(self):
        return f"{self.function}[{self.option}]" if self.option else self.function


# An SQLite function's name: sqlite3_X, or the session extension's
# sqlite3session_X, sqlite3changeset_X, sqlite3changegroup_X, sqlite3rebaser_X.
FUNCTION = r"sqlite3[a-z]*_[a-z0-9_]+"
PARAM_RE = re.compile(r"^([a-z0-9]+)(\(([a-z0-9_]+)\))?(!(-?[0-9]+)?)?:([A-Za-z_][A-Za-z0-9_]*)$")
FLAGS = ("windows-only", "hand-written")
# Lifetime marks, after the parameters: ends=P (the call ends handle P),
# ends-if-ok=P (when it returns SQLITE_OK), needs-open=P[,P] (the handle the
# call creates needs those connections open until it ends).
MARK_RE = re.compile(r"^(ends|ends-if-ok|needs-open)=([A-Za-z_][A-Za-z0-9_,]*)$")


def read_export_list(path):
    """The entries in file order and the group titles, from the export list."""
    entries, groups, group = [], [], ""
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            heading = re.match(r"^\[(.+)\]$", line)
            if heading:
                group = heading.group(1)
                groups.append(group)
                continue
            fields = line.split()
            flags, marks = set(), []
            while len(fields) > 3 and (fields[-1] in FLAGS or MARK_RE.match(fields[-1])):
                token = fields.pop()
                if token in FLAGS:
                    flags.add(token)
                else:
                    marks.append(MARK_RE.match(token).groups())
            if len(fields) < 3:
                raise InputError(path, number, "expected RESULT NAME FORWARDS-TO [KIND:NAME ...]")
            result, name, target = fields[:3]
            if result not in RESULT_KINDS:
                raise InputError(path, number, f"unknown result kind '{result}'")
            if not re.match(r"^sqh_[a-z0-9_]+$", name):
                raise InputError(path, number, f"'{name}' is not an sqh_ name")
            if any(e.name == name for e in entries):
                raise InputError(path, number, f"'{name}' listed twice")
            call = re.match(rf"^({FUNCTION})(\[([A-Z0-9_]+)\])?$", target)
            if not call:
                raise InputError(path, number, f"'{target}' is not FUNCTION or FUNCTION[OPTION]")
            params = [read_param(path, number, text) for text in fields[3:]]
            if result != "int" and any(p.answer for p in params):
                raise InputError(path, number, "a null answer can only be given for an int result")
            if result.endswith("into") and (not params or params[-1].kind != "dest"):
                raise InputError(path, number, f"a {result} result needs a last dest parameter")
            entry = Entry(name, result, call.group(1), call.group(3) or "", params, group,
                          number, "windows-only" in flags, "hand-written" in flags)
            read_marks(path, number, entry, marks)
            entries.append(entry)
    return entries, groups


def read_marks(path, number, entry, marks):
    kinds = {p.name: p.kind for p in entry.params}
    for mark, names in marks:
        for name in names.split(","):
            kind = kinds.get(name)
            if kind is None:
                raise InputError(path, number, f"{mark}={name}: {entry.name} has no parameter "
                                 f"'{name}'")
            if mark == "needs-open":
                if kind != "db":
                    raise InputError(path, number, f"needs-open={name}: not a connection")
                entry.needs_open.append(name)
                continue
            if not PARAM_KINDS[kind].checked and kind != "data":
                raise InputError(path, number, f"{mark}={name}: the registry keeps no {kind}")
            if mark == "ends-if-ok" and entry.result != "int":
                raise InputError(path, number, f"{mark}={name}: needs an int result")
            entry.ends.append((name, mark == "ends-if-ok"))


def read_param(path, number, text):
    match = PARAM_RE.match(text)
    if not match:
        raise InputError(path, number, f"parameter '{text}' is not KIND[(TYPE)][!]:NAME")
    kind, callback_type, guard, answer, name = match.group(1, 3, 4, 5, 6)
    if kind not in PARAM_KINDS:
        raise InputError(path, number, f"unknown parameter kind '{kind}'")
    if callback_type and kind != "callback":
        raise InputError(path, number, f"only a callback parameter names a type: '{text}'")
    if guard and PARAM_KINDS[kind].refused != "guardable":
        raise InputError(path, number, "only handles, texts, slots and callbacks can be "
                         f"guarded, not '{kind}'")
    if kind == "dtor":
        callback_type = "destructor"
    return Param(kind, name, bool(guard), answer or "", callback_type or "")


def read_table(path, pattern, what):
    """(line, match) for each line of a `#`-commented file that matches pattern."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if re.match(r"^[ \t]*(#|$)", line):
                continue
            match = re.match(pattern, line)
            if not match:
                raise InputError(path, number, f"'{line}' is not {what}")
            rows.append((number, match))
    return rows


@dataclasses.dataclass
class CallbackType:
    name: str
    result: str
    params: list  # (kind, name)
    about: str

    @property
    def words(self):
        return sum(CALLBACK_ARG_KINDS[k][2] for k, _ in self.params)

    def signature(self):
        args = ", ".join(f"{n}: {CALLBACK_ARG_KINDS[k][0]}" for k, n in self.params)
        return f"{self.name}({args}) -> {CALLBACK_RESULTS[self.result]}"


def read_callbacks(path):
    types = {}
    pattern = (r"^([a-z0-9_]+)[ \t]+([a-z]+)((?:[ \t]+[a-z0-9]+:[A-Za-z_][A-Za-z0-9_]*)*)"
               r"[ \t]*\|[ \t]*(.+)$")
    for number, m in read_table(path, pattern, "TYPE RESULT [KIND:NAME ...] | text"):
        name, result, params, about = m.groups()
        if name in types:
            raise InputError(path, number, f"callback type '{name}' described twice")
        if result not in CALLBACK_RESULTS:
            raise InputError(path, number, f"{name}: unknown callback result '{result}'")
        pairs = [tuple(p.split(":")) for p in params.split()]
        for kind, _ in pairs:
            if kind not in CALLBACK_ARG_KINDS:
                raise InputError(path, number, f"{name}: unknown argument kind '{kind}'")
        types[name] = CallbackType(name, result, pairs, about)
    return types


@dataclasses.dataclass
class Facts:
    """An entry point's ownership and null-argument facts, from the notes."""
    result: str = ""  # the result's fate
    out: dict = dataclasses.field(default_factory=dict)  # slot -> (holds, fate)
    zero: dict = dataclasses.field(default_factory=dict)  # parameter -> what 0 means
    line: int = 0


FACT_RE = re.compile(r"^(?:(result) +(\S+)|(out) +(\w+) +(\w+)(?: +(\S+))?|(zero) +(\w+) +(.+))$")


def read_notes(path, names):
    """The prose rules and the facts of each entry point of the notes."""
    notes, facts = {}, {}
    for number, m in read_table(path, r"^(sqh_[a-z0-9_]+)[ \t]+(.+)$", "NAME rule"):
        name, rule = m.groups()
        if name not in names:
            raise InputError(path, number, f"{name} is not an entry point of the export list")
        if not re.match(r"^(result|out|zero)( |$)", rule):
            notes.setdefault(name, []).append(rule)
            continue
        fact = FACT_RE.match(rule)
        if not fact:
            raise InputError(path, number, f"'{rule}' is not `result FATE`, "
                             "`out SLOT HOLDS [FATE]` or `zero PARAMETER MEANING`")
        own = facts.setdefault(name, Facts(line=number))
        if fact.group(1):
            own.result = read_fate(path, number, fact.group(2), names)
        elif fact.group(3):
            if fact.group(5) not in OUT_HOLDS:
                raise InputError(path, number, f"an out slot holds one of {', '.join(OUT_HOLDS)}, "
                                 f"not '{fact.group(5)}'")
            fate = read_fate(path, number, fact.group(6), names) if fact.group(6) else ""
            own.out[fact.group(4)] = (fact.group(5), fate, number)
        else:
            own.zero[fact.group(8)] = (fact.group(9), number)
    return notes, facts


def read_fate(path, number, text, names):
    """`free:FUNCTION` or `until:CODE`, checked."""
    how, _, what = text.partition(":")
    if how == "free" and (what in RELEASERS or what in names):
        return text
    if how == "until" and what in VALID_UNTIL:
        return text
    raise InputError(path, number, f"'{text}' is not free:FUNCTION (one of {', '.join(RELEASERS)} "
                     f"or an entry point) or until:CODE (one of {', '.join(VALID_UNTIL)})")


def check_facts(model):
    """Each fact names a parameter of its entry point of the right kind, and
    every result and slot that may hand the host memory has its fate."""
    path = model.paths.notes
    for e in model.entries:
        own = model.facts.get(e.name, Facts())
        kinds = {p.name: p.kind for p in e.params}
        fate = RESULT_KINDS[e.result].fate
        if own.result and not fate:
            raise InputError(path, own.line, f"{e.name}: a {e.result} result hands the host no "
                             "memory")
        if fate == PER_ENTRY and not own.result:
            raise InputError(model.paths.exports, e.line, f"{e.name} returns {e.result}: give "
                             f"its fate in {path} (`result free:FUNCTION` or "
                             "`result until:CODE`)")
        for slot, (holds, slot_fate, number) in own.out.items():
            if kinds.get(slot) not in ("slot", "slot64", "bufslot"):
                raise InputError(path, number, f"{e.name} has no out slot '{slot}'")
            if holds not in ("int", "int64") and not slot_fate:
                raise InputError(path, number, f"{e.name}: '{slot}' holds {holds}: give its "
                                 "fate")
        for param, (_, number) in own.zero.items():
            if param not in kinds:
                raise InputError(path, number, f"{e.name} has no parameter '{param}'")


def created_handles(entry, model):
    """What a call hands the host that the registry keeps: (kind, where, fate), where
    is "result" or an out slot's name."""
    own = model.facts.get(entry.name, Facts())
    made = []
    result = RESULT_KINDS[entry.result]
    fate = own.result or (result.fate if result.fate != PER_ENTRY else "")
    if entry.result in REGISTRY_KINDS:
        made.append((entry.result, "result", fate))
    elif result.result_cell:
        made.append(("cell", "result", fate))
    elif fate == "free:sqh_free":
        made.append(("block", "result", fate))
    for p in entry.params:
        if p.kind not in ("slot", "bufslot"):
            continue
        holds, slot_fate, _ = own.out.get(p.name, (PARAM_KINDS[p.kind].holds,
                                                   PARAM_KINDS[p.kind].fate, 0))
        if holds in REGISTRY_KINDS:
            made.append((holds, p.name, slot_fate))
        elif slot_fate == "free:sqh_free":
            made.append(("block", p.name, slot_fate))
    return made


def check_lifetimes(model):
    """Every fate that names an entry point releasing a kept kind names one that
    marks the parameter it ends; needs-open is given where a handle is made."""
    by_name = {e.name: e for e in model.entries}
    for e in model.entries:
        made = created_handles(e, model)
        if e.needs_open and not any(f.startswith("free:") for _, _, f in made):
            raise InputError(model.paths.exports, e.line, f"{e.name}: needs-open, but it "
                             "creates no handle")
        for kind, _, fate in made:
            how, _, releaser = fate.partition(":")
            if how != "free" or releaser not in by_name:
                continue
            ender = by_name[releaser]
            ends = dict(ender.ends)
            ended = {registry_kind(p, ends) for p in ender.params if p.name in ends}
            if kind not in ended:
                raise InputError(model.paths.exports, ender.line,
                                 f"{releaser} releases the {REGISTRY_KINDS[kind][0]} of "
                                 f"{e.name}: mark the parameter it ends (ends=NAME)")


def read_left_out(path):
    return [(m.group(1), m.group(2)) for _, m in
            read_table(path, rf"^({FUNCTION})[ \t]+(.+)$", "`sqlite3_NAME  reason`")]


# ---- sqlite3.h ---------------------------------------------------------------------

PAGE_BASE = "https://sqlite.org/c3ref"
# sqlite3.h bundles the session extension's header, documented apart.
SESSION_PAGE_BASE = "https://sqlite.org/session"
COMMENT_RE = re.compile(r"/\*[^*]*\*+([^/*][^*]*\*+)*/")


@dataclasses.dataclass
class Sqlite:
    version: str
    version_number: int
    source_id: str
    options: list  # the compile options of the build, as -D gives them
    declarations: dict  # function -> its declaration, on one line
    functions: list  # the functions the header declares, in order
    pages: dict  # function -> SQLite's page
    constants: list  # (name, value, C literal, block title, block page)
    structures: list = dataclasses.field(default_factory=list)  # host-memory structures


def read_sqlite_header(path, compiler, options=()):
    with open(path, encoding="utf-8") as f:
        header = f.read()

    def define(name, quoted):
        m = re.search(rf"#define {name}[ \t]+" + ('"([^"]+)"' if quoted else "([0-9]+)"), header)
        if not m:
            raise InputError(path, 0, f"defines no {name}")
        return m.group(1)

    declarations, functions = {}, []
    for declaration in re.findall(r"SQLITE_API[^;]*;", header):
        plain = COMMENT_RE.sub(" ", declaration)
        m = re.search(rf"[ *]({FUNCTION})[ \t\r\n]*\(", plain)
        if m and m.group(1) not in functions:
            functions.append(m.group(1))
        plain = re.sub(r"SQLITE_(API|EXTERN|DEPRECATED|EXPERIMENTAL)", " ", plain)
        plain = re.sub(r"[ \t\r\n]+", " ", plain)
        plain = re.sub(r" ?([(),]) ?", r"\1", plain).replace(",", ", ")
        plain = re.sub(r"^ +| *;$", "", plain)
        m = re.search(rf"({FUNCTION})(\(|\[\]$)", plain)
        if m:
            declarations[m.group(1)] = plain

    # Documentation blocks: each CAPI3REF comment and the names that follow it.
    blocks, block_of, order, base = [], {}, [], PAGE_BASE
    for line in re.sub(r"[\[\];\\]", " ", header).split("\n"):
        if re.match(r"^#[ \t]*define[ \t]+__SQLITESESSION_H_", line):
            base = SESSION_PAGE_BASE
        elif re.match(r"^#[ \t]*endif.*__SQLITESESSION_H_", line):
            base = PAGE_BASE
        m = re.match(r"^\*\* CAPI3REF: *(.*[^ ]) *$", line)
        if m:
            blocks.append({"title": m.group(1), "constants": [], "keys": [], "functions": [],
                           "base": base})
            continue
        if not blocks:
            continue
        block = blocks[-1]
        m = re.match(r"^\*\* KEYWORDS: (.*)$", line)
        if m:
            for word in re.findall(r"{[^}]*}|[^ {}]+", m.group(1)):
                word = word.strip("{}")
                if word.startswith("SQLITE_"):
                    block["constants"].append(word)
                elif word.startswith("sqlite3_"):
                    block["keys"].append(word)
            continue
        m = re.match(r"^#[ \t]*define[ \t]+(SQLITE_[A-Z0-9_]+)([ \t]|$)", line)
        if m:
            if m.group(1) not in block_of:
                block_of[m.group(1)] = len(blocks) - 1
                order.append(m.group(1))
                block["constants"].append(m.group(1))
            continue
        m = re.match(rf"^SQLITE_API [^(]*[ *]({FUNCTION}) *([(]|$)", line)
        if m:
            block["keys"].append(m.group(1))
            block["functions"].append(m.group(1))

    def page_of(keys):
        first = sorted(keys)[0]
        return re.sub(r"^(SQLITE_|sqlite3_)", "", first).lower().replace(" ", "_")

    pages = {}
    for block in blocks:
        if block["constants"]:
            block["page"] = f"{block['base']}/c_{page_of(block['constants'])}.html"
        if block["keys"]:
            for function in block["functions"]:
                pages[function] = f"{block['base']}/{page_of(block['keys'])}.html"

    values = constant_values(path, compiler, options)
    constants = []
    for name in order:
        if name not in values:
            continue
        number, expression = values[name]
        if re.match(r"^0x[0-9a-fA-F]+$", expression):
            literal = expression  # flags keep the hexadecimal form sqlite3.h gives them
        elif number < 0:
            literal = f"({number})"
        elif number > 2147483647:
            literal = hex(number)  # beyond int: hexadecimal, unsigned as in sqlite3.h
        else:
            literal = str(number)
        block = blocks[block_of[name]]
        constants.append((name, number, literal, block["title"], block["page"]))
    for name in values:
        if name not in block_of:
            raise InputError(path, 0, f"{name} is defined in no documented block")
    return Sqlite(define("SQLITE_VERSION", True), int(define("SQLITE_VERSION_NUMBER", False)),
                  define("SQLITE_SOURCE_ID", True), list(options), declarations, functions, pages,
                  constants)


def constant_values(path, compiler, options=(), prefix="SQLITE_"):
    """Each integer SQLITE_ macro's value (or PREFIX's), as the C preprocessor
    expands it with the build's compile options (which make the session
    extension's visible); the options themselves are not constants of the
    header."""
    defines = [f"-D{o}" for o in options]
    macros = run([compiler, "-E", "-dM", "-x", "c"] + defines + [path])
    given = {o.split("=")[0] for o in options}
    names = [n for n in re.findall(rf"#define ({prefix}[A-Za-z0-9_]+)[ \n]", macros)
             if n not in given]
    probe = f'#include "{os.path.abspath(path)}"\n' + "".join(
        f'sqh_value "{n}" = {n} sqh_end\n' for n in names)
    with tempfile.NamedTemporaryFile("w", suffix=".c", delete=False) as f:
        f.write(probe)
    try:
        expanded = run([compiler, "-E", "-P"] + defines + [f.name])
    finally:
        os.unlink(f.name)
    values = {}
    for name, expression in re.findall(rf'sqh_value "({prefix}[A-Za-z0-9_]+)" = ([^\n]*) '
                                       'sqh_end', expanded):
        if name in ("SQLITE_STATIC", "SQLITE_TRANSIENT"):
            expression = expression.replace("(sqlite3_destructor_type)", "")
        expression = expression.strip()
        # SQLITE_VERSION_NUMBER would read as the library's own version.
        if name == "SQLITE_VERSION_NUMBER" or not re.match(r"^[-+~()<>|&^ 0-9a-fA-Fx]+$",
                                                           expression):
            continue
        values[name] = (int(eval(expression, {"__builtins__": {}})), expression)
    return values


# SQLite's query result formatter (ext/qrf/qrf.h, bundled beside sqlite3.h):
# its functions and constants join sqlite3.h's; its constants are SQH_QRF_X.
# SQLite documents the formatter in ext/qrf/README.md of its source tree, and
# its styles with the shell that uses them.
QRF_PAGE = "https://sqlite.org/cli.html"
QRF_TITLE = "Query result formatter"
# The sizes of the specification's C types on 32-bit Windows, where the host
# lays the structure out in its memory.
QRF_FIELD_BYTES = {"unsigned char": 1, "short int": 2, "unsigned int": 4, "int": 4}


def read_qrf_header(path, sqlite, compiler, options=()):
    """Adds qrf.h's functions, constants and its specification structure (as
    sqlite.structures: name, size and fields with their 32-bit offsets) to the
    model of sqlite3.h."""
    with open(path, encoding="utf-8") as f:
        header = f.read()
    plain = COMMENT_RE.sub(" ", header)
    for m in re.finditer(rf"^[a-z_ ]+[ *]({FUNCTION})\(([^;]*)\);", plain, re.M):
        declaration = re.sub(r"[ \t\r\n]+", " ", m.group(0))
        declaration = re.sub(r" ?([(),]) ?", r"\1", declaration).replace(",", ", ")
        declaration = re.sub(r" */\*.*?\*/ *| *;$", "", declaration)
        sqlite.declarations[m.group(1)] = declaration
        sqlite.functions.append(m.group(1))
        sqlite.pages[m.group(1)] = QRF_PAGE
    # Each #define group's title is the first line of the comment above it.
    titles, title = {}, QRF_TITLE
    for m in re.finditer(r"/\*+\s*\n\*\*\s*([^\n]*)|#define[ \t]+(QRF_[A-Za-z0-9_]+)", header):
        if m.group(1) is not None:
            title = f"{QRF_TITLE}: " + m.group(1).rstrip(" .:")
        else:
            titles[m.group(2)] = title
    values = constant_values(path, compiler, options, prefix="QRF_")
    for name in titles:
        if name in values:
            number, expression = values[name]
            sqlite.constants.append((name, number, str(number), titles[name], QRF_PAGE))
    m = re.search(r"struct (sqlite3_qrf_spec) \{(.*?)\};", plain, re.S)
    if not m:
        raise InputError(path, 0, "defines no struct sqlite3_qrf_spec")
    fields, offset = [], 0
    for line in m.group(2).split(";"):
        line = re.sub(r"\s+", " ", line).strip()
        if not line:
            continue
        f = re.match(r"^(.*?[^ *]) *(\**) *(?:\(\*(\w+)\)\(.*\)|(\w+))$", line)
        if not f:
            raise InputError(path, 0, f"a field of sqlite3_qrf_spec not understood: {line}")
        name = f.group(3) or f.group(4)
        ctype = f.group(1) + (" " + f.group(2) if f.group(2) else "")
        pointer = bool(f.group(2) or f.group(3))
        size = 4 if pointer else QRF_FIELD_BYTES.get(f.group(1))
        if size is None:
            raise InputError(path, 0, f"sqlite3_qrf_spec.{name}: no 32-bit size for {ctype}")
        offset = (offset + size - 1) // size * size
        fields.append({"name": name, "offset": offset, "bytes": size,
                       "type": "function pointer" if f.group(3) else ctype})
        offset += size
    sqlite.structures = [{"name": "sqh_qrf_spec", "sqlite_name": m.group(1),
                          "size": (offset + 3) // 4 * 4, "fields": fields}]


def run(command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{done.stderr}")
    return done.stdout


# ---- Generated code ----------------------------------------------------------------


def refused_call(entry):
    """What every refusal of the entry point shares: the result kind's answer and
    the release of the data through the call's destructor, as SQLite would (once;
    "" without a destructor)."""
    words = [f"a{i}" for i in range(len(entry.params))]
    default = RESULT_KINDS[entry.result].refusal.replace("{dest}", words[-1] if words else "")
    destructor = released = ""
    for word, p in zip(words, entry.params):
        if PARAM_KINDS[p.kind].releases_data:
            destructor = word
        elif not released and PARAM_KINDS[p.kind].data:
            released = word
    release = f"sqh::frame::release({destructor}, {released}), " if destructor else ""
    return default, release


def frame_refusal(entry):
    """The frame's own answers: SQH_REFUSE_IF(condition, answer) for each answer."""
    default, release = refused_call(entry)
    answers = {}  # answer -> conditions, in the order of the parameters
    for i, p in enumerate(entry.params):
        kind = PARAM_KINDS[p.kind]
        if kind.refused == "null" or p.guarded:
            answers.setdefault(p.answer or default, []).append(f"a{i} == nullptr")
        elif kind.refused == "negative":
            answers.setdefault(default, []).append(f"a{i} < 0")
    if not answers:
        return "SQH_NO_REFUSAL"
    return " ".join(f"SQH_REFUSE_IF({' || '.join(conds)}, ({release}{answer}))"
                    for answer, conds in answers.items())


def refusal_answer(entry, param):
    """What the frame answers when it refuses param: its own answer or the result
    kind's, after releasing the data through the call's destructor."""
    default, release = refused_call(entry)
    return f"({release}{param.answer or default})"


def registry_kind(param, ends):
    """The registry's kind of a parameter: its handle kind, or "block" for the
    data a call ends (sqh_free's); "" for one the registry does not check."""
    if PARAM_KINDS[param.kind].checked:
        return param.kind
    return "block" if param.name in ends else ""


def wrapped_callback(callback_type):
    """Whether the checked build wraps callbacks of this type: they receive handles."""
    return any(k in SCOPED_ARGS + ADOPTED_ARGS for k, _ in callback_type.params)


# The past participle of what an ending call does, for the checked build's
# messages: sqh_finalize -> "finalized".
ENDING_VERBS = {"finalize": "finalized", "close": "closed", "finish": "finished",
                "free": "freed", "delete": "deleted"}


def ending_verb(name):
    last = re.sub(r"_v[0-9]+$", "", name).rsplit("_", 1)[-1]
    return ENDING_VERBS.get(last, f"ended by {name}")


def checked_parts(entry, model):
    """The checked build's additions to a frame: the checks before the call
    (SQH_CHECK..., SQH_WRAP, SQH_SLOT_BEFORE) and what the call did after it
    (SQH_CREATED..., SQH_ADOPTED..., SQH_ENDED...), for the registry."""
    words = {p.name: f"a{i}" for i, p in enumerate(entry.params)}
    ended = dict(entry.ends)
    checks, effects = [], []
    for i, p in enumerate(entry.params):
        word, kept = f"a{i}", registry_kind(p, ended)
        if kept:
            check = "SQH_CHECK_END" if p.name in ended else "SQH_CHECK"
            checks.append(f'{check}({kept}, "{p.name}", {word}, {refusal_answer(entry, p)})')
        if p.kind == "callback" and wrapped_callback(model.callbacks[p.callback_type]):
            checks.append(f"SQH_WRAP({p.callback_type}, {word})")
    parents = ", ".join(words[n] for n in entry.needs_open) or "nullptr"
    for kind, where, fate in created_handles(entry, model):
        made = "CREATED" if fate.startswith("free:") else "ADOPTED"
        if where == "result":
            effects.append(f"SQH_{made}({kind}, SQH_RESULT, {parents})")
        else:
            checks.append(f"SQH_SLOT_BEFORE({words[where]})")
            effects.append(f"SQH_{made}_IN_SLOT({kind}, {words[where]}, {parents})")
    for name, if_ok in entry.ends:
        p = next(p for p in entry.params if p.name == name)
        condition = "SQH_RESULT == SQLITE_OK" if if_ok else "true"
        effects.append(f'SQH_ENDED({registry_kind(p, ended)}, {words[name]}, {condition}, '
                       f'"{ending_verb(entry.name)} ({entry.name})")')
    return " ".join(checks) or "SQH_NO_CHECKS", " ".join(effects) or "SQH_NO_EFFECTS"


def checked_callbacks(model):
    """The checked build's trampolines: one per callback type that receives
    handles. SQLite calls a thunk, which puts the host's function in EAX and
    jumps here; the handles are live in the registry while the host's function
    runs."""
    c_types = {"int": "int", "int64": "sqlite3_int64", "uint64": "sqlite3_uint64"}
    lines = ["// Generated from sqh.callbacks (scripts/entry_points.py).",
             "namespace sqh::checked::trampoline {"]
    for t in model.callbacks.values():
        if not wrapped_callback(t):
            continue
        params = [f"{c_types.get(k, 'void *')} a{i}" for i, (k, _) in enumerate(t.params)]
        args = ", ".join(f"a{i}" for i in range(len(t.params)))
        lines.append(f"SQH_TRAMPOLINE {t.result} {t.name}(void *host, {', '.join(params)}) {{")
        lines.append("  callback_scope scope;")
        for i, (k, _) in enumerate(t.params):
            if k == "values":
                count = next(j for j in range(i - 1, -1, -1) if t.params[j][0] == "int")
                lines.append(f"  scope.enter_array(kind::value, a{count}, a{i});")
            elif k in SCOPED_ARGS:
                lines.append(f"  scope.enter(kind::{k}, a{i});")
            elif k == "traced":  # a statement, or the connection its close traces
                event = next(j for j in range(i - 1, -1, -1) if t.params[j][0] == "int")
                lines.append(f"  adopted(a{event} == SQLITE_TRACE_CLOSE ? kind::db : kind::stmt, "
                             f"a{i});")
            elif k in ADOPTED_ARGS:
                lines.append(f"  adopted(kind::{k}, a{i});")
        lines.append(f"  return reinterpret_cast<{t.result}(SQH_CALLBACK *)({', '.join(c_types.get(k, 'void *') for k, _ in t.params)})>(host)({args});")
        lines.append("}")
    lines += ["}  // namespace sqh::checked::trampoline", ""]
    return "\n".join(lines)


def checked_kinds():
    lines = ["// Generated from the registry kinds of scripts/entry_points.py."]
    lines += [f'SQH_CHECKED_KIND({k}, "{term}", {policy})'
              for k, (term, policy) in REGISTRY_KINDS.items()]
    return "\n".join(lines + ["#undef SQH_CHECKED_KIND", ""])


def forward_call(entry, sqlite):
    """The call to SQLite that a generated forward makes, from the words a0, a1, ..."""
    params = entry.params[:-1] if entry.result.endswith("into") else entry.params
    args = [PARAM_KINDS[p.kind].convert.format(f"a{i}") for i, p in enumerate(params)]
    declaration = sqlite.declarations[entry.function]
    if declaration.endswith("...)"):
        # A variadic function takes each word as its kind's C type.
        args = [f"({PARAM_KINDS[p.kind].variadic_type}){a}" if PARAM_KINDS[p.kind].variadic_type
                else a for a, p in zip(args, params)]
        if entry.option:  # the option code is the last fixed parameter
            fixed = declaration[declaration.index("(") + 1:-4].count(",")
            args.insert(fixed - 1, entry.option)
        return f"{entry.function}({', '.join(args)})"
    return f"sqh::frame::pass({', '.join(['&' + entry.function] + args)})"


def frame_body(entry, sqlite):
    """The frame's statement after its refusals: SQLite's call with the kinds'
    conversions, or the call of the hand-written forward."""
    result = RESULT_KINDS[entry.result]
    words = ", ".join(f"a{i}" for i in range(len(entry.params)))
    if entry.hand_written:
        forward = ", ".join([f"&{entry.name}_forward"] + ([words] if words else []))
        return f"return sqh::frame::forward_as<{result.c_type}>({forward});"
    dest = f"a{len(entry.params) - 1}" if entry.params else ""
    value = result.wrap.format(forward_call(entry, sqlite), dest=dest)
    if entry.result == "void":
        return f"return {value};"
    return f"return sqh::frame::as<{result.c_type}>({value});"


def kinds_include():
    """The kind table for C++: each kind's name, whether it is a handle, and the C
    types sqh.h may declare for it. The includer defines the macros it uses."""
    lines = ["// Generated from the kind table of scripts/entry_points.py.",
             "#ifndef SQH_PARAM_KIND", "#define SQH_PARAM_KIND(name, handle, admits)", "#endif",
             "#ifndef SQH_RESULT_KIND", "#define SQH_RESULT_KIND(name, admits)", "#endif",
             "#ifndef SQH_CALLBACK_ARG_KIND", "#define SQH_CALLBACK_ARG_KIND(name, admits)",
             "#endif"]
    lines += [f"SQH_PARAM_KIND({k}, {str(v.handle).lower()}, ({v.admits}))"
              for k, v in PARAM_KINDS.items()]
    lines += [f"SQH_RESULT_KIND({k}, ({v.admits}))" for k, v in RESULT_KINDS.items()]
    lines += [f"SQH_CALLBACK_ARG_KIND({k}, ({v[4]}))" for k, v in CALLBACK_ARG_KINDS.items()]
    lines += ["#undef SQH_PARAM_KIND", "#undef SQH_RESULT_KIND", "#undef SQH_CALLBACK_ARG_KIND", ""]
    return "\n".join(lines)


def host_signature(entry):
    """The entry point as a host calls it: its host result and parameter types."""
    params = ", ".join(f"function_of<callback::{p.callback_type}>" if p.kind == "callback"
                       else PARAM_KINDS[p.kind].host for p in entry.params)
    return RESULT_KINDS[entry.result].host, params


def callback_host_type(callback_type):
    """A callback type as a host's cdecl function pointer type."""
    if callback_type.name == "extension_init":
        return "void (*)()"  # as SQLite takes it: the address of any function
    args = ", ".join(CALLBACK_ARG_KINDS[k][3] for k, _ in callback_type.params)
    return f"{callback_type.result} (*)({args})"


def write_build(model, outdir, windows):
    entries = [e for e in model.entries if windows or not e.windows_only]
    files = {
        "sqh.def": "LIBRARY sqh.dll\nEXPORTS\n" +
                   "".join(f"  {e.name}@{e.stack_bytes}\n" for e in entries),
        "sqh.map": "{\n  global:\n" + "".join(f"    {e.name};\n" for e in entries) +
                   "  local: *;\n};\n",
    }
    # One SQH_EXPORT_ENTRY(name, bytes, "result", "kind"...) per entry point;
    # a guarded kind carries its mark and answer: "db!", "value!5".
    files["export_list.inc"] = "".join(
        f'SQH_EXPORT_ENTRY({e.name}, {e.stack_bytes}, "{e.result}"' +
        "".join(f', "{p.kind}!{p.answer}"' if p.guarded else f', "{p.kind}"' for p in e.params) +
        ")\n" for e in entries)
    # The frame of each entry point: its refusals, then SQLite's call or the
    # hand-written forward's. forward_names.h renames each declaration of sqh.h
    # to NAME_forward, so the frame alone defines NAME.
    frames = []
    for e in entries:
        params = ", ".join(f"{PARAM_KINDS[p.kind].c_type} a{i}" for i, p in enumerate(e.params))
        checks, effects = checked_parts(e, model)
        frames.append(f"#undef {e.name}\n"
                      f"SQH_FRAMED_ENTRY({RESULT_KINDS[e.result].c_type}, {e.name}, ({params}),\n"
                      f"                 {frame_refusal(e)},\n"
                      f"                 {checks},\n"
                      f"                 {effects},\n"
                      f"                 {frame_body(e, model.sqlite)})\n")
    files["entry_frames.inc"] = "".join(frames)
    files["forward_names.h"] = "// Generated from the export list.\n#pragma once\n" + "".join(
        f"#define {e.name} {e.name}_forward\n" for e in entries)
    files["kinds.inc"] = kinds_include()
    files["checked_kinds.inc"] = checked_kinds()
    files["checked_callbacks.inc"] = checked_callbacks(model)
    files["sqh-checked.def"] = files["sqh.def"].replace("LIBRARY sqh.dll", "LIBRARY sqh-checked.dll")
    files["host_signatures.h"] = host_signatures(model, entries)
    files["host_entries.h"] = host_entries(entries)
    for name, text in files.items():
        write_if_changed(os.path.join(outdir, name), text)


# The host side's value types: what each kind is to a program that loads the
# library and calls it with 32-bit values (the tests, the benchmark, the shell).
HOST_TYPES = """\
#if defined(_WIN32) && defined(__i386__)
#define HOST_STDCALL __attribute__((stdcall))
#else
#define HOST_STDCALL
#endif

namespace host {

using handle = void *;      // connection, statement, value, ... (0 is null)
using text = const char *;  // NUL-terminated UTF-8
using cell = const void *;  // value cell: 8 bytes read by the entry point
using slot = void *;        // out slot written by SQLite

// A callback address as a host passes it: a function of callback type F (or
// a lambda that converts to one), any function taking as many arguments (a
// host's function is an address of the right arity), a raw address, or 0.
// It crosses the boundary as the one 32-bit address it holds.
template <class F>
struct function_of;
template <class R, class... A>
struct function_of<R (*)(A...)> {
  void *address = nullptr;
  constexpr function_of(std::nullptr_t = nullptr) {}
  function_of(void *raw) : address(raw) {}
  template <class Q, class... B>
    requires(sizeof...(B) == sizeof...(A))
  function_of(Q (*f)(B...)) : address(reinterpret_cast<void *>(f)) {}
  template <class L>
    requires std::is_convertible_v<L, R (*)(A...)>
  function_of(L lambda) : address(reinterpret_cast<void *>(static_cast<R (*)(A...)>(lambda))) {}
};
static_assert(sizeof(function_of<void (*)()>) == sizeof(void *));

// A destructor code as a host passes it: 0 (static), -1 (transient) or the
// address of a function that takes the data's address.
struct destructor_code {
  void *address = nullptr;
  constexpr destructor_code(std::nullptr_t = nullptr) {}
  destructor_code(void *raw) : address(raw) {}
  destructor_code(void (*f)(void *)) : address(reinterpret_cast<void *>(f)) {}
  destructor_code(int code) : address(reinterpret_cast<void *>(intptr_t{code})) {}
  destructor_code(long code) : address(reinterpret_cast<void *>(intptr_t{code})) {}
};
"""


def host_signatures(model, entries):
    """Every entry point's stdcall pointer type, as a host calls it."""
    lines = ["// Generated from the export list and its kind table (scripts/entry_points.py):",
             "// the host's view of every entry point, its stdcall pointer type with the",
             "// list's own signature, for programs that find entry points by name.",
             "#pragma once", "", "#include <cstddef>", "#include <cstdint>",
             "#include <type_traits>", "", HOST_TYPES,
             "// The callback types of the entry points (src/frame/sqh.callbacks).",
             "namespace callback {"]
    used = sorted({p.callback_type for e in entries for p in e.params if p.callback_type})
    lines += [f"using {name} = {callback_host_type(model.callbacks[name])};" for name in used]
    lines += ["}  // namespace callback", "", "namespace signature {"]
    for e in entries:
        result, params = host_signature(e)
        lines.append(f"using {e.name} = {result}(HOST_STDCALL *)({params});")
    lines += ["}  // namespace signature", "", "}  // namespace host", ""]
    return "\n".join(lines)


def host_entries(entries):
    """The tests' table: an Entry, found by name at its first call, per entry point."""
    lines = ["// Generated from the export list: every entry point under its own name,",
             "// found by name at its first call.", "#pragma once", "", '#include "host.h"', "",
             "namespace host {", ""]
    for e in entries:
        if e.windows_only:
            lines.append("#ifdef _WIN32")
        lines.append(f'inline constinit Entry<signature::{e.name}> {e.name}{{"{e.name}"}};')
        if e.windows_only:
            lines.append("#endif")
    lines += ["", "}  // namespace host", ""]
    return "\n".join(lines)


def write_if_changed(path, text):
    """Rewrites a generated file only when its text changes, so builds stay incremental."""
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


# ---- The reference and sqh-api.json ------------------------------------------------


def describe(entry, model):
    """The entry point's section of the reference, its lifetimes and its usages."""
    sqlite = model.sqlite
    if entry.function not in sqlite.declarations:
        raise InputError(model.paths.exports, entry.line,
                         f"{entry.name}: {entry.function} is not declared in sqlite3.h")
    declaration = sqlite.declarations[entry.function]
    params, adaptations = [], []
    for p in entry.params:
        kind = PARAM_KINDS[p.kind]
        term = kind.term
        if p.guarded:
            term += " (0 answered)"
            answer = f"answers {p.answer} for" if p.answer else "answers"
            adaptations.append(f"{answer} a null `{p.name}` without calling SQLite")
        params.append(f"{p.name}: {term}")
        if kind.adaptation:
            adaptations.append(kind.adaptation.format(p=p.name))
    result = RESULT_KINDS[entry.result]
    if declaration.endswith("[]"):
        calls = "no function"
        adaptations = [f"returns the address of SQLite's data symbol `{declaration}`"]
    else:
        calls = f"`{declaration}`"
        if entry.option:
            value = dict((c[0], c[1]) for c in sqlite.constants).get(entry.option)
            if value is None:
                raise InputError(model.paths.exports, entry.line,
                                 f"{entry.name}: {entry.option} is not defined in sqlite3.h")
            adaptations.insert(0, f"supplies the option code `{entry.option}` ({value}) and "
                                  "passes no argument beyond the host's")
        elif declaration.endswith("...)"):
            adaptations.insert(0, "passes exactly the host's parameters to the variadic "
                                  "function, nothing more")
        if (entry.name.endswith("_f") and entry.result != "float"
                and all(p.kind != "float" for p in entry.params)):
            adaptations.append("where SQLite would store a double in the out slot, stores the "
                               "nearest float in its first 4 bytes (any alignment), and only on "
                               "success")
        if result.result_cell:
            adaptations.append("allocates the result cell before anything else, and if that "
                               "fails returns 0 without calling SQLite")
        elif entry.result == "float":
            adaptations.append("narrows SQLite's double to a float")
    if entry.windows_only:
        adaptations.append("exists only in the Windows build (SQLite has the function only "
                           "there)")
    adaptation = "; ".join(adaptations) or "none: every parameter passes unchanged and so does " \
                                           "the result"

    callbacks, callback_names, lifetimes = [], [], []
    for p in entry.params:
        if p.callback_type:
            ctype = model.callbacks[p.callback_type]
            also = ", when a function" if p.kind == "dtor" else ""
            callbacks.append(f"`{p.name}`{also}: `{ctype.signature()}` (cdecl, "
                             f"{4 * ctype.words} bytes of arguments): {ctype.about}")
        if p.kind == "dtor":
            lifetimes.append(
                f"`{p.name}` 0 (SQH_STATIC): the bytes stay in place, unchanged, until SQLite no "
                "longer uses them (until the statement is finalized or the parameter bound "
                "again, or until the function's result is taken). -1 (SQH_TRANSIENT): SQLite "
                "copies them before returning. A function: SQLite uses the bytes in place and "
                "calls it once when done with them, also when the call fails (unless the address "
                "is 0).")
        elif p.kind == "callback":
            callback_names.append(f"`{p.name}`")
    notes = model.notes.get(entry.name, [])
    if callback_names and not any(n.startswith("Callbacks: ") for n in notes):
        listed = (", ".join(callback_names[:-1]) + " and " + callback_names[-1]
                  if len(callback_names) > 1 else callback_names[0])
        them = "them" if len(callback_names) > 1 else "it"
        lifetimes.append(f"{listed} must stay callable, and the user data valid, as long as "
                         f"SQLite may call {them}: until the registration is replaced or "
                         "removed, or its connection closes.")
    usages = []
    for note in notes:
        if note.startswith("Use: "):
            usages.append(note[len("Use: "):])
        elif note.startswith("Callbacks: "):
            lifetimes.append(note[len("Callbacks: "):])
        else:
            lifetimes.append(note)
    if entry.function not in sqlite.pages:
        raise InputError(model.paths.exports, entry.line,
                         f"{entry.name}: sqlite3.h documents {entry.function} in no CAPI3REF block")

    text = [f"### `{entry.name}`\n\n",
            f"```\n{entry.name}({', '.join(params)}) -> {result.term}\n```\n\n",
            f"- Calls: {calls}; SQLite's page: <{sqlite.pages[entry.function]}>\n",
            f"- Adaptation: {adaptation}\n",
            f"- Returns: {result.meaning}\n"]
    text += [f"- Callback {c}\n" for c in callbacks]
    text += [f"- Use: {u}\n" for u in usages]
    text += handover_lines(entry, model)
    text += [f"- Lifetime: {lt}\n" for lt in lifetimes]
    text.append(f"- Stack: removes {entry.stack_bytes} bytes; import-library symbol "
                f"`_{entry.name}@{entry.stack_bytes}`\n\n")
    return "".join(text), lifetimes, usages


def fate_fields(fate):
    """A fate as sqh-api.json gives it: who frees it, or until when it is valid."""
    how, _, what = fate.partition(":")
    return {"freed_by": what} if how == "free" else {"freed_by": "nothing", "valid_until": what}


def handover(entry, model):
    """The entry point's ownership and null-argument fields: where its result
    comes back and who frees it, and for each parameter what 0 is and what an
    out slot holds; the reference and sqh-api.json both give these."""
    own = model.facts.get(entry.name, Facts())
    kind = RESULT_KINDS[entry.result]
    returns = {"register": kind.register}
    if own.result or kind.fate:
        returns.update(fate_fields(own.result or kind.fate))
    params = []
    for p in entry.params:
        param = PARAM_KINDS[p.kind]
        code, means = param.zero
        if p.guarded or param.refused == "null":
            # The frame's own answer, for a `!` mark and for a null value cell.
            answer = p.answer or _FRAME_ANSWERS.get(entry.result, "0")
            code, means = "answered", f"by the library with {answer}, without calling SQLite"
        if p.name in own.zero:  # `allowed` unless the fact says otherwise
            fact = own.zero[p.name][0]
            word, _, rest = fact.partition(" ")
            code, means = (word, rest) if word in ("answered", "forbidden") else ("allowed", fact)
        fields = {"zero": code}
        if means:
            fields["zero_means"] = means
        if param.holds:
            holds, fate, _ = own.out.get(p.name, (param.holds, param.fate, 0))
            fields["out"] = {"holds": holds, **(fate_fields(fate) if fate else {})}
        params.append(fields)
    return returns, params


def fate_text(fields):
    """A fate as the reference states it."""
    if "freed_by" not in fields:
        return ""
    if fields["freed_by"] == "free":
        return "the host releases it with msvcrt.dll's `free` (freed by: `free`)"
    if fields["freed_by"] != "nothing":
        return f"the host releases it with `{fields['freed_by']}`"
    code = fields["valid_until"]
    return f"the host does not release it; valid {VALID_UNTIL[code]} (until: `{code}`)"




def handover_lines(entry, model):
    """The reference's lines for the fields of handover()."""
    returns, params = handover(entry, model)
    lines = []
    if returns["register"] != "none":
        lines.append("- Result: " + "; ".join(filter(None, [REGISTERS[returns["register"]],
                                                            fate_text(returns)])) + "\n")
    outs = [f"`{p.name}` receives {OUT_HOLDS[f['out']['holds']]}" +
            (f"; {fate_text(f['out'])}" if "freed_by" in f["out"] else "")
            for p, f in zip(entry.params, params) if "out" in f]
    if outs:
        lines.append(f"- Out slots: {'. '.join(outs)}\n")
    zeros = [f"`{p.name}` {f['zero']}" +
             (f", {f['zero_means']}" if f["zero"] in ("allowed", "answered") else "")
             for p, f in zip(entry.params, params)]
    if zeros:
        lines.append(f"- Zero: {'; '.join(zeros)}\n")
    return lines


def used_callback_types(model):
    used = {p.callback_type for e in model.entries for p in e.params if p.callback_type}
    return [t for name, t in model.callbacks.items() if name in used]


def callback_arg_kinds(model):
    kinds = []
    for ctype in used_callback_types(model):
        for kind, _ in ctype.params:
            if kind not in kinds:
                kinds.append(kind)
    return kinds


def kind_table(rows, column, first="Type"):
    return f"| {first} | {column} |\n|---|---|\n" + "".join(f"| {t} | {m} |\n" for t, m in rows)


def anchor(title):
    return re.sub(r"[^a-z0-9 _-]", "", title.lower()).replace(" ", "-")


# The reference up to its tables: @COUNT@ and @SQLITE_VERSION@ are filled in.
INTRODUCTION = """\
`sqh.dll` exports @COUNT@ entry points. Each is a stdcall function, exported under its plain name, that takes only 32-bit parameters and forwards to SQLite @SQLITE_VERSION@, compiled into the DLL. Each parameter takes one 32-bit stack position, so an entry point removes 4 bytes per parameter. Import libraries name an entry point with that size (`_sqh_open@8`); the DLL's export table names it without (`sqh_open`).

REAL results are those of SQLite built for x86-64, to the bit, whatever x87 and SSE state the calling thread has (precision, rounding, exception masks, flush-to-zero). SQLite's `+ - * /` run in SQLite's MXCSR (every exception masked, round to nearest) from a call's first REAL operation on, and the thread's MXCSR, with its own exception flags, is back when the call returns; everything else is integer code, and the x87 is never read or changed (a float result comes back in ST(0)). Arithmetic that overflows inside SQLite gives SQLite's answer (`SELECT 1e308*10` is Inf) instead of a trap. Callbacks that SQLite calls during an entry point run in the host's x87 state, and in its MXCSR unless SQLite has done REAL arithmetic earlier in the same call.

Texts are UTF-8 and NUL-terminated, in both directions; a host whose strings are ANSI or UTF-16 converts them, or uses the `16` entry points; UTF-16 also goes in through `sqh_bind_text64` and `sqh_result_text64`, with an encoding (`SQH_UTF16LE`, `SQH_UTF16BE`, `SQH_UTF16`). Who releases a result or what lands in an out slot, and what 0 does for each parameter, are given with each entry point (its Result, Out slots and Zero lines) in the codes of [Ownership and zero](#ownership-and-zero), the same fields as in `sqh-api.json`; what the host passes in is read during the call only unless its lifetime rules say otherwise. Result cells are the host's and are released with the `free` export of `msvcrt.dll`, whatever C run time the host itself uses (MSVC and UCRT programs have another `free`); memory SQLite allocates for the host is released with `sqh_free`.

SQLite's integer constants are listed under [Constants](#constants) with the names of `sqh_constants.h`: each `SQLITE_X` of `sqlite3.h` is `SQH_X`, with the same value.

## Mistakes the library answers itself

A script's mistake never reaches SQLite in a form that would crash the host or read past its data:

- A null handle, text, out slot or callback that SQLite would dereference or call (marked "(0 answered)" in the signatures below) is answered without calling SQLite: 21 (`SQLITE_MISUSE`) for a code; for a null value handle, what SQL NULL reads as (type 5, 0, 0.0, a null address, 0 bytes); 0 for an address; a cell holding 0 for a result or into cell; nothing where there is no result. A destructor given with the data is called once. Null handles that SQLite checks itself get SQLite's own answer.
- A null value cell is answered the same way, without calling SQLite.
- A length cell of 2^31 or more, top bit set included, gives 18 (`SQLITE_TOOBIG`) with the destructor called once, and no byte is read.
- A negative count (`count`) is refused with 21, its destructor called once.
- `sqh_sleep` sleeps any non-negative time whole (in pieces) and returns it; a negative time sleeps 0. `sqh_result_error_code` with 0 or a negative code fails the statement with 1 (`SQLITE_ERROR`). `sqh_cancel_auto_extension` works as the very first call. Choosing `sqh_config_serialized` or `sqh_config_multithread` after a single-thread start brings real mutexes back at the next start-up, unless the host installed its own.

These are SQLite's own rules, not faults, and the library keeps them: `sqh_os_end` while SQLite runs ends the platform layer under it; a page-cache or heap buffer given with `sqh_config_pagecache`/`sqh_config_heap` is used again after `sqh_shutdown` unless replaced; `sqh_aggregate_context` outside an aggregate and the other context services outside a function call are undefined; `sqh_uri_*` read only file names that SQLite handed to the host (`sqh_db_filename`, a VFS's xOpen); a backup's destination must not be used while the backup runs; `sqh_set_auxdata` with a null context returns without calling the destructor (SQLite's answer).

"""


def reference(model, for_release):
    sqlite = model.sqlite
    doc = ["# sqh entry points\n\n"]
    if not for_release:
        # The repository's copy says how it is made; the released one does not.
        doc.append("<!-- Made from src/frame/sqh.exports by scripts/entry_points.py: edit the "
                   "export list and build the update_docs target, not this file. -->\n\n")
    doc.append(INTRODUCTION.replace("@COUNT@", str(len(model.entries)))
               .replace("@SQLITE_VERSION@", sqlite.version))
    doc.append("## Host types\n\n")
    doc.append("What each type in a signature is, as the 32-bit value the host passes:\n\n")
    doc.append(kind_table([(k.term, k.meaning) for k in PARAM_KINDS.values()], "The host passes"))
    doc.append("\nWhat each result type is, as the 32-bit value the host receives:\n\n")
    doc.append(kind_table([(k.term, k.meaning) for k in RESULT_KINDS.values()],
                          "The host receives"))
    doc.append("\n## Ownership and zero\n\n")
    doc.append("Each entry point's Result line says where its result comes back and, when it "
               "hands the host memory or a handle, who releases it (`freed_by` in "
               "`sqh-api.json`) or, when the host must not, until when it stays valid "
               "(`valid_until`); its Out slots line says the same for each out slot, with what "
               "the slot receives (`out_holds`); its Zero line says for each parameter what "
               "passing 0 does (`zero`, with `zero_means`).\n\n")
    doc.append(kind_table([(f"`{k}`", v) for k, v in RELEASERS.items()] +
                          [("an entry point", "that entry point (`sqh_close`, `sqh_finalize`, "
                                              "...)")], "Released with (`freed_by`)", "Code"))
    doc.append("\n" + kind_table([(f"`{k}`", v) for k, v in VALID_UNTIL.items()],
                                  "Not released by the host; valid (`valid_until`)", "Code"))
    doc.append("\n" + kind_table([(f"`{k}`", v) for k, v in ZERO_CODES.items()],
                                  "Passing 0 (`zero`)", "Code"))
    doc.append("\n## Callback types\n\n")
    doc.append("The host's functions that SQLite calls. SQLite calls each with the cdecl "
               "convention: the arguments lie on the stack first to last, one 32-bit word each "
               "except the 64-bit integers (two words, low word first), and the caller removes "
               "them. A function returns its int result in EAX. What each argument type is:\n\n")
    doc.append(kind_table([CALLBACK_ARG_KINDS[k][:2] for k in callback_arg_kinds(model)],
                          "The host's function receives"))
    doc.append("\n| Host signature | Argument bytes | Called |\n|---|---|---|\n")
    for ctype in used_callback_types(model):
        doc.append(f"| `{ctype.signature()}` | {4 * ctype.words} | {ctype.about} |\n")
    doc.append("\n## Families\n\n")
    body = []
    for group in model.groups:
        members = [e for e in model.entries if e.group == group]
        if not members:
            continue
        doc.append(f"- [{group}](#{anchor(group)}) ({len(members)})\n")
        body.append(f"## {group}\n\n")
        body += [model.described[e.name][0] for e in members]
    doc.append(f"- [Constants](#constants) ({len(sqlite.constants)})\n")
    body.append("## Constants\n\n")
    body.append(f"Every integer constant of SQLite {sqlite.version}'s `sqlite3.h`, as "
                "`sqh_constants.h` (included by `sqh.h`) defines it: `SQLITE_X` is `SQH_X`, with "
                "the same value. `SQH_STATIC` and `SQH_TRANSIENT` are the destructor codes 0 "
                "and -1.\n")
    block = None
    for name, _, literal, title, page in sqlite.constants:
        if (title, page) != block:
            block = (title, page)
            body.append(f"\n### {title}\n\nSQLite's page: <{page}>\n\n"
                        "| Name | Value | In sqlite3.h |\n|---|---|---|\n")
        body.append(f"| `{own_name(name)}` | {literal} | `{name}` |\n")
    text = "".join(doc) + "\n" + "".join(body)
    text = text.rstrip("\n") + "\n"
    text += (f"\n## Left out\n\nThese functions of SQLite {sqlite.version}'s `sqlite3.h` have no "
             "entry point:\n\n| Function | Why |\n|---|---|\n")
    text += "".join(f"| `{f}` | {why} |\n" for f, why in model.left_out)
    return text


def own_name(sqlite_name):
    return re.sub(r"^SQLITE_", "SQH_", re.sub(r"^QRF_", "SQH_QRF_", sqlite_name))


def interface_json(model, version):
    """sqh-api.json: the interface for bindings generators, one object per line group."""
    sqlite = model.sqlite
    dumps = lambda value: json.dumps(value, ensure_ascii=False)  # noqa: E731

    def members(**pairs):
        return ", ".join(f"{dumps(k)}: {dumps(v)}" for k, v in pairs.items())

    def kinds(rows):
        items = []
        for kind, fields in rows:
            items.append(f"      {dumps(kind)}: {{{members(**fields)}}}")
        return "{\n" + ",\n".join(items) + "\n    }"

    out = ["{\n"]
    library = members(name="sqh", version=version, file="sqh.dll",
                      calling_convention="stdcall", callback_convention="cdecl")
    out.append(f'  "library": {{{library}}},\n')
    out.append(f'  "sqlite": {{{members(version=sqlite.version, source_id=sqlite.source_id)}, '
               f'"compile_options": {dumps(sqlite.options)}, '
               f'"version_number": {sqlite.version_number}}},\n')
    params = kinds((k, {"type": v.term, "meaning": v.meaning}) for k, v in PARAM_KINDS.items())
    results = kinds((k, {"type": v.term, "meaning": v.meaning}) for k, v in RESULT_KINDS.items())
    args = kinds((k, {"type": CALLBACK_ARG_KINDS[k][0], "meaning": CALLBACK_ARG_KINDS[k][1],
                      "words": CALLBACK_ARG_KINDS[k][2]}) for k in callback_arg_kinds(model))
    code_tables = {"freed_by": {**RELEASERS, "nothing": "the host does not release it; "
                                             "valid_until says how long it stays valid"},
                   "valid_until": VALID_UNTIL, "out_holds": OUT_HOLDS, "zero": ZERO_CODES,
                   "register": REGISTERS}
    codes = ",\n".join(f"    {dumps(name)}: {{{members(**table)}}}"
                       for name, table in code_tables.items())
    out.append(f'  "kinds": {{\n    "parameters": {params},\n    "results": {results},\n'
               f'    "callback_arguments": {args}\n  }},\n')
    out.append(f'  "codes": {{\n{codes}\n  }},\n')
    constants = {c[0]: c[1] for c in sqlite.constants}
    entries = []
    for e in model.entries:
        ps = []
        returns, handed = handover(e, model)
        for p, more in zip(e.params, handed):
            fields = {"kind": p.kind, "name": p.name}
            if p.callback_type:
                fields["callback_type"] = p.callback_type
            ps.append(f"{{{members(**fields, **more)}}}")
        head = members(name=e.name, family=e.group, result=e.result,
                       import_symbol=f"_{e.name}@{e.stack_bytes}", calls=e.function,
                       declaration=sqlite.declarations[e.function],
                       page=sqlite.pages[e.function])
        head += f', "returns": {{{members(**returns)}}}'
        entry = (f"    {{{head},\n"
                 f'     "stack_bytes": {e.stack_bytes}, "windows_only": {dumps(e.windows_only)},\n'
                 f'     "parameters": [{", ".join(ps)}]')
        if e.option:
            entry += (f',\n     "option": {{"name": {dumps(e.option)}, '
                      f'"value": {constants[e.option]}}}')
        _, lifetimes, usages = model.described[e.name]
        rules = ",\n       "
        entry += f',\n     "lifetimes": [{rules.join(dumps(r) for r in lifetimes)}]'
        entry += f',\n     "usage": [{rules.join(dumps(r) for r in usages)}]}}'
        entries.append(entry)
    out.append('  "entry_points": [\n' + ",\n".join(entries) + "\n  ],\n")
    types = []
    for t in used_callback_types(model):
        ps = ", ".join(f"{{{members(kind=k, name=n)}, \"words\": {CALLBACK_ARG_KINDS[k][2]}}}"
                       for k, n in t.params)
        types.append(f"    {{{members(name=t.name, result=t.result, called=t.about)},\n"
                     f'     "argument_bytes": {4 * t.words}, "parameters": [{ps}]}}')
    out.append('  "callback_types": [\n' + ",\n".join(types) + "\n  ],\n")
    cs = [f"    {{{members(name=own_name(n), sqlite_name=n, group=title, page=page)}, "
          f'"value": {value}}}' for n, value, _, title, page in sqlite.constants]
    out.append('  "constants": [\n' + ",\n".join(cs) + "\n  ]")
    # Structures the host lays out in its own memory: 32-bit offsets.
    ss = [f"    {{{members(name=t['name'], sqlite_name=t['sqlite_name'])}, "
          f'"size": {t["size"]},\n     "fields": [' +
          ",\n       ".join(f"{{{members(**f)}}}" for f in t["fields"]) + "]}"
          for t in sqlite.structures]
    if ss:
        out.append(',\n  "structures": [\n' + ",\n".join(ss) + "\n  ]")
    out.append("\n}\n")
    return "".join(out)


def constants_header(model, sqh_header):
    with open(sqh_header, encoding="utf-8") as f:
        own = set(re.findall(r"^#[ \t]*define[ \t]+(SQH_[A-Za-z0-9_]+)", f.read(), re.M))
    own.add("SQH_CONSTANTS_H")
    text = [f"/*\n * sqh's constants: SQLite {model.sqlite.version}'s integer constants, "
            "generated from its\n * sqlite3.h. Each SQLITE_X of sqlite3.h is SQH_X here, with the "
            "same value, so\n * a program may include both headers. SQH_STATIC and SQH_TRANSIENT "
            "are the\n * destructor codes 0 and -1. Included by sqh.h.\n */\n"
            "#ifndef SQH_CONSTANTS_H\n#define SQH_CONSTANTS_H\n"]
    block = None
    for name, _, literal, title, page in model.sqlite.constants:
        if own_name(name) in own:
            sys.exit(f"{name} would be {own_name(name)}, which {sqh_header} defines itself")
        if (title, page) != block:
            block = (title, page)
            text.append(f"\n/* {title}: {page} */\n")
        if name in ("SQLITE_STATIC", "SQLITE_TRANSIENT"):
            literal = f"((sqh_destructor){literal})"
        text.append(f"#define {own_name(name)} {literal}\n")
    text.append("\n#endif /* SQH_CONSTANTS_H */\n")
    return "".join(text)


# ---- Checks ------------------------------------------------------------------------


def check_sources(model, header, sources):
    """Both directions: sqh.h declares exactly the listed entry points, and every
    forward written in src/ is of an entry point listed as hand-written, in the
    file of its family."""
    failures = []
    listed = {e.name: e for e in model.entries}
    declared = {}
    with open(header, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            for name in re.findall(r"\bSQH_API\s+(sqh_[a-z0-9_]+)\s*\(", line):
                declared[name] = number
                if name not in listed:
                    failures.append(f"{header}:{number}: {name} is declared but not in the "
                                    "export list")
    for e in model.entries:
        if e.name not in declared:
            failures.append(f"{model.paths.exports}:{e.line}: {e.name} is not declared in "
                            f"{header}")
    written = {}
    for path in sources:
        family = None  # a source of forwards names its family first: // [Group]: ...
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                if number == 1:
                    heading = re.match(r"^// \[(.+)\]:", line)
                    family = heading.group(1) if heading else None
                m = re.match(r"^SQH_ENTRY\([^)]*\)\s*(sqh_[a-z0-9_]+)\s*\(", line)
                if not m:
                    continue
                name = m.group(1)
                written[name] = True
                if name not in listed:
                    failures.append(f"{path}:{number}: {name} has a forward but is not in the "
                                    "export list")
                elif not listed[name].hand_written:
                    failures.append(f"{path}:{number}: {name} is written by hand but not listed "
                                    "as hand-written (its forward is generated)")
                elif family != listed[name].group:
                    failures.append(f"{path}:{number}: {name} is of the family "
                                    f"[{listed[name].group}] but the file holds [{family}]")
    for e in model.entries:
        if e.hand_written and e.name not in written:
            failures.append(f"{model.paths.exports}:{e.line}: {e.name} is listed as hand-written "
                            "but no file of src/ writes its forward")
    return failures


def check_coverage(model):
    """Every function of sqlite3.h is called by an entry point or left out, with a reason."""
    called = {e.function for e in model.entries}
    left_out = [f for f, _ in model.left_out]
    functions = model.sqlite.functions
    failures = [f"{f} is neither called by an entry point of {model.paths.exports} nor on "
                f"{model.paths.left_out}"
                for f in functions if f not in called and f not in left_out]
    failures += [f"{f} is on {model.paths.left_out} but called by an entry point or not a "
                 "function of the header" for f in left_out if f in called or f not in functions]
    return failures


# ---- sqh-api.json read back -------------------------------------------------------


def interface_checks(json_path, work, windows, constants_header):
    """Reads sqh-api.json as a bindings generator would and writes the programs
    that check it against the headers (compiled by the interface_file test),
    and the exports it promises, one `name bytes` a line. Returns what is
    wrong in the file itself."""
    with open(json_path, encoding="utf-8") as f:
        api = json.load(f)
    failures = []
    shapes = {t["name"]: ", ".join([f'"{t["result"]}"'] + [f'"{p["kind"]}"'
                                                          for p in t["parameters"]])
              for t in api["callback_types"]}
    checks, callback_checks, exports = [], [], []
    names = {e["name"] for e in api["entry_points"]}
    for e in api["entry_points"]:
        name, size = e["name"], e["stack_bytes"]
        failures += handover_failures(e, api["codes"], names)
        if e["windows_only"] and not windows:
            continue
        exports.append(f"{name} {size}\n")
        if size != 4 * len(e["parameters"]):
            failures.append(f"{name}: {len(e['parameters'])} parameters but {size} stack bytes")
        if e["import_symbol"] != f"_{name}@{size}":
            failures.append(f"{name}: import symbol {e['import_symbol']}, expected _{name}@{size}")
        for i, p in enumerate(e["parameters"]):
            if p["kind"] not in ("callback", "dtor"):
                continue
            ctype = p.get("callback_type")
            if ctype is None:
                failures.append(f"{name}: callback parameter {p['name']} has no callback_type")
            elif ctype not in shapes:
                failures.append(f"{name}: {p['name']} is of callback type '{ctype}', which the "
                                "file does not describe")
            else:
                callback_checks.append(f"SQH_CHECK_CALLBACK({name}, {i}, {shapes[ctype]})\n")
        kinds = "".join(f', "{p["kind"]}"' for p in e["parameters"])
        checks.append(f'SQH_CHECK_ENTRY({name}, {size}, "{e["result"]}"{kinds})\n')
    with open(constants_header, encoding="utf-8") as f:
        defined = re.findall(r"^#define (SQH_[A-Za-z0-9_]+) ", f.read(), re.M)
    listed = [c["name"] for c in api["constants"]]
    failures += [f"constant {n} is in the file but not in sqh_constants.h"
                 for n in listed if n not in defined]
    failures += [f"constant {n} is in sqh_constants.h but not in the file"
                 for n in defined if n not in listed]
    asserts = []
    for c in api["constants"]:
        name, sqlite_name, value = c["name"], c["sqlite_name"], c["value"]
        if name in ("SQH_STATIC", "SQH_TRANSIENT"):  # destructor codes: compared as addresses
            asserts.append(f"static const int check_{name} = 1 / ({name} == (sqh_destructor)"
                           f"({value}) && (void *){sqlite_name} == (void *)({value}));\n")
        else:
            asserts.append(f'_Static_assert({name} == {value} && {sqlite_name} == {value}, '
                           f'"{name}");\n')
    files = {
        "interface_entries.inc": "".join(checks + callback_checks),
        "header_check.cpp": '#include "sqh.h"\n#include "kind_check.h"\n'
                            '#include "interface_entries.inc"\n',
        "exports.txt": "".join(exports),
    }
    # sqlite3.h as the library's build sees it: some constants (the session
    # extension's) are defined only under the options that compile their code.
    options = "".join(f"#define {o.partition('=')[0]} {o.partition('=')[2] or 1}\n"
                      for o in api.get("sqlite", {}).get("compile_options", []))
    # The query result formatter's constants are qrf.h's; on 32-bit Windows
    # its specification's offsets are the file's, in sqh.h and in qrf.h.
    more = '#include "qrf.h"\n' if any(c["sqlite_name"].startswith("QRF_")
                                       for c in api["constants"]) else ""
    if windows:
        for t in api.get("structures", []):
            more += "#include <stddef.h>\n"
            asserts.append(f'_Static_assert(sizeof({t["name"]}) == {t["size"]} && '
                           f'sizeof({t["sqlite_name"]}) == {t["size"]}, "{t["name"]}");\n')
            asserts += [f'_Static_assert(offsetof({t["name"]}, {f["name"]}) == {f["offset"]} && '
                        f'offsetof({t["sqlite_name"]}, {f["name"]}) == {f["offset"]} && '
                        f'sizeof((({t["name"]} *)0)->{f["name"]}) == {f["bytes"]}, '
                        f'"{t["name"]}.{f["name"]}");\n' for f in t["fields"]]
    for first, second in (("sqh.h", "sqlite3.h"), ("sqlite3.h", "sqh.h")):
        files[f"constants_{first.replace('.', '_')}.c"] = (
            options + f'#include "{first}"\n#include "{second}"\n' + more +
            "".join(asserts) + "int main(void) { return 0; }\n")
    for name, text in files.items():
        write_if_changed(os.path.join(work, name), text)
    return failures


def handover_failures(entry, codes, names):
    """What a generator could not tell from an entry point's ownership and zero
    fields: where its result comes back, who frees what it hands over, what 0
    does for each parameter."""
    failures, name = [], entry["name"]
    returns = entry.get("returns", {})
    register = {"void": "none", "float": "st0"}.get(entry["result"], "eax")
    if returns.get("register") != register:
        failures.append(f"{name}: a {entry['result']} result comes back in {register}, "
                        f"not {returns.get('register')}")

    def fate(fields, what, needed):
        freed_by = fields.get("freed_by")
        if freed_by is None:
            if needed:
                failures.append(f"{name}: {what} does not say who frees it")
        elif freed_by not in codes["freed_by"] and freed_by not in names:
            failures.append(f"{name}: {what} is freed by {freed_by}, which is no entry point "
                            "or code")
        elif freed_by == "nothing" and fields.get("valid_until") not in codes["valid_until"]:
            failures.append(f"{name}: {what} is SQLite's but does not say until when it is "
                            "valid")

    fate(returns, "the result", entry["result"] not in ("void", "int", "float"))
    for p in entry["parameters"]:
        if p.get("zero") not in codes["zero"]:
            failures.append(f"{name}: {p['name']} does not say what 0 is")
        elif p["zero"] in ("allowed", "answered") and not p.get("zero_means"):
            failures.append(f"{name}: {p['name']} does not say what 0 does")
        if p["kind"] in ("slot", "slot64"):
            out = p.get("out", {})
            if out.get("holds") not in codes["out_holds"]:
                failures.append(f"{name}: out slot {p['name']} does not say what it holds")
            else:
                fate(out, f"out slot {p['name']}", out["holds"] not in ("int", "int64"))
    return failures


# ---- A host made from sqh-api.json alone --------------------------------------------

# The C type a host gives a kind's 32-bit word, by the type the file names for it.
_JSON_WORD_TYPES = {"int": "int", "encoding": "int", "count": "int", "float": "float",
                    "nothing": "void", "text": "const char *", "UTF-16 text": "const void *"}


def json_host(json_path):
    """json_api.h: the declarations and the ownership and zero fields of every
    entry point, as a host generator makes them from sqh-api.json and nothing
    else, for the test host that frees and passes 0 by those fields."""
    with open(json_path, encoding="utf-8") as f:
        api = json.load(f)
    kinds = api["kinds"]

    def c_type(table, kind):
        return _JSON_WORD_TYPES.get(kinds[table][kind]["type"], "void *")

    def text(value):
        return json.dumps(value) if value else "nullptr"

    lines = ["// Generated from sqh-api.json alone (scripts/entry_points.py json-host): every",
             "// entry point's stdcall type, and the fields a host frees by and passes 0 by.",
             "#pragma once", "", "#include <cstdint>", "#include <vector>", "",
             "#if defined(_WIN32) && defined(__i386__)",
             "#define JSON_API_STDCALL __attribute__((stdcall))", "#else",
             "#define JSON_API_STDCALL", "#endif", "", "namespace json_api {", "",
             "struct Parameter {", "  const char *name, *kind, *zero, *holds, *freed_by;", "};",
             "struct EntryPoint {",
             "  const char *name, *result, *register_name, *freed_by;",
             "  std::vector<Parameter> parameters;", "};", "",
             "namespace type {"]
    usable = api["entry_points"]
    for e in usable:
        params = ", ".join(c_type("parameters", p["kind"]) for p in e["parameters"])
        lines += guarded(e, f"using {e['name']} = {c_type('results', e['result'])} "
                            f"(JSON_API_STDCALL *)({params});")
    lines += ["}  // namespace type", "", "struct Api {"]
    for e in usable:
        lines += guarded(e, f"  type::{e['name']} {e['name']} = nullptr;")
    lines += ["};", "", "// Fills every pointer with the address `find` gives for its name.",
              "template <class Find>", "void load(Api &api, Find find) {"]
    for e in usable:
        lines += guarded(e, f"  api.{e['name']} = reinterpret_cast<type::{e['name']}>"
                            f'(find("{e["name"]}"));')
    lines += ["}", "", "inline const std::vector<EntryPoint> entry_points = {"]
    for e in usable:
        r = e["returns"]
        ps = ", ".join(
            "{" + ", ".join(text(v) for v in (p["name"], p["kind"], p["zero"],
                                              p.get("out", {}).get("holds"),
                                              p.get("out", {}).get("freed_by"))) + "}"
            for p in e["parameters"])
        lines += guarded(e, f"    {{{text(e['name'])}, {text(e['result'])}, "
                            f"{text(r['register'])}, {text(r.get('freed_by'))}, {{{ps}}}}},")
    lines += ["};", "", "}  // namespace json_api", ""]
    return "\n".join(lines)


def guarded(entry, line):
    """A line of a windows-only entry point compiles on Windows alone."""
    return ["#ifdef _WIN32", line, "#endif"] if entry["windows_only"] else [line]


# ---- The command -------------------------------------------------------------------


@dataclasses.dataclass
class Paths:
    exports: str
    callbacks: str
    notes: str
    left_out: str
    sqlite_header: str
    qrf_header: str = ""


@dataclasses.dataclass
class Model:
    paths: Paths
    entries: list
    groups: list
    callbacks: dict
    notes: dict
    left_out: list
    sqlite: Sqlite = None
    described: dict = None
    facts: dict = None


def load(paths, compiler=None, options=()):
    entries, groups = read_export_list(paths.exports)
    callbacks = read_callbacks(paths.callbacks)
    for e in entries:
        for p in e.params:
            if p.kind == "callback" and not p.callback_type:
                raise InputError(paths.exports, e.line, f"{e.name}: callback parameter "
                                 f"'{p.name}' names no callback type; write "
                                 f"callback(TYPE):{p.name} with a TYPE of {paths.callbacks}")
            if p.callback_type and p.callback_type not in callbacks:
                raise InputError(paths.exports, e.line, f"{e.name}: callback type "
                                 f"'{p.callback_type}' of '{p.name}' is not described in "
                                 f"{paths.callbacks}")
    notes, facts = read_notes(paths.notes, {e.name for e in entries})
    model = Model(paths, entries, groups, callbacks, notes, read_left_out(paths.left_out),
                  facts=facts)
    check_facts(model)
    check_lifetimes(model)
    if compiler:
        model.sqlite = read_sqlite_header(paths.sqlite_header, compiler, options)
        if paths.qrf_header:
            read_qrf_header(paths.qrf_header, model.sqlite, compiler, options)
        model.described = {e.name: describe(e, model) for e in entries}
    return model


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    # Every command but interface-checks reads the list's directory and sqlite3.h.
    parser.add_argument("--frame-dir",
                        help="directory of sqh.exports, sqh.callbacks, sqh.notes, sqh.left-out")
    parser.add_argument("--sqlite-header")
    parser.add_argument("--qrf-header", default="",
                        help="SQLite's ext/qrf/qrf.h, whose functions join sqlite3.h's")
    parser.add_argument("--compiler", help="a C compiler, for SQLite's constants")
    parser.add_argument("--sqlite-option", action="append", default=[], dest="sqlite_options",
                        help="a compile option of SQLite's build, NAME or NAME=VALUE")
    commands = parser.add_subparsers(dest="command", required=True)
    build = commands.add_parser("build", help="the generated sources")
    build.add_argument("outdir")
    build.add_argument("--windows", action="store_true", help="keep the windows-only entries")
    ref = commands.add_parser("reference", help="the reference, and sqh-api.json")
    ref.add_argument("output")
    ref.add_argument("--json")
    ref.add_argument("--version", default="")
    ref.add_argument("--for-release", action="store_true")
    ref.add_argument("--committed", help="fail unless this file holds the same reference")
    constants = commands.add_parser("constants", help="sqh_constants.h")
    constants.add_argument("output")
    constants.add_argument("--sqh-header", required=True)
    check = commands.add_parser("check", help="sqh.h, src/ and sqlite3.h against the list")
    check.add_argument("--sqh-header", required=True)
    check.add_argument("sources", nargs="*")
    read_back = commands.add_parser("interface-checks",
                                    help="sqh-api.json read back: the programs that check it")
    read_back.add_argument("json")
    read_back.add_argument("work")
    read_back.add_argument("--windows", action="store_true")
    read_back.add_argument("--constants-header", required=True)
    host = commands.add_parser("json-host", help="json_api.h, from sqh-api.json alone")
    host.add_argument("json")
    host.add_argument("output")
    args = parser.parse_args(argv)

    if args.command == "json-host":
        write_if_changed(args.output, json_host(args.json))
        return
    if args.command == "interface-checks":
        failures = interface_checks(args.json, args.work, args.windows, args.constants_header)
        if failures:
            sys.exit(f"{args.json}:\n  " + "\n  ".join(failures))
        return
    if not (args.frame_dir and args.sqlite_header and args.compiler):
        parser.error("--frame-dir, --sqlite-header and --compiler are required")

    frame = args.frame_dir
    paths = Paths(*(os.path.join(frame, f) for f in
                    ("sqh.exports", "sqh.callbacks", "sqh.notes", "sqh.left-out")),
                  args.sqlite_header, args.qrf_header)
    try:
        model = load(paths, args.compiler, args.sqlite_options)
    except InputError as error:
        sys.exit(str(error))
    if args.command == "build":
        write_build(model, args.outdir, args.windows)
    elif args.command == "reference":
        text = reference(model, args.for_release)
        write_if_changed(args.output, text)
        if args.json:
            write_if_changed(args.json, interface_json(model, args.version))
        if args.committed:
            committed = open(args.committed, encoding="utf-8").read() \
                if os.path.exists(args.committed) else ""
            if committed != text:
                sys.exit(f"{args.committed} is not what the export list makes (see "
                         f"{args.output}); rewrite it with the update_docs target")
            print(f"The entry-point reference matches the export list ({len(model.entries)} "
                  "entry points)")
    elif args.command == "constants":
        write_if_changed(args.output, constants_header(model, args.sqh_header))
    elif args.command == "check":
        failures = check_sources(model, args.sqh_header, args.sources) + check_coverage(model)
        if failures:
            sys.exit("\n".join(failures))
        print(f"{len(model.entries)} entry points: sqh.h, src/ and sqlite3.h agree with the "
              "export list")


if __name__ == "__main__":
    main()
