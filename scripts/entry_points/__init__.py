"""Everything made from the export list, src/frame/sqh.exports.

The generator is a pipeline (main.py): the readers (readers.py,
sqlite_header.py) read the list's files and the bundled sqlite3.h into one
model (model.py, with the kinds of kinds.py and the codes of codes.py); the
checks (checks.py) stop at the first mistake; the emitters write each output
from the model:

  entry_points build OUTDIR          c_sources.py: sqh.def, sqh.map, entry_frames.inc
                                     (the frames and their forwards), forward_names.h,
                                     export_list.inc, kinds.inc; checked_build.py:
                                     checked_kinds.inc, checked_callbacks.inc and
                                     sqh-checked.def; host_tables.py: host_signatures.h,
                                     host_entries.h
  entry_points reference OUT         reference.py: docs/entry-points.md;
                                     interface_json.py: [and sqh-api.json]
  entry_points constants OUT         c_sources.py: sqh_constants.h
  entry_points check                 checks.py: sqh.h and src/ against the list, and
                                     sqlite3.h's functions against the list and the
                                     left-out list
  entry_points interface-checks      interface_checks.py: sqh-api.json read back, the
                                     programs that check it against the headers
  entry_points json-host JSON OUT    json_host.py: json_api.h, a host's declarations
                                     and ownership fields from sqh-api.json alone

Run it as `python3 scripts/entry_points ...` (or `python3 -m entry_points` from
scripts/). A mistake in an input file is reported as FILE:LINE: what is wrong.
"""
