"""sqlite3.h: its functions' declarations, their documentation pages, and its
integer constants with the values the C preprocessor gives them."""

import os
import re
import subprocess
import sys
import tempfile

from .model import InputError, Sqlite
from .readers import FUNCTION

PAGE_BASE = "https://sqlite.org/c3ref"
# sqlite3.h bundles the session extension's header, documented apart.
SESSION_PAGE_BASE = "https://sqlite.org/session"
COMMENT_RE = re.compile(r"/\*[^*]*\*+([^/*][^*]*\*+)*/")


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


def constant_values(path, compiler, options=()):
    """Each integer SQLITE_ macro's value, as the C preprocessor expands it with
    the build's compile options (which make the session extension's visible);
    the options themselves are not constants of the header."""
    defines = [f"-D{o}" for o in options]
    macros = run([compiler, "-E", "-dM", "-x", "c"] + defines + [path])
    given = {o.split("=")[0] for o in options}
    names = [n for n in re.findall(r"#define (SQLITE_[A-Z0-9_]+)[ \n]", macros) if n not in given]
    probe = f'#include "{os.path.abspath(path)}"\n' + "".join(
        f'sqh_value "{n}" = {n} sqh_end\n' for n in names)
    with tempfile.NamedTemporaryFile("w", suffix=".c", delete=False) as f:
        f.write(probe)
    try:
        expanded = run([compiler, "-E", "-P"] + defines + [f.name])
    finally:
        os.unlink(f.name)
    values = {}
    for name, expression in re.findall(r'sqh_value "(SQLITE_[A-Z0-9_]+)" = ([^\n]*) sqh_end',
                                       expanded):
        if name in ("SQLITE_STATIC", "SQLITE_TRANSIENT"):
            expression = expression.replace("(sqlite3_destructor_type)", "")
        expression = expression.strip()
        # SQLITE_VERSION_NUMBER would read as the library's own version.
        if name == "SQLITE_VERSION_NUMBER" or not re.match(r"^[-+~()<>|&^ 0-9a-fA-Fx]+$",
                                                           expression):
            continue
        values[name] = (int(eval(expression, {"__builtins__": {}})), expression)
    return values


def run(command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{done.stderr}")
    return done.stdout
