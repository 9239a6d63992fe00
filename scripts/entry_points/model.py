"""The model of the export list: entry points, their parameters, callback types,
the notes' facts, and the input files they come from."""

import dataclasses
import os


class InputError(Exception):
    """A mistake in an input file, reported with its place."""

    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: {message}" if line else f"{path}: {message}")


@dataclasses.dataclass
class Param:
    kind: str
    name: str
    guarded: bool = False
    answer: str = ""  # the frame's answer to a null guarded value, when not the kind's
    callback_type: str = ""


@dataclasses.dataclass
class Entry:
    name: str
    result: str
    function: str  # the SQLite function called
    option: str  # the option code it fixes, or ""
    params: list
    group: str
    line: int
    windows_only: bool = False
    hand_written: bool = False
    ends: list = dataclasses.field(default_factory=list)  # (parameter, only when SQLITE_OK)
    needs_open: list = dataclasses.field(default_factory=list)  # parameters
    # (handle, connection): the handle needs the connection open once the call succeeds
    ties: list = dataclasses.field(default_factory=list)
    during: list = dataclasses.field(default_factory=list)  # callbacks called only during it

    @property
    def stack_bytes(self):
        return 4 * len(self.params)

    @property
    def target(self):
        return f"{self.function}[{self.option}]" if self.option else self.function

    @property
    def words(self):
        """The frame's names of its 32-bit parameter words: a0, a1, ..."""
        return [f"a{i}" for i in range(len(self.params))]


@dataclasses.dataclass
class CallbackType:
    name: str
    result: str
    params: list  # (kind, name)
    about: str
    line: int = 0  # its line in sqh.callbacks


@dataclasses.dataclass
class Facts:
    """An entry point's ownership and null-argument facts, from the notes."""
    result: str = ""  # the result's fate
    out: dict = dataclasses.field(default_factory=dict)  # slot -> (holds, fate, line)
    zero: dict = dataclasses.field(default_factory=dict)  # parameter -> (what 0 means, line)
    line: int = 0


@dataclasses.dataclass
class Paths:
    exports: str
    callbacks: str
    notes: str
    left_out: str
    sqlite_header: str
    checked_header: str = ""  # checked.h: the checked build's per-call limits
    qrf_header: str = ""  # qrf.h, SQLite's query result formatter, beside sqlite3.h
    amalgamation: str = ""  # sqlite3.c, which holds fts5.h
    # The other extensions compiled in (sqlite_header.EXTENSION_PAGES).
    extensions: tuple = ()

    @classmethod
    def of_frame_dir(cls, frame_dir, sqlite_header, qrf_header="", amalgamation="", extensions=()):
        return cls(*(os.path.join(frame_dir, f) for f in
                     ("sqh.exports", "sqh.callbacks", "sqh.notes", "sqh.left-out")),
                   sqlite_header, os.path.join(frame_dir, "checked.h"), qrf_header, amalgamation,
                   tuple(extensions))


@dataclasses.dataclass
class Field:
    """A field of a structure the host lays out in its own memory."""
    name: str
    offset: int  # on 32-bit Windows
    bytes: int
    type: str  # its C type, or "function pointer"


@dataclasses.dataclass
class Structure:
    name: str  # sqh.h's name
    sqlite_name: str
    size: int  # on 32-bit Windows
    fields: list  # Field


@dataclasses.dataclass
class Sqlite:
    version: str
    version_number: int
    source_id: str
    options: list  # the compile options of the build, as -D gives them
    declarations: dict  # function -> its declaration, on one line
    functions: list  # the functions the header declares, in order
    pages: dict  # function -> SQLite's page
    constants: list  # (name, value, C literal, block title, block page)
    structures: list = dataclasses.field(default_factory=list)  # Structure, host-memory
    # A function called through a pointer (fts5.h's): the C++ that gives it,
    # {0} standing for the frame's first word.
    callees: dict = dataclasses.field(default_factory=dict)


@dataclasses.dataclass
class Model:
    paths: Paths
    entries: list
    groups: list
    callbacks: dict
    notes: dict
    left_out: list
    facts: dict
    sqlite: Sqlite = None

    def facts_of(self, entry):
        return self.facts.get(entry.name, Facts())

    def used_callback_types(self):
        used = {p.callback_type for e in self.entries for p in e.params if p.callback_type}
        return [t for name, t in self.callbacks.items() if name in used]


def write_if_changed(path, text):
    """Rewrites a generated file only when its text changes, so builds stay incremental."""
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
