set -e
cd "$(dirname "$0")/.."
work=$(mktemp -d); mkdir -p $work/a $work/b
cp .deps/sqlite/sqlite3.c $work/a/sqlite3.c
for p in patches/sqlite/*.patch; do
  cp $work/a/sqlite3.c $work/b/sqlite3.c
  patch --quiet --forward --no-backup-if-mismatch $work/b/sqlite3.c < $p
  header=$(sed -n '1,/^--- a\/sqlite3.c/p' $p | sed '$d')
  { printf '%s\n\n' "$header"; (cd $work && diff -u a/sqlite3.c b/sqlite3.c | sed -e '1s/.*/--- a\/sqlite3.c/' -e '2s/.*/+++ b\/sqlite3.c/') || true; } > $p.new
  mv $p.new $p
  cp $work/b/sqlite3.c $work/a/sqlite3.c
done
rm -rf $work
