"""sqlite3.h: its functions' declarations, their documentation pages, and its
integer constants with the values the C preprocessor gives them; qrf.h,
SQLite's query result formatter, whose functions, constants and settings
structure join sqlite3.h's; and the other extensions compiled into the
library, whose functions join them too."""

import os
import re
import subprocess
import sys
import tempfile

from .model import Field, InputError, Sqlite, Structure
from .readers import FUNCTION

PAGE_BASE = "https://sqlite.org/c3ref"
# sqlite3.h bundles the session extension's header, documented apart.
SESSION_PAGE_BASE = "https://sqlite.org/session"
COMMENT_RE = re.compile(r"/\*[^*]*\*+([^/*][^*]*\*+)*/")
# SQLite documents the formatter in ext/qrf/README.md of its source tree, and
# its styles with the shell that uses them; its constants are SQH_QRF_X.
QRF_PAGE = "https://sqlite.org/cli.html"
QRF_TITLE = "Query result formatter"
QRF_STRUCTURE = ("sqlite3_qrf_spec", "sqh_qrf_spec")  # qrf.h's name, sqh.h's
# The sizes of the structure's C types on 32-bit Windows, where the host lays
# it out in its memory; a pointer is 4 bytes.
FIELD_BYTES = {"unsigned char": 1, "short int": 2, "unsigned int": 4, "int": 4}
# FTS5's extension interface, fts5.h, is part of the amalgamation (between
# these lines); its functions are members of structures of function pointers.
FTS5_BEGIN = "/******** Begin file fts5.h *********/"
FTS5_END = "/******** End of fts5.h *********/"
FTS5_PAGE = "https://sqlite.org/fts5.html"
# The structures whose members entry points call, and their pages; an entry
# point calls a member as STRUCTURE.MEMBER, or a function that a member
# passes its callback as STRUCTURE.MEMBER.PARAMETER.
FTS5_METHODS = {"Fts5ExtensionApi": f"{FTS5_PAGE}#custom_auxiliary_functions",
                "fts5_tokenizer_v2": f"{FTS5_PAGE}#custom_tokenizers",
                "fts5_api": f"{FTS5_PAGE}#extending_fts5"}
FTS5_STRUCTURE = ("Fts5PhraseIter", "sqh_fts5_phrase_iter")
FTS5_TITLE = "FTS5 tokenizer flags"


# The extensions of SQLite's source tree compiled into the library, by the
# file the generator reads (a header, or a source, whose public functions it
# reads: the append VFS has no header, and intck's declares one function
# less than it defines), and the page of SQLite's documentation that tells
# of each: its shell's, whose -append, .intck and .expert use them.
EXTENSION_PAGES = {
    "appendvfs.c": "https://sqlite.org/cli.html",
    "sqlite3intck.c": "https://sqlite.org/cli.html",
    "sqlite3expert.c": "https://sqlite.org/cli.html",
}


def read_sqlite_header(path, compiler, options=()):
    with open(path, encoding="utf-8") as f:
        header = f.read()

    def define(name, quoted):
        m = re.search(rf"#define {name}[ \t]+" + ('"([^"]+)"' if quoted else "([0-9]+)"), header)
        if not m:
            raise InputError(path, 0, f"defines no {name}")
        return m.group(1)

    declarations, functions = read_declarations(header)
    blocks, block_of, order = read_blocks(header)
    pages = block_pages(blocks)
    values = constant_values(path, compiler, options)
    constants = []
    for name in order:
        if name not in values:
            continue
        number, expression = values[name]
        block = blocks[block_of[name]]
        constants.append((name, number, constant_literal(number, expression), block["title"],
                          block["page"]))
    for name in values:
        if name not in block_of:
            raise InputError(path, 0, f"{name} is defined in no documented block")
    return Sqlite(define("SQLITE_VERSION", True), int(define("SQLITE_VERSION_NUMBER", False)),
                  define("SQLITE_SOURCE_ID", True), list(options), declarations, functions, pages,
                  constants)


def read_declarations(header):
    """Each function's declaration on one line, and the functions in header order."""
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
    return declarations, functions


