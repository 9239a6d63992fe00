#!/usr/bin/env bash
# Rewrites each patch of patches/sqlite/ as a diff against the amalgamation
# that scripts/setup.sh made (.deps/sqlite/sqlite3.c), applied in name order
# as the build applies them: line numbers and context follow the new
# SQLite, each patch's Description: stays. A patch that no longer applies,
# even with fuzz, stops the script: rebase its hunk by hand and run it again.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/b"
cp .deps/sqlite/sqlite3.c "$work/a/sqlite3.c"
for p in patches/sqlite/*.patch; do
  cp "$work/a/sqlite3.c" "$work/b/sqlite3.c"
  patch --quiet --forward --no-backup-if-mismatch "$work/b/sqlite3.c" < "$p" ||
    { echo "refresh: $p does not apply to .deps/sqlite/sqlite3.c" >&2; exit 1; }
  header=$(sed -n '1,/^--- a\/sqlite3.c/p' "$p" | sed '$d')
  {
    printf '%s\n\n' "$header"
    (cd "$work" && diff -u a/sqlite3.c b/sqlite3.c || true) |
      sed -e '1s/.*/--- a\/sqlite3.c/' -e '2s/.*/+++ b\/sqlite3.c/'
  } > "$p.new"
  mv "$p.new" "$p"
  cp "$work/b/sqlite3.c" "$work/a/sqlite3.c"
done
echo "refresh: $(ls patches/sqlite/*.patch | wc -l) patches rewritten against $(cat .deps/sqlite/debian-version)"
