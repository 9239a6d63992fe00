"""The generator's command line: read, check, render."""

import argparse
import os
import sys

from . import c_sources, checked_build, checks, host_tables, json_host, readers
from .interface_checks import interface_checks
from .interface_json import interface_json
from .kinds import KindError
from .model import InputError, Paths, write_if_changed
from .reference import reference
from .sqlite_header import (fts5_include, read_extension, read_fts5_header, read_qrf_header,
                            read_sqlite_header)


def load(paths, compiler=None, options=()):
    """The model of the list's files (and of sqlite3.h, qrf.h and the other
    extensions, given a compiler), checked."""
    model = readers.read_model(paths)
    if compiler:
        model.sqlite = read_sqlite_header(paths.sqlite_header, compiler, options)
        if paths.qrf_header:
            read_qrf_header(paths.qrf_header, model.sqlite, compiler, options)
        if paths.amalgamation:
            read_fts5_header(paths.amalgamation, model.sqlite, compiler, options)
        for extension in paths.extensions:
            read_extension(extension, model.sqlite)
    checks.check_model(model)
    return model


def build_files(model, windows):
    """The generated sources of `build`, by file name."""
    entries = [e for e in model.entries if windows or not e.windows_only]
    return {
        "sqh.def": c_sources.module_definition(entries),
        "sqh.map": c_sources.version_script(entries),
        "export_list.inc": c_sources.export_list(entries),
        "entry_frames.inc": c_sources.entry_frames(entries, model, checked_build.checked_parts),
        "forward_names.h": c_sources.forward_names(entries),
        "kinds.inc": c_sources.kinds_include(model),
        "checked_kinds.inc": checked_build.checked_kinds(),
        "checked_callbacks.inc": checked_build.checked_callbacks(model),
        "sqh-checked.def": c_sources.module_definition(entries, "sqh-checked.dll"),
        "host_signatures.h": host_tables.host_signatures(model, entries),
        "host_entries.h": host_tables.host_entries(entries),
        **({"fts5.h": fts5_include(model.paths.amalgamation)} if model.paths.amalgamation else {}),
    }


def parser():
    parse = argparse.ArgumentParser(prog="entry_points", description=__doc__.splitlines()[0])
    # Every command but interface-checks and json-host reads the list's directory and sqlite3.h.
    parse.add_argument("--frame-dir",
                       help="directory of sqh.exports, sqh.callbacks, sqh.notes, sqh.left-out")
    parse.add_argument("--sqlite-header")
    parse.add_argument("--qrf-header", default="",
                       help="SQLite's ext/qrf/qrf.h, whose functions join sqlite3.h's")
    parse.add_argument("--amalgamation", default="",
                       help="SQLite's sqlite3.c, whose fts5.h joins sqlite3.h")
    parse.add_argument("--extension", action="append", default=[], dest="extensions",
                       help="an extension compiled into the library: its header, or the "
                       "source whose initialization function joins sqlite3.h's")
    parse.add_argument("--compiler", help="a C compiler, for SQLite's constants")
    parse.add_argument("--sqlite-option", action="append", default=[], dest="sqlite_options",
                       help="a compile option of SQLite's build, NAME or NAME=VALUE")
    commands = parse.add_subparsers(dest="command", required=True)
    build = commands.add_parser("build", help="the generated sources")
    build.add_argument("outdir")
    build.add_argument("--windows", action="store_true", help="keep the windows-only entries")
    ref = commands.add_parser("reference", help="the reference, and sqh-api.json")
    ref.add_argument("output")
    ref.add_argument("--json")
    ref.add_argument("--version", default="")
    ref.add_argument("--for-release", action="store_true")
    ref.add_argument("--committed", help="fail unless this file holds the same reference")
    constants = commands.add_parser("constants", help="sqh_constants.h")
    constants.add_argument("output")
    constants.add_argument("--sqh-header", required=True)
    check = commands.add_parser("check", help="sqh.h, src/ and sqlite3.h against the list")
    check.add_argument("--sqh-header", required=True)
    check.add_argument("sources", nargs="*")
    read_back = commands.add_parser("interface-checks",
                                    help="sqh-api.json read back: the programs that check it")
    read_back.add_argument("json")
    read_back.add_argument("work")
    read_back.add_argument("--windows", action="store_true")
    read_back.add_argument("--constants-header", required=True)
    host = commands.add_parser("json-host", help="json_api.h, from sqh-api.json alone")
    host.add_argument("json")
    host.add_argument("output")
    return parse


def main(argv=None):
    parse = parser()
    args = parse.parse_args(argv)
    if args.command == "json-host":
        write_if_changed(args.output, json_host.json_host(args.json))
        return
    if args.command == "interface-checks":
        failures = interface_checks(args.json, args.work, args.windows, args.constants_header)
        if failures:
            sys.exit(f"{args.json}:\n  " + "\n  ".join(failures))
        return
    if not (args.frame_dir and args.sqlite_header and args.compiler):
        parse.error("--frame-dir, --sqlite-header and --compiler are required")
    try:
        paths = Paths.of_frame_dir(args.frame_dir, args.sqlite_header, args.qrf_header,
                                   args.amalgamation, args.extensions)
        model = load(paths, args.compiler, args.sqlite_options)
    except (InputError, KindError) as error:
        sys.exit(str(error))
    render(model, args)


def render(model, args):
    """The command's outputs, from the checked model."""
    if args.command == "build":
        for name, text in build_files(model, args.windows).items():
            write_if_changed(os.path.join(args.outdir, name), text)
    elif args.command == "reference":
        text = reference(model, args.for_release)
        write_if_changed(args.output, text)
        if args.json:
            write_if_changed(args.json, interface_json(model, args.version))
        if args.committed:
            committed = open(args.committed, encoding="utf-8").read() \
                if os.path.exists(args.committed) else ""
            if committed != text:
                sys.exit(f"{args.committed} is not what the export list makes (see "
                         f"{args.output}); rewrite it with the update_docs target")
            print(f"The entry-point reference matches the export list ({len(model.entries)} "
                  "entry points)")
    elif args.command == "constants":
        write_if_changed(args.output, c_sources.constants_header(model, args.sqh_header))
    elif args.command == "check":
        failures = (checks.check_sources(model, args.sqh_header, args.sources) +
                    checks.check_coverage(model))
        if failures:
            sys.exit("\n".join(failures))
        print(f"{len(model.entries)} entry points: sqh.h, src/ and sqlite3.h agree with the "
              "export list")
