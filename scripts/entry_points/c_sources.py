"""The library's generated C and C++: sqh.def, sqh.map, the frames
(entry_frames.inc), forward_names.h, export_list.inc, kinds.inc and
sqh_constants.h."""

import re
import string
import sys

from .kinds import CALLBACK_ARG_KINDS, PARAM_KINDS, RESULT_KINDS, words_of

# The frame of one entry point: its refusals, the checked build's checks and
# effects, then SQLite's call or the hand-written forward's.
FRAME = string.Template("""\
#undef $name
SQH_FRAMED_ENTRY($result, $name, ($params),
                 $refusal,
                 $checks,
                 $effects,
                 $body)
""")
# The frame's answer to a refused call, by ResultKind.refused_as; the
# reference's words for the same answers are ownership.REFUSAL_TEXTS.
REFUSED_ANSWERS = {
    "int": string.Template("21"),
    "void": string.Template("void()"),
    "float": string.Template("0.0f"),
    "void *": string.Template("nullptr"),
    "result_cell": string.Template("sqh::frame::result_cell<$zero_type>([] { return $zero; })"),
    "into_cell": string.Template("sqh::frame::into_cell<$zero_type>($dest, [] { return $zero; })"),
}
# How SQLite's result becomes the host's, by ResultKind.conversion.
CONVERSIONS = {
    "": string.Template("$value"),
    "narrow": string.Template("sqh::frame::narrow($value)"),
    "result_cell": string.Template("sqh::frame::result_cell<$type>([&] { return $value; })"),
    "into_cell": string.Template("sqh::frame::into_cell<$type>($dest, [&] { return $value; })"),
}


def cell_zero(sqlite_type):
    """The type and value of a refused cell's 0, as the refusal writes them."""
    return ("double", "0.0") if sqlite_type == "double" else ("long long", "0LL")


def refused_call(entry):
    """What every refusal of the entry point shares: the result kind's answer and
    the release of the data through the call's destructor, as SQLite would (once;
    "" without a destructor)."""
    words = entry.words
    result = RESULT_KINDS[entry.result]
    zero_type, zero = cell_zero(result.sqlite_type)
    default = REFUSED_ANSWERS[result.refused_as].substitute(
        zero_type=zero_type, zero=zero, dest=words[-1] if words else "")
    destructor = released = ""
    for word, p in zip(words, entry.params):
        if PARAM_KINDS[p.kind].releases_data:
            destructor = word
        elif not released and PARAM_KINDS[p.kind].data:
            released = word
    # SQLite gives the destructor its own argument, where there is one, not the data.
    released = next((w for w, p in zip(words, entry.params)
                     if PARAM_KINDS[p.kind].destructor_argument), released)
    release = f"sqh::frame::release({destructor}, {released}), " if destructor else ""
    return default, release


def frame_refusal(entry):
    """The frame's own answers: SQH_REFUSE_IF(condition, answer) for each answer."""
    default, release = refused_call(entry)
    answers = {}  # answer -> conditions, in the order of the parameters
    for word, p in zip(entry.words, entry.params):
        kind = PARAM_KINDS[p.kind]
        if kind.refused == "null" or p.guarded:
            answers.setdefault(p.answer or default, []).append(f"{word} == nullptr")
        elif kind.refused == "negative":
            answers.setdefault(default, []).append(f"{word} < 0")
    if not answers:
        return "SQH_NO_REFUSAL"
    return " ".join(f"SQH_REFUSE_IF({' || '.join(conds)}, ({release}{answer}))"
                    for answer, conds in answers.items())


def refusal_answer(entry, param):
    """What the frame answers when it refuses param: its own answer or the result
    kind's, after releasing the data through the call's destructor."""
    default, release = refused_call(entry)
    return f"({release}{param.answer or default})"


def forward_call(entry, sqlite):
    """The call to SQLite that a generated forward makes, from the words a0, a1, ..."""
    into = RESULT_KINDS[entry.result].conversion == "into_cell"
    params = entry.params[:-1] if into else entry.params
    args = [converted(p, word, p.name in entry.during) for word, p in zip(entry.words, params)]
    if entry.function in sqlite.callees:
        # A function pointer of FTS5's: the first word is what holds it.
        callee = sqlite.callees[entry.function].format(args[0])
        return f"sqh::frame::pass({', '.join([callee] + args[1:])})"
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


def converted(param, word, during=False):
    """The value SQLite receives for a parameter, from its frame word; a callback
    called only during the call (during=P) gets a thunk lent for the call."""
    converter = PARAM_KINDS[param.kind].converter
    if converter == "crossing":  # a thunk that copies the callback type's words
        words = f"<sqh::frame::callback_words::{param.callback_type}>"
        if during:
            return f"sqh::frame::crossing_during{words}({word}).code()"
        converter += words
    return f"sqh::frame::{converter}({word})" if converter else word


