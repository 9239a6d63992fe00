"""docs/entry-points.md: the reference, in prose, of every entry point, the kinds,
the codes, the callback types, the constants and what is left out. The rules
(lifetimes and usage) of an entry point are shared with sqh-api.json."""

import os
import re
import string

from .c_sources import own_name
from .codes import REGISTERS, RELEASERS, VALID_UNTIL, ZERO_CODES
from .kinds import (CALLBACK_ARG_KINDS, CALLBACK_RESULTS, OUT_HOLDS, PARAM_KINDS, RESULT_KINDS,
                    words_of)
from .ownership import handover

# The reference up to its tables: @COUNT@ and @SQLITE_VERSION@ are filled in.
INTRODUCTION = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "reference-introduction.md")
ENTRY_HEAD = string.Template("""\
### `$name`

```
$name($params) -> $result
```

- Calls: $calls; SQLite's page: <$page>
- Adaptation: $adaptation
- Returns: $returns
""")
ENTRY_STACK = string.Template("- Stack: removes $bytes bytes; import-library symbol "
                              "`_$name@$bytes`\n\n")
DESTRUCTOR_LIFETIME = (
    "`{p}` 0 (SQH_STATIC): the bytes stay in place, unchanged, until SQLite no longer uses "
    "them (until the statement is finalized or the parameter bound again, or until the "
    "function's result is taken). -1 (SQH_TRANSIENT): SQLite copies them before returning. A "
    "function: SQLite uses the bytes in place and calls it once when done with them, also when "
    "the call fails (unless the address is 0).")
CALLBACK_LIFETIME = ("{listed} must stay callable, and the user data valid, as long as SQLite "
                     "may call {them}: until the registration is replaced or removed, or its "
                     "connection closes.")
OWNERSHIP_INTRODUCTION = (
    "Each entry point's Result line says where its result comes back and, when it hands the "
    "host memory or a handle, who releases it (`freed_by` in `sqh-api.json`) or, when the host "
    "must not, until when it stays valid (`valid_until`); its Out slots line says the same for "
    "each out slot, with what the slot receives (`out_holds`); its Zero line says for each "
    "parameter what passing 0 does (`zero`, with `zero_means`).\n\n")
CALLBACK_INTRODUCTION = (
    "The host's functions that SQLite calls. SQLite calls each with the cdecl convention: the "
    "arguments lie on the stack first to last, one 32-bit word each except the 64-bit integers "
    "(two words, low word first), and the caller removes them. A function returns its int "
    "result in EAX. What each argument type is:\n\n")
CONSTANTS_INTRODUCTION = (
    "Every integer constant of SQLite {version}'s `sqlite3.h`, as `sqh_constants.h` (included "
    "by `sqh.h`) defines it: `SQLITE_X` is `SQH_X`, with the same value. `SQH_STATIC` and "
    "`SQH_TRANSIENT` are the destructor codes 0 and -1.\n")


def callback_signature(callback_type):
    args = ", ".join(f"{n}: {CALLBACK_ARG_KINDS[k].term}" for k, n in callback_type.params)
    return f"{callback_type.name}({args}) -> {CALLBACK_RESULTS[callback_type.result]}"


def adaptations(entry, model):
    """What the frame does besides passing the words on, in the reference's words."""
    declaration = model.sqlite.declarations[entry.function]
    said = []
    for p in entry.params:
        kind = PARAM_KINDS[p.kind]
        if p.guarded:
            answer = f"answers {p.answer} for" if p.answer else "answers"
            said.append(f"{answer} a null `{p.name}` without calling SQLite")
        if kind.adaptation:
            said.append(kind.adaptation.format(p=p.name))
    result = RESULT_KINDS[entry.result]
    if declaration.endswith("[]"):
        said = [f"returns the address of SQLite's data symbol `{declaration}`"]
    else:
        if entry.option:
            value = dict((c[0], c[1]) for c in model.sqlite.constants)[entry.option]
            said.insert(0, f"supplies the option code `{entry.option}` ({value}) and passes no "
                           "argument beyond the host's")
        elif declaration.endswith("...)"):
            said.insert(0, "passes exactly the host's parameters to the variadic function, "
                           "nothing more")
        if (entry.name.endswith("_f") and entry.result != "float"
                and all(p.kind != "float" for p in entry.params)):
            said.append("where SQLite would store a double in the out slot, stores the nearest "
                        "float in its first 4 bytes (any alignment), and only on success")
        if result.result_cell:
            said.append("allocates the result cell before anything else, and if that fails "
                        "returns 0 without calling SQLite")
        elif entry.result == "float":
            said.append("narrows SQLite's double to a float")
    if entry.windows_only:
        said.append("exists only in the Windows build (SQLite has the function only there)")
    return "; ".join(said) or "none: every parameter passes unchanged and so does the result"


def rules(entry, model):
    """The entry point's lifetime rules and usage notes: from its destructor and
    callback parameters and from the prose of the notes."""
    lifetimes, callback_names = [], []
    for p in entry.params:
        if p.kind == "dtor":
            lifetimes.append(DESTRUCTOR_LIFETIME.format(p=p.name))
        elif p.kind == "callback":
            callback_names.append(f"`{p.name}`")
    notes = model.notes.get(entry.name, [])
    if callback_names and not any(n.startswith("Callbacks: ") for n in notes):
        listed = (", ".join(callback_names[:-1]) + " and " + callback_names[-1]
                  if len(callback_names) > 1 else callback_names[0])
        them = "them" if len(callback_names) > 1 else "it"
        lifetimes.append(CALLBACK_LIFETIME.format(listed=listed, them=them))
    usages = []
    for note in notes:
        if note.startswith("Use: "):
            usages.append(note[len("Use: "):])
        elif note.startswith("Callbacks: "):
            lifetimes.append(note[len("Callbacks: "):])
        else:
            lifetimes.append(note)
    return lifetimes, usages


