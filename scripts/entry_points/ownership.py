"""Who owns what a call hands over, and what 0 is for each parameter: the facts
the checks, the checked build, the reference and sqh-api.json share."""

from .kinds import PARAM_KINDS, PER_ENTRY, REGISTRY_KINDS, RESULT_KINDS

# The frame's answer to a refused call, as the reference states it, by what
# decides it (ResultKind.refused_as); the C++ of the same answers is
# c_sources.REFUSED_ANSWERS.
REFUSAL_TEXTS = {"int": "21 (SQH_MISUSE)", "void": "nothing", "float": "0.0", "void *": "0",
                 "result_cell": "a cell holding 0", "into_cell": "its into cell holding 0"}


def registry_kind(param, ends):
    """The registry's kind of a parameter: its handle kind, or the kind a call
    ends through it (a block, for data); "" for one the registry does not check."""
    kind = PARAM_KINDS[param.kind]
    if kind.checked:
        return param.kind
    return kind.ends_as if param.name in ends else ""


def created_handles(entry, model):
    """What a call hands the host that the registry keeps: (kind, where, fate), where
    is "result" or an out slot's name."""
    own = model.facts_of(entry)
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
        kind = PARAM_KINDS[p.kind]
        if not kind.holds:
            continue
        holds, slot_fate, _ = own.out.get(p.name, (kind.holds, kind.fate, 0))
        if holds in REGISTRY_KINDS:
            made.append((holds, p.name, slot_fate))
        elif slot_fate == "free:sqh_free":
            made.append(("block", p.name, slot_fate))
    return made


def fate_fields(fate):
    """A fate as sqh-api.json gives it: who frees it, or until when it is valid."""
    how, _, what = fate.partition(":")
    return {"freed_by": what} if how == "free" else {"freed_by": "nothing", "valid_until": what}


def handover(entry, model):
    """The entry point's ownership and null-argument fields: where its result
    comes back and who frees it, and for each parameter what 0 is and what an
    out slot holds; the reference and sqh-api.json both give these."""
    own = model.facts_of(entry)
    kind = RESULT_KINDS[entry.result]
    returns = {"register": kind.register}
    if own.result or kind.fate:
        returns.update(fate_fields(own.result or kind.fate))
    return returns, [param_fields(entry, p, own) for p in entry.params]


def param_fields(entry, p, own):
    """What 0 is for one parameter, and what it receives if it is an out slot."""
    param = PARAM_KINDS[p.kind]
    code, means = param.zero
    if p.guarded or param.refused == "null":
        # The frame's own answer, for a `!` mark and for a null value cell.
        answer = p.answer or REFUSAL_TEXTS[RESULT_KINDS[entry.result].refused_as]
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
    return fields
