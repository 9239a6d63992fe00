"""The checked build's part of the frames (checks before the call, effects
after it), its trampolines (checked_callbacks.inc) and its registry's kinds
(checked_kinds.inc)."""

import re

from .c_sources import refusal_answer
from .kinds import CALLBACK_ARG_KINDS, REGISTRY_KINDS
from .ownership import created_handles, registry_kind

# The past participle of what an ending call does, for the checked build's
# messages: sqh_finalize -> "finalized".
ENDING_VERBS = {"finalize": "finalized", "close": "closed", "finish": "finished",
                "free": "freed", "delete": "deleted"}


def ending_verb(name):
    last = re.sub(r"_v[0-9]+$", "", name).rsplit("_", 1)[-1]
    return ENDING_VERBS.get(last, f"ended by {name}")


def wrapped_callback(callback_type):
    """Whether the checked build wraps callbacks of this type: they receive handles."""
    return any(CALLBACK_ARG_KINDS[k].registry for k, _ in callback_type.params)


def scoped_arguments(callback_type):
    """How many entries of callback_scope (checked.h) a callback of the type uses."""
    return sum(CALLBACK_ARG_KINDS[k].registry == "scoped" for k, _ in callback_type.params)


def checked_parts(entry, model):
    """The checked build's additions to a frame: the checks before the call
    (SQH_CHECK..., SQH_WRAP, SQH_SLOT_BEFORE) and what the call did after it
    (SQH_CREATED..., SQH_ADOPTED..., SQH_ENDED...), for the registry."""
    words = dict(zip((p.name for p in entry.params), entry.words))
    ended = dict(entry.ends)
    checks, effects = [], []
    for word, p in zip(entry.words, entry.params):
        kept = registry_kind(p, ended)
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
    by_name = {p.name: p for p in entry.params}
    for held, connection in entry.ties:
        effects.append(f"SQH_TIED({registry_kind(by_name[held], ended)}, {words[held]}, "
                       f"{words[connection]}, SQH_RESULT == SQLITE_OK)")
    for name, if_ok in entry.ends:
        condition = "SQH_RESULT == SQLITE_OK" if if_ok else "true"
        effects.append(f'SQH_ENDED({registry_kind(by_name[name], ended)}, {words[name]}, '
                       f'{condition}, "{ending_verb(entry.name)} ({entry.name})")')
    return " ".join(checks) or "SQH_NO_CHECKS", " ".join(effects) or "SQH_NO_EFFECTS"


def registration(params, i):
    """The trampoline's line that registers argument i, or None."""
    kind = CALLBACK_ARG_KINDS[params[i][0]]
    # The int an argument depends on is the last one before it (sqh.callbacks
    # is read only when there is one).
    before = max((j for j in range(i) if params[j][0] == "int"), default=None)
    if kind.registry == "scoped" and kind.array:
        return f"  scope.enter_array(kind::{kind.registry_kind}, a{before}, a{i});"
    if kind.registry == "scoped":
        return f"  scope.enter(kind::{kind.registry_kind}, a{i});"
    if kind.registry == "adopted" and kind.after_int == "event":
        # A statement, or the connection its close traces.
        return f"  adopted(a{before} == SQLITE_TRACE_CLOSE ? kind::db : kind::stmt, a{i});"
    if kind.registry == "adopted":
        return f"  adopted(kind::{kind.registry_kind}, a{i});"
    return None


def trampoline(callback_type):
    """One callback type's trampoline: SQLite calls a thunk, which puts the host's
    function in EAX and jumps here; the handles are live while the host's
    function runs, in the host's floating-point state (in_host)."""
    t = callback_type
    types = [CALLBACK_ARG_KINDS[k].c_type for k, _ in t.params]
    params = ", ".join(f"{c_type} a{i}" for i, c_type in enumerate(types))
    args = ", ".join(f"a{i}" for i in range(len(t.params)))
    lines = [f"SQH_TRAMPOLINE {t.result} {t.name}(void *host, {params}) {{",
             "  callback_scope scope;"]
    lines += filter(None, (registration(t.params, i) for i in range(len(t.params))))
    if scoped_arguments(t):
        lines.append("  scope.open();")
    lines.append("  const in_host crossing;")
    lines.append(f"  return reinterpret_cast<{t.result}(SQH_CALLBACK *)({', '.join(types)})>"
                 f"(host)({args});")
    lines.append("}")
    return lines


def checked_callbacks(model):
    """checked_callbacks.inc: a trampoline per callback type that receives handles."""
    lines = ["// Generated from sqh.callbacks (scripts/entry_points).",
             "namespace sqh::checked::trampoline {"]
    for t in model.callbacks.values():
        if wrapped_callback(t):
            lines += trampoline(t)
    lines += ["}  // namespace sqh::checked::trampoline", ""]
    return "\n".join(lines)


def checked_kinds():
    """checked_kinds.inc: each registry kind, its term and policy, and whether
    callbacks receive it for their duration (the thread's table of received
    handles answers for it first)."""
    received = {v.registry_kind for v in CALLBACK_ARG_KINDS.values() if v.registry == "scoped"}
    lines = ["// Generated from the registry kinds of scripts/entry_points."]
    lines += [f'SQH_CHECKED_KIND({k}, "{v.term}", {v.policy}, {int(k in received)})'
              for k, v in REGISTRY_KINDS.items()]
    return "\n".join(lines + ["#undef SQH_CHECKED_KIND", ""])
