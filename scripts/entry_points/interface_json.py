"""sqh-api.json: the interface for bindings generators, built as data and laid
out by one function, `layout`, from a description of where its lines break."""

import dataclasses
import json

from .c_sources import own_name
from .codes import REGISTERS, RELEASERS, VALID_UNTIL, ZERO_CODES
from .kinds import CALLBACK_ARG_KINDS, OUT_HOLDS, PARAM_KINDS, RESULT_KINDS, words_of
from .ownership import handover
from .reference import callback_arg_kinds, rules


@dataclasses.dataclass(frozen=True)
class Expanded:
    """An object or array with one member a line, each laid out by `member`, or
    by its key's shape in `members`."""
    member: object = None
    members: dict = None

    def render(self, value, indent):
        pad = " " * (indent + 2)
        if isinstance(value, dict):
            lines = [f"{pad}{dumps(k)}: {layout(v, self.shape_of(k), indent + 2)}"
                     for k, v in value.items()]
            return "{\n" + ",\n".join(lines) + "\n" + " " * indent + "}"
        lines = [pad + layout(v, self.member, indent + 2) for v in value]
        return "[\n" + ",\n".join(lines) + "\n" + " " * indent + "]"

    def shape_of(self, key):
        return self.member if self.members is None else self.members[key]


@dataclasses.dataclass(frozen=True)
class Rows:
    """An object on a few lines: each group of keys on one line (a group whose
    keys are all absent is left out), the continuation lines one space in; each
    member in `hanging` is a list with its items after the first on lines of
    their own."""
    groups: tuple
    hanging: tuple = ()

    def render(self, value, indent):
        def member(key):
            if key in self.hanging:
                items = (",\n" + " " * (indent + 3)).join(dumps(v) for v in value[key])
                return f"{dumps(key)}: [{items}]"
            return f"{dumps(key)}: {dumps(value[key])}"

        rows = [", ".join(member(k) for k in group if k in value) for group in self.groups]
        return "{" + (",\n" + " " * (indent + 1)).join(r for r in rows if r) + "}"


def dumps(value):
    return json.dumps(value, ensure_ascii=False)


def layout(value, shape=None, indent=0):
    """The JSON text of value: on one line without a shape, else as the shape says."""
    return dumps(value) if shape is None else shape.render(value, indent)


ENTRY_ROWS = Rows((("name", "family", "result", "import_symbol", "calls", "declaration", "page",
                    "returns"), ("stack_bytes", "windows_only"), ("parameters",), ("option",),
                   ("lifetimes",), ("usage",)), hanging=("lifetimes", "usage"))
CALLBACK_ROWS = Rows((("name", "result", "called"), ("argument_bytes", "parameters")))
STRUCTURE_ROWS = Rows((("name", "sqlite_name", "size"), ("fields",)), hanging=("fields",))
SHAPE = Expanded(members={
    "library": None, "sqlite": None, "kinds": Expanded(Expanded()), "codes": Expanded(),
    "entry_points": Expanded(ENTRY_ROWS), "callback_types": Expanded(CALLBACK_ROWS),
    "constants": Expanded(), "structures": Expanded(STRUCTURE_ROWS)})


def interface(model, version):
    """sqh-api.json's content."""
    sqlite = model.sqlite
    api = {
        "library": {"name": "sqh", "version": version, "file": "sqh.dll",
                    "calling_convention": "stdcall", "callback_convention": "cdecl"},
        "sqlite": {"version": sqlite.version, "source_id": sqlite.source_id,
                   "compile_options": sqlite.options, "version_number": sqlite.version_number},
        "kinds": {
            "parameters": {k: {"type": v.term, "meaning": v.meaning}
                           for k, v in PARAM_KINDS.items()},
            "results": {k: {"type": v.term, "meaning": v.meaning} for k, v in RESULT_KINDS.items()},
            "callback_arguments": {k: {"type": CALLBACK_ARG_KINDS[k].term,
                                       "meaning": CALLBACK_ARG_KINDS[k].meaning,
                                       "words": CALLBACK_ARG_KINDS[k].words}
                                   for k in callback_arg_kinds(model)},
        },
        "codes": {"freed_by": {**RELEASERS, "nothing": "the host does not release it; "
                                                       "valid_until says how long it stays valid"},
                  "valid_until": VALID_UNTIL, "out_holds": OUT_HOLDS, "zero": ZERO_CODES,
                  "register": REGISTERS},
        "entry_points": [entry_point(e, model) for e in model.entries],
        "callback_types": [
            {"name": t.name, "result": t.result, "called": t.about,
             "argument_bytes": 4 * words_of(t),
             "parameters": [{"kind": k, "name": n, "words": CALLBACK_ARG_KINDS[k].words}
                            for k, n in t.params]}
            for t in model.used_callback_types()],
        "constants": [{"name": own_name(n), "sqlite_name": n, "group": title, "page": page,
                       "value": value} for n, value, _, title, page in sqlite.constants],
    }
    if sqlite.structures:  # structures the host lays out in its memory: 32-bit offsets
        api["structures"] = [{"name": s.name, "sqlite_name": s.sqlite_name, "size": s.size,
                              "fields": [dataclasses.asdict(f) for f in s.fields]}
                             for s in sqlite.structures]
    return api


def entry_point(e, model):
    returns, handed = handover(e, model)
    params = []
    for p, more in zip(e.params, handed):
        fields = {"kind": p.kind, "name": p.name}
        if p.callback_type:
            fields["callback_type"] = p.callback_type
        params.append({**fields, **more})
    entry = {"name": e.name, "family": e.group, "result": e.result,
             "import_symbol": f"_{e.name}@{e.stack_bytes}", "calls": e.function,
             "declaration": model.sqlite.declarations[e.function],
             "page": model.sqlite.pages[e.function], "returns": returns,
             "stack_bytes": e.stack_bytes, "windows_only": e.windows_only, "parameters": params}
    if e.option:
        constants = {c[0]: c[1] for c in model.sqlite.constants}
        entry["option"] = {"name": e.option, "value": constants[e.option]}
    entry["lifetimes"], entry["usage"] = rules(e, model)
    return entry


def interface_json(model, version):
    return layout(interface(model, version), SHAPE) + "\n"
