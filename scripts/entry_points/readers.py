"""The readers of the list's files: sqh.exports, sqh.callbacks, sqh.notes,
sqh.left-out, and the checked build's limits in checked.h. Each mistake is an
InputError at its file and line."""

import re

from .codes import RELEASERS, VALID_UNTIL
from .kinds import CALLBACK_ARG_KINDS, CALLBACK_RESULTS, OUT_HOLDS, PARAM_KINDS, RESULT_KINDS
from .model import CallbackType, Entry, Facts, InputError, Model, Param

# An SQLite function's name: sqlite3_X, or the session extension's
# sqlite3session_X, sqlite3changeset_X, sqlite3changegroup_X, sqlite3rebaser_X.
FUNCTION = r"sqlite3[a-z]*_[a-z0-9_]+"
# A function called through a pointer of FTS5's interface: STRUCTURE.MEMBER,
# or STRUCTURE.MEMBER.PARAMETER for a function that a member passes its callback.
MEMBER = r"(?:Fts5ExtensionApi|fts5_tokenizer_v2|fts5_api)(?:\.x[A-Za-z0-9_]+){1,2}"
PARAM_RE = re.compile(r"^([a-z0-9]+)(\(([a-z0-9_]+)\))?(!(-?[0-9]+)?)?:([A-Za-z_][A-Za-z0-9_]*)$")
FLAGS = ("windows-only", "hand-written")
# Lifetime marks, after the parameters: ends=P (the call ends handle P),
# ends-if-ok=P (when it returns SQLITE_OK), needs-open=P[,P] (the handle the
# call creates needs those connections open until it ends), needs-open=H:P
# (once the call returns SQLITE_OK, handle H needs connection P open until H
# ends), during=P[,P] (SQLite calls callback P only while the call runs).
MARK_RE = re.compile(r"^(ends|ends-if-ok|needs-open|during)=([A-Za-z_][A-Za-z0-9_,:]*)$")
FACT_RE = re.compile(r"^(?:(result) +(\S+)|(out) +(\w+) +(\w+)(?: +(\S+))?|(zero) +(\w+) +(.+))$")
CALLBACK_RE = (r"^([a-z0-9_]+)[ \t]+([a-z]+)((?:[ \t]+[a-z0-9]+:[A-Za-z_][A-Za-z0-9_]*)*)"
               r"[ \t]*\|[ \t]*(.+)$")
# checked.h's callback_scope: how many scoped arguments one callback registers.
SCOPE_LIMIT_RE = re.compile(r"static constexpr int most = ([0-9]+);")


def read_model(paths):
    """Every input but sqlite3.h, read into one model."""
    entries, groups = read_export_list(paths.exports)
    callbacks = read_callbacks(paths.callbacks)
    notes, facts = read_notes(paths.notes, {e.name for e in entries})
    return Model(paths, entries, groups, callbacks, notes, read_left_out(paths.left_out), facts)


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
            entry = read_entry(path, number, line.split(), group)
            if any(e.name == entry.name for e in entries):
                raise InputError(path, number, f"'{entry.name}' listed twice")
            entries.append(entry)
    return entries, groups


def read_entry(path, number, fields, group):
    """One line of the list: RESULT NAME FORWARDS-TO [KIND:NAME ...] [FLAG|MARK ...]."""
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
    call = re.match(rf"^({FUNCTION}|{MEMBER})(\[([A-Z0-9_]+)\])?$", target)
    if not call:
        raise InputError(path, number, f"'{target}' is not FUNCTION, FUNCTION[OPTION] or "
                         "STRUCTURE.MEMBER")
    params = [read_param(path, number, text) for text in fields[3:]]
    if result != "int" and any(p.answer for p in params):
        raise InputError(path, number, "a null answer can only be given for an int result")
    if RESULT_KINDS[result].conversion == "into_cell" and (not params or params[-1].kind != "dest"):
        raise InputError(path, number, f"a {result} result needs a last dest parameter")
    entry = Entry(name, result, call.group(1), call.group(3) or "", params, group,
                  number, "windows-only" in flags, "hand-written" in flags)
    read_marks(path, number, entry, marks)
    return entry