def entry_section(entry, model):
    """The entry point's section of the reference."""
    declaration = model.sqlite.declarations[entry.function]
    params = [f"{p.name}: {PARAM_KINDS[p.kind].term}" + (" (0 answered)" if p.guarded else "")
              for p in entry.params]
    text = [ENTRY_HEAD.substitute(
        name=entry.name, params=", ".join(params), result=RESULT_KINDS[entry.result].term,
        calls="no function" if declaration.endswith("[]") else f"`{declaration}`",
        page=model.sqlite.pages[entry.function], adaptation=adaptations(entry, model),
        returns=RESULT_KINDS[entry.result].meaning)]
    for p in entry.params:
        if p.callback_type:
            ctype = model.callbacks[p.callback_type]
            also = ", when a function" if p.kind == "dtor" else ""
            text.append(f"- Callback `{p.name}`{also}: `{callback_signature(ctype)}` (cdecl, "
                        f"{4 * words_of(ctype)} bytes of arguments): {ctype.about}\n")
    lifetimes, usages = rules(entry, model)
    text += [f"- Use: {u}\n" for u in usages]
    text += handover_lines(entry, model)
    text += [f"- Lifetime: {lt}\n" for lt in lifetimes]
    text.append(ENTRY_STACK.substitute(name=entry.name, bytes=entry.stack_bytes))
    return "".join(text)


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


def callback_arg_kinds(model):
    """The callback argument kinds that the used callback types take, in order of use."""
    kinds = []
    for ctype in model.used_callback_types():
        for kind, _ in ctype.params:
            if kind not in kinds:
                kinds.append(kind)
    return kinds


def kind_table(rows, column, first="Type"):
    return f"| {first} | {column} |\n|---|---|\n" + "".join(f"| {t} | {m} |\n" for t, m in rows)


def anchor(title):
    return re.sub(r"[^a-z0-9 _-]", "", title.lower()).replace(" ", "-")


def reference(model, for_release):
    doc = ["# sqh entry points\n\n"]
    if not for_release:
        # The repository's copy says how it is made; the released one does not.
        doc.append("<!-- Made from src/frame/sqh.exports by scripts/entry_points: edit the "
                   "export list and build the update_docs target, not this file. -->\n\n")
    with open(INTRODUCTION, encoding="utf-8") as f:
        doc.append(f.read().replace("@COUNT@", str(len(model.entries)))
                   .replace("@SQLITE_VERSION@", model.sqlite.version))
    doc += kinds_sections(model)
    body = []
    doc.append("\n## Families\n\n")
    for group in model.groups:
        members = [e for e in model.entries if e.group == group]
        if not members:
            continue
        doc.append(f"- [{group}](#{anchor(group)}) ({len(members)})\n")
        body.append(f"## {group}\n\n")
        body += [entry_section(e, model) for e in members]
    doc.append(f"- [Constants](#constants) ({len(model.sqlite.constants)})\n")
    body += constants_section(model)
    text = "".join(doc) + "\n" + "".join(body)
    text = text.rstrip("\n") + "\n"
    text += (f"\n## Left out\n\nThese functions of SQLite {model.sqlite.version}'s `sqlite3.h` "
             "have no entry point:\n\n| Function | Why |\n|---|---|\n")
    text += "".join(f"| `{f}` | {why} |\n" for f, why in model.left_out)
    return text


def kinds_sections(model):
    """The host types, the ownership and zero codes, and the callback types."""
    doc = ["## Host types\n\n",
           "What each type in a signature is, as the 32-bit value the host passes:\n\n",
           kind_table([(k.term, k.meaning) for k in PARAM_KINDS.values()], "The host passes"),
           "\nWhat each result type is, as the 32-bit value the host receives:\n\n",
           kind_table([(k.term, k.meaning) for k in RESULT_KINDS.values()], "The host receives"),
           "\n## Ownership and zero\n\n", OWNERSHIP_INTRODUCTION,
           kind_table([(f"`{k}`", v) for k, v in RELEASERS.items()] +
                      [("an entry point", "that entry point (`sqh_close`, `sqh_finalize`, ...)")],
                      "Released with (`freed_by`)", "Code"),
           "\n" + kind_table([(f"`{k}`", v) for k, v in VALID_UNTIL.items()],
                             "Not released by the host; valid (`valid_until`)", "Code"),
           "\n" + kind_table([(f"`{k}`", v) for k, v in ZERO_CODES.items()],
                             "Passing 0 (`zero`)", "Code"),
           "\n## Callback types\n\n", CALLBACK_INTRODUCTION,
           kind_table([(CALLBACK_ARG_KINDS[k].term, CALLBACK_ARG_KINDS[k].meaning)
                       for k in callback_arg_kinds(model)], "The host's function receives"),
           "\n| Host signature | Argument bytes | Called |\n|---|---|---|\n"]
    for ctype in model.used_callback_types():
        doc.append(f"| `{callback_signature(ctype)}` | {4 * words_of(ctype)} | {ctype.about} |\n")
    return doc


def constants_section(model):
    body = ["## Constants\n\n", CONSTANTS_INTRODUCTION.format(version=model.sqlite.version)]
    block = None
    for name, _, literal, title, page in model.sqlite.constants:
        if (title, page) != block:
            block = (title, page)
            body.append(f"\n### {title}\n\nSQLite's page: <{page}>\n\n"
                        "| Name | Value | In sqlite3.h |\n|---|---|---|\n")
        body.append(f"| `{own_name(name)}` | {literal} | `{name}` |\n")
    return body
