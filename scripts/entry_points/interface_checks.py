"""sqh-api.json read back as a bindings generator reads it: what is wrong in the
file itself, and the programs (compiled by the interface_file test) that
check it against the headers and the exports it promises."""

import json
import os
import re
import string

from .model import write_if_changed


def interface_checks(json_path, work, windows, constants_header):
    """Reads sqh-api.json as a bindings generator would and writes the programs
    that check it against the headers (compiled by the interface_file test),
    and the exports it promises, one `name bytes` a line. Returns what is
    wrong in the file itself."""
    with open(json_path, encoding="utf-8") as f:
        api = json.load(f)
    failures, checks, exports = entry_checks(api, windows)
    with open(constants_header, encoding="utf-8") as f:
        defined = re.findall(r"^#define (SQH_[A-Za-z0-9_]+) ", f.read(), re.M)
    listed = [c["name"] for c in api["constants"]]
    failures += [f"constant {n} is in the file but not in sqh_constants.h"
                 for n in listed if n not in defined]
    failures += [f"constant {n} is in sqh_constants.h but not in the file"
                 for n in defined if n not in listed]
    files = {
        "interface_entries.inc": "".join(checks),
        "header_check.cpp": '#include "sqh.h"\n#include "kind_check.h"\n'
                            '#include "interface_entries.inc"\n',
        "exports.txt": "".join(exports),
    }
    files.update(constant_checks(api, windows))
    for name, text in files.items():
        write_if_changed(os.path.join(work, name), text)
    return failures


def entry_checks(api, windows):
    """What is wrong in the entry points, their SQH_CHECK_ENTRY and
    SQH_CHECK_CALLBACK lines, and the exports they promise."""
    failures = []
    shapes = {t["name"]: ", ".join([f'"{t["result"]}"'] +
                                   [f'"{p["kind"]}"' for p in t["parameters"]])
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
    return failures, checks + callback_checks, exports


def constant_checks(api, windows):
    """Two C programs that assert each constant's value, with sqh.h and sqlite3.h
    included in either order; on 32-bit Windows also each structure's size and
    offsets, in sqh.h and in SQLite's header."""
    asserts = []
    for c in api["constants"]:
        name, sqlite_name, value = c["name"], c["sqlite_name"], c["value"]
        if name in ("SQH_STATIC", "SQH_TRANSIENT"):  # destructor codes: compared as addresses
            asserts.append(f"static const int check_{name} = 1 / ({name} == (sqh_destructor)"
                           f"({value}) && (void *){sqlite_name} == (void *)({value}));\n")
        else:
            asserts.append(f'_Static_assert({name} == {value} && {sqlite_name} == {value}, '
                           f'"{name}");\n')
    # sqlite3.h as the library's build sees it: some constants (the session
    # extension's) are defined only under the options that compile their code.
    options = "".join(f"#define {o.partition('=')[0]} {o.partition('=')[2] or 1}\n"
                      for o in api.get("sqlite", {}).get("compile_options", []))
    # The query result formatter's constants and structure are qrf.h's.
    more = '#include "qrf.h"\n' if any(c["sqlite_name"].startswith("QRF_")
                                       for c in api["constants"]) else ""
    # FTS5's are fts5.h's, as the build extracts it from the amalgamation.
    if any(c["sqlite_name"].startswith("FTS5_") for c in api["constants"]):
        more += '#include "fts5.h"\n'

    if windows and api.get("structures"):
        more += "#include <stddef.h>\n"
        asserts += [structure_check(s) for s in api["structures"]]
    return {f"constants_{first.replace('.', '_')}.c":
            options + f'#include "{first}"\n#include "{second}"\n' + more + "".join(asserts) +
            "int main(void) { return 0; }\n"
            for first, second in (("sqh.h", "sqlite3.h"), ("sqlite3.h", "sqh.h"))}


STRUCTURE_SIZE = string.Template(
    '_Static_assert(sizeof($name) == $size && sizeof($sqlite_name) == $size, "$name");\n')
FIELD_PLACE = string.Template(
    "_Static_assert(offsetof($name, $field) == $offset && "
    "offsetof($sqlite_name, $field) == $offset && "
    'sizeof((($name *)0)->$field) == $bytes, "$name.$field");\n')


def structure_check(structure):
    """The assertions of a structure's size and of each field's offset and size."""
    return STRUCTURE_SIZE.substitute(structure) + "".join(
        FIELD_PLACE.substitute(structure, field=f["name"], offset=f["offset"], bytes=f["bytes"])
        for f in structure["fields"])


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
