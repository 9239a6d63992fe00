"""json_api.h: a host's declarations and ownership fields made from sqh-api.json
alone, for the test host that frees and passes 0 by those fields."""

import json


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

    lines = ["// Generated from sqh-api.json alone (scripts/entry_points json-host): every",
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