def read_blocks(header):
    """Documentation blocks: each CAPI3REF comment and the names that follow it."""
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
    return blocks, block_of, order


def block_pages(blocks):
    """SQLite's page of each function (and of each block of constants, in the block)."""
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
    return pages


def constant_literal(number, expression):
    """A constant's value as sqh_constants.h writes it."""
    if re.match(r"^0x[0-9a-fA-F]+$", expression):
        return expression  # flags keep the hexadecimal form sqlite3.h gives them
    if number < 0:
        return f"({number})"
    if number > 2147483647:
        return hex(number)  # beyond int: hexadecimal, unsigned as in sqlite3.h
    return str(number)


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


def read_qrf_header(path, sqlite, compiler, options=()):
    """Adds qrf.h's functions, its QRF_ constants and its settings
    structure to the model of sqlite3.h."""
    with open(path, encoding="utf-8") as f:
        header = f.read()
    # Comments blanked, their line breaks kept, so that places keep their lines.
    plain = COMMENT_RE.sub(lambda m: " " + "\n" * m.group(0).count("\n"), header)
    for m in re.finditer(rf"^[a-z_ ]+[ *]({FUNCTION})\(([^;]*)\);", plain, re.M):
        declaration = re.sub(r"[ \t\r\n]+", " ", m.group(0))
        declaration = re.sub(r" ?([(),]) ?", r"\1", declaration).replace(",", ", ")
        sqlite.declarations[m.group(1)] = re.sub(r" *;$", "", declaration)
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
    for name, title in titles.items():
        if name in values:
            sqlite.constants.append((name, values[name][0], str(values[name][0]), title,
                                     QRF_PAGE))
    sqlite.structures.append(read_structure(path, plain, *QRF_STRUCTURE))


def fts5_header(path):
    """fts5.h as the amalgamation at path holds it, with the include it lacks there."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    begin, end = source.find(FTS5_BEGIN), source.find(FTS5_END)
    if begin < 0 or end < begin:
        raise InputError(path, 0, "holds no fts5.h")
    return source[begin:end + len(FTS5_END)] + "\n"


def fts5_include(path):
    """fts5.h for the library's sources: the amalgamation's, with the include it lacks there."""
    return ("/* fts5.h, FTS5's extension interface, as the amalgamation holds it. */\n"
            '#include "sqlite3.h"\n' + fts5_header(path))


def split_top(text):
    """The comma-separated parts of text outside parentheses."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        depth += {"(": 1, ")": -1}.get(c, 0)
        if c == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    return parts + [text[start:].strip()]


FUNCTION_POINTER_RE = re.compile(r"^(.*?[^ ]) ?\(\*(\w+)\)\((.*)\)$")


def read_fts5_header(path, sqlite, compiler, options=()):
    """Adds FTS5's interface, read from the amalgamation at path, to the model:
    each member of FTS5_METHODS as the function STRUCTURE.MEMBER, each named
    function-pointer parameter of one as STRUCTURE.MEMBER.PARAMETER (declared,
    not a function of the coverage), the FTS5_ constants and Fts5PhraseIter."""
    header = fts5_header(path)
    plain = COMMENT_RE.sub(lambda m: " " + "\n" * m.group(0).count("\n"), header)
    for structure, page in FTS5_METHODS.items():
        m = re.search(rf"struct {structure} \{{(.*?)\n\}};", plain, re.S)
        if not m:
            raise InputError(path, 0, f"fts5.h defines no struct {structure}")
        for field in m.group(1).split(";"):
            field = re.sub(r"\s+", " ", field).strip()
            member = FUNCTION_POINTER_RE.match(field)
            if not member:
                continue  # iVersion
            result, name, args = member.groups()
            function = f"{structure}.{name}"
            args = split_top(re.sub(r" ?([(),]) ?", r"\1", args).replace(",", ", "))
            sqlite.declarations[function] = f"{result} {function}({', '.join(args)})"
            sqlite.functions.append(function)
            sqlite.pages[function] = page
            sqlite.callees[function] = f"static_cast<const {structure} *>({{0}})->{name}"
            for index, arg in enumerate(args):
                passed = FUNCTION_POINTER_RE.match(arg)
                if passed:
                    nested = f"{function}.{passed.group(2)}"
                    sqlite.declarations[nested] = (f"{passed.group(1)} {nested}("
                                                   f"{passed.group(3)})")
                    sqlite.pages[nested] = page
                    sqlite.callees[nested] = (f"sqh::frame::as<sqh::frame::parameter_t<"
                                              f"decltype({structure}::{name}), {index}>>({{0}})")
    with tempfile.NamedTemporaryFile("w", suffix=".h", delete=False) as f:
        f.write(f'#include "{os.path.join(os.path.dirname(os.path.abspath(path)), "sqlite3.h")}"'
                f"\n{header}")
    try:
        values = constant_values(f.name, compiler, options, prefix="FTS5_")
    finally:
        os.unlink(f.name)
    for name in re.findall(r"#define[ \t]+(FTS5_[A-Z0-9_]+)", header):
        if name in values:
            sqlite.constants.append((name, values[name][0], values[name][1], FTS5_TITLE,
                                     f"{FTS5_PAGE}#custom_tokenizers"))
    sqlite.structures.append(read_structure(path, plain, *FTS5_STRUCTURE))


