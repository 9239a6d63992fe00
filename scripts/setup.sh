#!/usr/bin/env bash
# Installs what the build needs and is missing: mingw-w64 for i686, Wine (32-bit),
# LLVM's dlltool, clang and lld (the MSVC import library and its test), Python 3
# (the generator, scripts/entry_points/), clang-format and flake8 (the format
# and lint checks), GNU MPFR (the math test's correctly rounded reference),
# Debian's SQLite source package, whose own build generates the amalgamation,
# and the libm sources of Debian's musl source package (SQLite's math functions).
# Idempotent: a second run installs and fetches nothing.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${SQH_DEPS_DIR:-$repo/.deps}

need_root() { [ "$(id -u)" = 0 ] || { echo "setup: run as root to install $*" >&2; exit 1; }; }

packages=(gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
          wine wine32 tcl dpkg-dev patch make xz-utils ninja-build clang lld llvm python3
          clang-format flake8 libmpfr-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# SQLite's source comes from Debian's development suite, while the machine
# itself stays on its own release: only deb-src entries are added.
sqlite_suite=sid
sqlite_version=3.53.4
src_list=/etc/apt/sources.list.d/sqh-sqlite-src.sources
if [ ${#missing[@]} -gt 0 ] || ! grep -qs "^Suites: $sqlite_suite\$" "$src_list"; then
  need_root "${missing[*]:-deb-src entries}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  # The entries mirror the machine's own binary entries of its release's main
  # archive (not its -updates or -security suites, which a development suite
  # has not) with only the suite changed, so no host is named here.
  if ! grep -qs "^Suites: $sqlite_suite\$" "$src_list"; then
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    rm -f /etc/apt/sources.list.d/sqh-deb-src.sources /etc/apt/sources.list.d/sqh-deb-src.list
    for f in /etc/apt/sources.list.d/*.sources; do
      [ "$f" = "$src_list" ] && continue
      grep -q '^Types:.*\bdeb\b' "$f" || continue
      awk -v from="$codename" -v to="$sqlite_suite" 'BEGIN{RS="";ORS="\n\n"}
        /(^|\n)Types:[^\n]*deb([ \n]|$)/ && !/Types:[^\n]*deb-src/ &&
        match($0, /(^|\n)Suites:[^\n]*/) {
          if (substr($0, RSTART, RLENGTH) !~ (" " from "( |$)")) next
          sub(/Types:[^\n]*/, "Types: deb-src")
          sub(/Suites:[^\n]*/, "Suites: " to)
          print }' "$f"
    done > "$src_list.tmp"
    if [ -f /etc/apt/sources.list ]; then
      sed -n "s/^deb \(\[[^]]*\] \)\?\([^ ]*\) $codename \(.*\)$/deb-src \1\2 $sqlite_suite \3/p" \
        /etc/apt/sources.list > "${src_list%.sources}.list.tmp"
      mv "${src_list%.sources}.list.tmp" "${src_list%.sources}.list"
    fi
    mv "$src_list.tmp" "$src_list"
  fi
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

# The amalgamation, generated from Debian's patched source tree and kept with
# the source package's version: a new Debian revision regenerates it. Beside
# it, from the same tree: the extensions sqh.dll compiles in, SQLite's query
# result formatter (ext/qrf), its append VFS (ext/misc/appendvfs.c), its
# incremental integrity check (ext/intck) and its index advisor
# (ext/expert); and SQLite's own shell (shell.c), which the shell tests
# build to compare sqh-shell with.
version=$(apt-cache showsrc sqlite3 2>/dev/null |
          awk -v want="$sqlite_version" '/^Version:/ && index($2, want "-") == 1 {print $2}' |
          sort -V | tail -n 1)
[ -n "$version" ] || {
  echo "setup: apt offers no sqlite3 source package of SQLite $sqlite_version ($sqlite_suite)" >&2
  exit 1; }
stamp=$cache/sqlite/debian-version
extras=(qrf.c qrf.h appendvfs.c sqlite3intck.c sqlite3intck.h sqlite3expert.c sqlite3expert.h
        shell.c)
fresh=1
[ -f "$cache/sqlite/sqlite3.c" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$version" ] || fresh=0
complete=$fresh
for f in "${extras[@]}"; do [ -f "$cache/sqlite/$f" ] || complete=0; done
if [ "$complete" = 0 ]; then
  rm -rf "$cache/src"
  mkdir -p "$cache/src"
  (cd "$cache/src" && apt-get source -qq "sqlite3=$version" >/dev/null)
  tree=$(find "$cache/src" -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
  (cd "$tree" && ./configure >/dev/null && make -s sqlite3.c shell.c >/dev/null)
  if [ "$fresh" = 0 ]; then
    # A new version: everything is made again, the amalgamation included.
    rm -rf "$cache/sqlite"
    mkdir -p "$cache/sqlite"
    cp "$tree/sqlite3.c" "$tree/sqlite3.h" "$tree/sqlite3ext.h" "$cache/sqlite/"
    echo "$version" > "$stamp"
  fi
  # Files of the same version already there are kept as they are.
  cp -n "$tree/ext/qrf/qrf.c" "$tree/ext/qrf/qrf.h" "$tree/ext/misc/appendvfs.c" \
        "$tree"/ext/intck/sqlite3intck.[ch] "$tree"/ext/expert/sqlite3expert.[ch] "$tree/shell.c" \
        "$cache/sqlite/"
  rm -rf "$cache/src"
fi

# musl's libm: the math functions SQLite calls, and what they call, with its
# internal header and its licence, kept with the source package's version.
# The first of these musl versions that the development suite serves whole
# (its index has at times named a revision whose files were not there yet).
musl_versions="1.2.5 1.2.6"
musl_functions="acos asin asinh atan atan2 ceil cos exp exp_data expm1 fabs
  floor fmod log log_data log10 log1p log2 log2_data pow pow_data scalbn sin tan trunc
  __cos __sin __tan __rem_pio2 __rem_pio2_large __expo2 __math_oflow __math_uflow __math_xflow
  __math_divzero __math_invalid"
musl_stamp=$cache/musl/debian-version
if [ ! -f "$cache/musl/COPYRIGHT" ] || ! [ -s "$musl_stamp" ]; then
  rm -rf "$cache/musl-src" "$cache/musl"
  musl=""
  for want in $musl_versions; do
    candidate=$(apt-cache showsrc musl 2>/dev/null |
                awk -v want="$want" '/^Version:/ && index($2, want "-") == 1 {print $2}' |
                sort -V | tail -n 1)
    [ -n "$candidate" ] || continue
    mkdir -p "$cache/musl-src"
    if (cd "$cache/musl-src" && apt-get source -qq "musl=$candidate" >/dev/null 2>&1); then
      musl=$candidate
      break
    fi
    rm -rf "$cache/musl-src"
  done
  [ -n "$musl" ] || {
    echo "setup: apt serves no musl source package of musl $musl_versions ($sqlite_suite)" >&2
    exit 1; }
  tree=$(find "$cache/musl-src" -mindepth 1 -maxdepth 1 -type d -name 'musl-*' | head -n 1)
  mkdir -p "$cache/musl"
  for f in $musl_functions; do cp "$tree/src/math/$f.c" "$cache/musl/"; done
  cp "$tree"/src/math/*_data.h "$tree/src/internal/libm.h" "$tree/COPYRIGHT" "$cache/musl/"
  echo "$musl" > "$musl_stamp"
  rm -rf "$cache/musl-src"
fi
musl=$(cat "$musl_stamp")
echo "setup: dependencies ready; SQLite $version amalgamation in $cache/sqlite," \
     "musl $musl libm in $cache/musl"