def frame_body(entry, sqlite):
    """The frame's statement after its refusals: SQLite's call with the kinds'
    conversions, or the call of the hand-written forward."""
    result = RESULT_KINDS[entry.result]
    words = ", ".join(entry.words)
    if entry.hand_written:
        forward = ", ".join([f"&{entry.name}_forward"] + ([words] if words else []))
        return f"return sqh::frame::forward_as<{result.c_type}>({forward});"
    dest = entry.words[-1] if entry.params else ""
    value = CONVERSIONS[result.conversion].substitute(
        value=forward_call(entry, sqlite), type=result.sqlite_type, dest=dest)
    if entry.result == "void":
        return f"return {value};"
    return f"return sqh::frame::as<{result.c_type}>({value});"


def entry_frames(entries, model, checked_parts):
    """entry_frames.inc: one SQH_FRAMED_ENTRY per entry point. forward_names.h
    renames each declaration of sqh.h to NAME_forward, so the frame alone
    defines NAME."""
    frames = []
    for e in entries:
        params = ", ".join(f"{PARAM_KINDS[p.kind].c_type} {word}"
                           for word, p in zip(e.words, e.params))
        checks, effects = checked_parts(e, model)
        frames.append(FRAME.substitute(name=e.name, result=RESULT_KINDS[e.result].c_type,
                                       params=params, refusal=frame_refusal(e), checks=checks,
                                       effects=effects, body=frame_body(e, model.sqlite)))
    return "".join(frames)


def module_definition(entries, library="sqh.dll"):
    return f"LIBRARY {library}\nEXPORTS\n" + "".join(f"  {e.name}@{e.stack_bytes}\n"
                                                     for e in entries)


def version_script(entries):
    return "{\n  global:\n" + "".join(f"    {e.name};\n" for e in entries) + "  local: *;\n};\n"


def export_list(entries):
    """One SQH_EXPORT_ENTRY(name, bytes, "result", "kind"...) per entry point; a
    guarded kind carries its mark and answer: "db!", "value!5"."""
    return "".join(
        f'SQH_EXPORT_ENTRY({e.name}, {e.stack_bytes}, "{e.result}"' +
        "".join(f', "{p.kind}!{p.answer}"' if p.guarded else f', "{p.kind}"' for p in e.params) +
        ")\n" for e in entries)


def forward_names(entries):
    return "// Generated from the export list.\n#pragma once\n" + "".join(
        f"#define {e.name} {e.name}_forward\n" for e in entries)


def kinds_include(model):
    """The kind table for C++: each kind's name, whether it is a handle, and the C
    types sqh.h may declare for it; and each callback type's argument words. The
    includer defines the macros it uses."""
    lines = ["// Generated from the kind table of scripts/entry_points and sqh.callbacks.",
             "#ifndef SQH_PARAM_KIND", "#define SQH_PARAM_KIND(name, handle, admits)", "#endif",
             "#ifndef SQH_RESULT_KIND", "#define SQH_RESULT_KIND(name, admits)", "#endif",
             "#ifndef SQH_CALLBACK_ARG_KIND", "#define SQH_CALLBACK_ARG_KIND(name, admits)",
             "#endif", "#ifndef SQH_CALLBACK_TYPE", "#define SQH_CALLBACK_TYPE(name, words)",
             "#endif"]
    lines += [f"SQH_PARAM_KIND({k}, {str(v.handle).lower()}, ({v.admits}))"
              for k, v in PARAM_KINDS.items()]
    lines += [f"SQH_RESULT_KIND({k}, ({v.admits}))" for k, v in RESULT_KINDS.items()]
    lines += [f"SQH_CALLBACK_ARG_KIND({k}, ({v.admits}))" for k, v in CALLBACK_ARG_KINDS.items()]
    lines += [f"SQH_CALLBACK_TYPE({t.name}, {words_of(t)})" for t in model.callbacks.values()]
    lines += ["#undef SQH_PARAM_KIND", "#undef SQH_RESULT_KIND", "#undef SQH_CALLBACK_ARG_KIND",
              "#undef SQH_CALLBACK_TYPE", ""]
    return "\n".join(lines)


def own_name(sqlite_name):
    """sqh's name of a constant: SQLITE_X is SQH_X, the formatter's QRF_X SQH_QRF_X,
    FTS5's FTS5_X SQH_FTS5_X."""
    return re.sub(r"^(SQLITE_|(QRF_|FTS5_))", r"SQH_\2", sqlite_name)


CONSTANTS_HEAD = """\
/*
 * sqh's constants: SQLite $version's integer constants, generated from its
 * sqlite3.h. Each SQLITE_X of sqlite3.h is SQH_X here, with the same value, so
 * a program may include both headers; each QRF_X of qrf.h, SQLite's query
 * result formatter, is SQH_QRF_X. SQH_STATIC and SQH_TRANSIENT are the
 * destructor codes 0 and -1. Included by sqh.h.
 */
#ifndef SQH_CONSTANTS_H
#define SQH_CONSTANTS_H
"""


def constants_header(model, sqh_header):
    with open(sqh_header, encoding="utf-8") as f:
        own = set(re.findall(r"^#[ \t]*define[ \t]+(SQH_[A-Za-z0-9_]+)", f.read(), re.M))
    own.add("SQH_CONSTANTS_H")
    text = [string.Template(CONSTANTS_HEAD).substitute(version=model.sqlite.version)]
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
