#!/usr/bin/env bash
# Rewrites each patch of patches/sqlite/ as a diff against the file it names
# (--- a/FILE: the amalgamation, or an extension source) as scripts/setup.sh
# made it in .deps/sqlite/, applied in name order as the build applies them:
# line numbers and context follow the new SQLite, each patch's Description:
# stays. A patch that no longer applies, even with fuzz, stops the script:
# rebase its hunk by hand and run it again.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/b"
for p in patches/sqlite/*.patch; do
  file=$(sed -n 's/^--- a\/\([^ \t]*\).*/\1/p' "$p" | head -n 1)
  [ -f "$work/a/$file" ] || cp ".deps/sqlite/$file" "$work/a/$file"
  cp "$work/a/$file" "$work/b/$file"
  patch --quiet --forward --no-backup-if-mismatch "$work/b/$file" < "$p" ||
    { echo "refresh: $p does not apply to .deps/sqlite/$file" >&2; exit 1; }
  header=$(sed -n "1,/^--- a\/$file/p" "$p" | sed '$d')
  {
    printf '%s\n\n' "$header"
    (cd "$work" && diff -u "a/$file" "b/$file" || true) |
      sed -e "1s/.*/--- a\/$file/" -e "2s/.*/+++ b\/$file/"
  } > "$p.new"
  mv "$p.new" "$p"
  cp "$work/b/$file" "$work/a/$file"
done
echo "refresh: $(ls patches/sqlite/*.patch | wc -l) patches rewritten against $(cat .deps/sqlite/debian-version)"