def read_extension(path, sqlite):
    """Adds the functions of an extension compiled into the library: those a
    header declares, or those a source defines (not static)."""
    page = EXTENSION_PAGES.get(os.path.basename(path))
    if page is None:
        raise InputError(path, 0, "is no extension the generator knows (EXTENSION_PAGES)")
    with open(path, encoding="utf-8") as f:
        plain = COMMENT_RE.sub(" ", f.read())
    if path.endswith(".h"):
        pattern = rf"^[a-z_ ]+[ *]({FUNCTION})\(([^;]*)\);"
    else:
        pattern = rf"^(?:const )?[a-z0-9_]+ \**({FUNCTION})\(([^;{{]*)\)\s*\{{"
    found = False
    for m in re.finditer(pattern, plain, re.M):
        declaration = re.sub(r"[ \t\r\n]+", " ", m.group(0).rstrip(";{ \t\r\n"))
        declaration = re.sub(r" ?([(),]) ?", r"\1", declaration).replace(",", ", ")
        sqlite.declarations[m.group(1)] = declaration.strip()
        sqlite.functions.append(m.group(1))
        sqlite.pages[m.group(1)] = page
        found = True
    if not found:
        raise InputError(path, 0, "declares no function the generator reads")


def read_structure(path, plain, sqlite_name, name):
    """The structure SQLITE_NAME of a header (its comments blanked) as sqh.h
    names it NAME: each field's offset and size on 32-bit Windows."""
    m = re.search(rf"struct {sqlite_name} \{{(.*?)\}};", plain, re.S)
    if not m:
        raise InputError(path, 0, f"defines no struct {sqlite_name}")
    fields, offset = [], 0
    for d in re.finditer(r"([^;]*);", m.group(1)):
        line = plain.count("\n", 0, m.start(1) + d.start(1) + len(d.group(1)) -
                           len(d.group(1).lstrip())) + 1
        text = re.sub(r"\s+", " ", d.group(1)).strip()
        f = re.match(r"^(.*?[^ *]) *(\**) *(?:\(\*(\w+)\)\(.*\)|(\w+))$", text)
        if not f:
            raise InputError(path, line, f"a field of {sqlite_name} not understood: {text}")
        field = f.group(3) or f.group(4)
        ctype = f.group(1) + (" " + f.group(2) if f.group(2) else "")
        size = 4 if f.group(2) or f.group(3) else FIELD_BYTES.get(f.group(1))
        if size is None:
            raise InputError(path, line, f"{sqlite_name}.{field}: no 32-bit size for {ctype}")
        offset = (offset + size - 1) // size * size
        fields.append(Field(field, offset, size, "function pointer" if f.group(3) else ctype))
        offset += size
    return Structure(name, sqlite_name, (offset + 3) // 4 * 4, fields)


def run(command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{done.stderr}")
    return done.stdout
