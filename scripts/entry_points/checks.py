"""The checks: the kind tables against their codes, the list's files against
each other and sqlite3.h, the checked build's limits, and (the `check`
command) sqh.h, src/ and sqlite3.h's functions against the list."""

import re

from . import c_sources, ownership
from .checked_build import scoped_arguments, wrapped_callback
from .kinds import (PARAM_KINDS, PER_ENTRY, REGISTRY_KINDS, RESULT_KINDS, KindError, check_kinds,
                    words_of)
from .model import InputError
from .readers import read_scope_limit


def check_model(model):
    """Everything the list's files must agree on; the first mistake is raised."""
    check_tables()
    check_callback_references(model)
    check_facts(model)
    check_lifetimes(model)
    check_scope_limits(model)
    if model.sqlite:
        check_sqlite(model)


def check_tables():
    """The kinds' codes, and that each way a frame refuses a call has its C++
    and its words in the reference."""
    check_kinds()
    for k, v in RESULT_KINDS.items():
        for table, name in ((c_sources.REFUSED_ANSWERS, "c_sources.REFUSED_ANSWERS"),
                            (ownership.REFUSAL_TEXTS, "ownership.REFUSAL_TEXTS")):
            if v.refused_as not in table:
                raise KindError(f"result kind '{k}': {name} has no answer for "
                                f"'{v.refused_as}'")


# The most words a callback crossing's trampoline copies from SQLite's call
# to the host's function (most_crossing_words, src/frame/callback_crossing.h).
CROSSING_WORDS = 12


def check_callback_references(model):
    paths = model.paths
    for t in model.callbacks.values():
        words = words_of(t)
        if words > CROSSING_WORDS:
            raise InputError(paths.callbacks, t.line, f"callback type '{t.name}' takes {words} "
                             f"words; the crossing's trampoline copies {CROSSING_WORDS}")
    for e in model.entries:
        for p in e.params:
            if PARAM_KINDS[p.kind].typed_callback and not p.callback_type:
                raise InputError(paths.exports, e.line, f"{e.name}: callback parameter "
                                 f"'{p.name}' names no callback type; write "
                                 f"callback(TYPE):{p.name} with a TYPE of {paths.callbacks}")
            if p.callback_type and p.callback_type not in model.callbacks:
                raise InputError(paths.exports, e.line, f"{e.name}: callback type "
                                 f"'{p.callback_type}' of '{p.name}' is not described in "
                                 f"{paths.callbacks}")


def check_facts(model):
    """Each fact names a parameter of its entry point of the right kind, and
    every result and slot that may hand the host memory has its fate."""
    path = model.paths.notes
    for e in model.entries:
        own = model.facts_of(e)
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
            if slot not in kinds or not PARAM_KINDS[kinds[slot]].holds:
                raise InputError(path, number, f"{e.name} has no out slot '{slot}'")
            if holds not in ("int", "int64") and not slot_fate:
                raise InputError(path, number, f"{e.name}: '{slot}' holds {holds}: give its "
                                 "fate")
        for param, (_, number) in own.zero.items():
            if param not in kinds:
                raise InputError(path, number, f"{e.name} has no parameter '{param}'")


def check_lifetimes(model):
    """Every fate that names an entry point releasing a kept kind names one that
    marks the parameter it ends; needs-open is given where a handle is made."""
    by_name = {e.name: e for e in model.entries}
    for e in model.entries:
        made = ownership.created_handles(e, model)
        if e.needs_open and not any(f.startswith("free:") for _, _, f in made):
            raise InputError(model.paths.exports, e.line, f"{e.name}: needs-open, but it "
                             "creates no handle")
        for kind, _, fate in made:
            how, _, releaser = fate.partition(":")
            if how != "free" or releaser not in by_name:
                continue
            ender = by_name[releaser]
            ends = dict(ender.ends)
            ended = {ownership.registry_kind(p, ends) for p in ender.params if p.name in ends}
            if kind not in ended:
                raise InputError(model.paths.exports, ender.line,
                                 f"{releaser} releases the {REGISTRY_KINDS[kind].term} of "
                                 f"{e.name}: mark the parameter it ends (ends=NAME)")


def check_scope_limits(model):
    """A wrapped callback registers no more handles than checked.h's callback_scope holds."""
    header = model.paths.checked_header
    if not header:
        return
    most, line = read_scope_limit(header)
    for t in model.callbacks.values():
        scoped = scoped_arguments(t)
        if wrapped_callback(t) and scoped > most:
            raise InputError(model.paths.callbacks, t.line,
                             f"{t.name}: {scoped} arguments live in the registry while it runs, "
                             f"but callback_scope holds {most} ({header}:{line})")


def check_sqlite(model):
    """Every entry point calls a function that sqlite3.h declares and documents,
    with an option code that it defines."""
    sqlite, path = model.sqlite, model.paths.exports
    defined = {c[0] for c in sqlite.constants}
    for e in model.entries:
        declaration = sqlite.declarations.get(e.function)
        if declaration is None:
            header = "fts5.h" if "." in e.function else "sqlite3.h"
            raise InputError(path, e.line, f"{e.name}: {e.function} is not declared in {header}")
        if e.option and not declaration.endswith("[]") and e.option not in defined:
            raise InputError(path, e.line, f"{e.name}: {e.option} is not defined in sqlite3.h")
        if e.function not in sqlite.pages:
            raise InputError(path, e.line, f"{e.name}: sqlite3.h documents {e.function} in no "
                             "CAPI3REF block")


def check_sources(model, header, sources):
    """Both directions: sqh.h declares exactly the listed entry points, and every
    forward written in src/ is of an entry point listed as hand-written, in the
    file of its family."""
    listed = {e.name: e for e in model.entries}
    failures, declared = declarations(header, listed)
    for e in model.entries:
        if e.name not in declared:
            failures.append(f"{model.paths.exports}:{e.line}: {e.name} is not declared in "
                            f"{header}")
    written = set()
    for path in sources:
        failures += forwards(path, listed, written)
    for e in model.entries:
        if e.hand_written and e.name not in written:
            failures.append(f"{model.paths.exports}:{e.line}: {e.name} is listed as hand-written "
                            "but no file of src/ writes its forward")
    return failures


def declarations(header, listed):
    """sqh.h's SQH_API declarations by line, and those the list does not have."""
    failures, declared = [], {}
    with open(header, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            for name in re.findall(r"\bSQH_API\s+(sqh_[a-z0-9_]+)\s*\(", line):
                declared[name] = number
                if name not in listed:
                    failures.append(f"{header}:{number}: {name} is declared but not in the "
                                    "export list")
    return failures, declared


def forwards(path, listed, written):
    """The forwards a file of src/ writes (added to written), and what is wrong with them."""
    failures = []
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
            written.add(name)
            if name not in listed:
                failures.append(f"{path}:{number}: {name} has a forward but is not in the "
                                "export list")
            elif not listed[name].hand_written:
                failures.append(f"{path}:{number}: {name} is written by hand but not listed "
                                "as hand-written (its forward is generated)")
            elif family != listed[name].group:
                failures.append(f"{path}:{number}: {name} is of the family "
                                f"[{listed[name].group}] but the file holds [{family}]")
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