def read_marks(path, number, entry, marks):
    kinds = {p.name: p.kind for p in entry.params}
    for mark, names in marks:
        if mark == "needs-open" and ":" in names:
            read_tie(path, number, entry, kinds, names)
            continue
        for name in names.split(","):
            kind = kinds.get(name)
            if kind is None:
                raise InputError(path, number, f"{mark}={name}: {entry.name} has no parameter "
                                 f"'{name}'")
            if mark == "during":
                if entry.hand_written:
                    raise InputError(path, number, f"during={name}: the forward is hand-written")
                if not PARAM_KINDS[kind].typed_callback:
                    raise InputError(path, number, f"during={name}: not a callback")
                entry.during.append(name)
                continue
            if mark == "needs-open":
                if kind != "db":
                    raise InputError(path, number, f"needs-open={name}: not a connection")
                entry.needs_open.append(name)
                continue
            if not (PARAM_KINDS[kind].checked or PARAM_KINDS[kind].ends_as):
                raise InputError(path, number, f"{mark}={name}: the registry keeps no {kind}")
            if mark == "ends-if-ok" and entry.result != "int":
                raise InputError(path, number, f"{mark}={name}: needs an int result")
            entry.ends.append((name, mark == "ends-if-ok"))


def read_tie(path, number, entry, kinds, names):
    """needs-open=H:P: an existing handle H comes to need connection P."""
    held, _, connection = names.partition(":")
    for name in (held, connection):
        if name not in kinds:
            raise InputError(path, number, f"needs-open={names}: {entry.name} has no parameter "
                             f"'{name}'")
    if kinds[connection] != "db":
        raise InputError(path, number, f"needs-open={names}: '{connection}' is not a connection")
    if not PARAM_KINDS[kinds[held]].checked:
        raise InputError(path, number, f"needs-open={names}: the registry keeps no "
                         f"{kinds[held]}")
    if entry.result != "int":
        raise InputError(path, number, f"needs-open={names}: needs an int result")
    entry.ties.append((held, connection))


def read_param(path, number, text):
    match = PARAM_RE.match(text)
    if not match:
        raise InputError(path, number, f"parameter '{text}' is not KIND[(TYPE)][!]:NAME")
    kind, callback_type, guard, answer, name = match.group(1, 3, 4, 5, 6)
    if kind not in PARAM_KINDS:
        raise InputError(path, number, f"unknown parameter kind '{kind}'")
    if callback_type and not PARAM_KINDS[kind].typed_callback:
        raise InputError(path, number, f"only a callback parameter names a type: '{text}'")
    if guard and PARAM_KINDS[kind].refused != "guardable":
        raise InputError(path, number, "only handles, texts, slots and callbacks can be "
                         f"guarded, not '{kind}'")
    callback_type = callback_type or PARAM_KINDS[kind].callback_type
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


def read_callbacks(path):
    types = {}
    for number, m in read_table(path, CALLBACK_RE, "TYPE RESULT [KIND:NAME ...] | text"):
        name, result, params, about = m.groups()
        if name in types:
            raise InputError(path, number, f"callback type '{name}' described twice")
        if result not in CALLBACK_RESULTS:
            raise InputError(path, number, f"{name}: unknown callback result '{result}'")
        pairs = [tuple(p.split(":")) for p in params.split()]
        for i, (kind, arg) in enumerate(pairs):
            if kind not in CALLBACK_ARG_KINDS:
                raise InputError(path, number, f"{name}: unknown argument kind '{kind}'")
            after = CALLBACK_ARG_KINDS[kind].after_int
            if after and not any(k == "int" for k, _ in pairs[:i]):
                raise InputError(path, number, f"{name}: the {kind} argument '{arg}' needs an "
                                 f"int argument before it, its {after}")
        types[name] = CallbackType(name, result, pairs, about, number)
    return types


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


def read_left_out(path):
    return [(m.group(1), m.group(2)) for _, m in
            read_table(path, rf"^({FUNCTION}|{MEMBER})[ \t]+(.+)$", "`sqlite3_NAME  reason`")]


def read_scope_limit(path):
    """How many scoped arguments checked.h's callback_scope holds for one callback."""
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = SCOPE_LIMIT_RE.search(line)
            if m:
                return int(m.group(1)), number
    raise InputError(path, 0, "callback_scope defines no `static constexpr int most = N;`")
