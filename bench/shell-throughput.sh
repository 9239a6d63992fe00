#!/usr/bin/env bash
# Throughput of sqh-shell against SQLite's own shell, both for Windows under
# Wine: .import of a CSV file, a SELECT of every row in list mode to a file
# (.output) and to a redirected standard output, .dump of the table to a
# file and .read of that dump into a new database. Not run by the tests.
#
#   bench/shell-throughput.sh SQLITE3_EXE [ROWS] [ROUNDS]
#
# SQLITE3_EXE is SQLite's shell built for 32-bit Windows (the Windows build
# makes one, build/windows/bin/sqlite3-reference.exe; see
# docs/performance.md); sqh-shell.exe and sqh.dll come from build/windows/bin.
# Each round runs every workload with each shell, alternating which goes
# first; the report gives each median (whole process, Wine's start included)
# and the ratio of the medians, sqh-shell / SQLite's shell.
set -euo pipefail
sqlite3_exe=$(realpath "$1")
rows=${2:-1000000}
rounds=${3:-5}
bin=$(realpath "$(dirname "$0")/../build/windows/bin")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$bin/../wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
cp "$sqlite3_exe" "$work/sqlite3.exe"
cp "$bin/sqh-shell.exe" "$bin/sqh.dll" "$work/"
cd "$work"

awk -v n="$rows" 'BEGIN { print "id,name,amount,note";
  for (i = 1; i <= n; i++) printf "%d,name %d,%d.%02d,\"a note, with a comma\"\n", i, i, i % 1000, i % 100 }' > data.csv

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
# -batch: SQLite's shell takes a character device on standard input (NUL,
# /dev/null) for a terminal, and would then batch a dump's rows into
# multi-row INSERTs; both shells run as in a script.
import() { rm -f "$1.db"; wine "$1.exe" -batch "$1.db" ".import --csv data.csv t"; }
# The same rows read with no output: the SQLite builds compared alone.
scan() { wine "$1.exe" -batch -list -noheader "$1.db" "SELECT sum(length(id) + length(name) + length(amount) + length(note)) FROM t"; }
select_output() { wine "$1.exe" -batch -list -noheader "$1.db" ".output $1.out" "SELECT * FROM t"; }
select_stdout() { wine "$1.exe" -batch -list -noheader "$1.db" "SELECT * FROM t" > "$1.stdout"; }
# Both dump the same database (the two .import make their columns' types
# differently), each reads its own dump back.
dump() { wine "$1.exe" -batch sqlite3.db ".output $1.sql" ".dump"; }
read_dump() { rm -f "$1-read.db"; wine "$1.exe" -batch "$1-read.db" ".read $1.sql"; }

wineserver -p 2>/dev/null || true  # keep one server for every run
declare -A times
for ((round = 1; round <= rounds; ++round)); do
  order="sqh-shell sqlite3"
  (( round % 2 == 0 )) && order="sqlite3 sqh-shell"
  for workload in import scan select_output select_stdout dump read_dump; do
    for shell in $order; do
      times[$workload.$shell]+="$(seconds $workload "$shell") "
    done
  done
done
# Both shells did the same work (SQLite's shell for Windows ends its lines in
# CRLF).
same() { cmp -s <(tr -d '\r' < "sqh-shell.$1") <(tr -d '\r' < "sqlite3.$1"); }
same out || { echo "the two .output files differ" >&2; exit 1; }
same stdout || { echo "the two outputs differ" >&2; exit 1; }
same sql || { echo "the two dumps differ" >&2; exit 1; }
for shell in sqh-shell sqlite3; do
  [ "$(wine "$shell.exe" "$shell-read.db" "SELECT count(*) FROM t" | tr -d '\r')" -eq "$rows" ] ||
    { echo "$shell's .read did not give every row back" >&2; exit 1; }
done
[ "$(wc -l < sqh-shell.out)" -eq "$rows" ] || { echo "not every row was written" >&2; exit 1; }

median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
printf '%-14s %12s %12s %8s   (%d rows, %d rounds)\n' workload "sqh-shell s" "sqlite3 s" ratio "$rows" "$rounds"
for workload in import scan select_output select_stdout dump read_dump; do
  ours=$(echo "${times[$workload.sqh-shell]}" | median)
  theirs=$(echo "${times[$workload.sqlite3]}" | median)
  awk -v w="$workload" -v a="$ours" -v b="$theirs" 'BEGIN { printf "%-14s %12.3f %12.3f %8.2f\n", w, a, b, a / b }'
done
