#!/usr/bin/env bash
# Installs what the build needs and is missing: mingw-w64 for i686, Wine (32-bit),
# LLVM's dlltool, clang and lld (the MSVC import library and its test), Python 3
# (the generator, scripts/entry_points.py), clang-format (the format check)
# and Debian's SQLite source package, whose own build generates the amalgamation.
# Idempotent: a second run installs and fetches nothing.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${SQH_DEPS_DIR:-$repo/.deps}

need_root() { [ "$(id -u)" = 0 ] || { echo "setup: run as root to install $*" >&2; exit 1; }; }

packages=(gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
          wine wine32 tcl dpkg-dev patch make xz-utils ninja-build clang lld llvm python3
          clang-format)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# SQLite's source comes from Debian 13 (trixie and trixie-security), while the
# machine itself stays on its own release: only deb-src entries are added.
sqlite_suite=trixie
src_list=/etc/apt/sources.list.d/sqh-sqlite-src.sources
if [ ${#missing[@]} -gt 0 ] || [ ! -f "$src_list" ]; then
  need_root "${missing[*]:-deb-src entries}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  # The entries mirror the machine's own binary entries with only the suite
  # names changed, so no host is named here.
  if [ ! -f "$src_list" ]; then
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    rm -f /etc/apt/sources.list.d/sqh-deb-src.sources /etc/apt/sources.list.d/sqh-deb-src.list
    for f in /etc/apt/sources.list.d/*.sources; do
      [ "$f" = "$src_list" ] && continue
      grep -q '^Types:.*\bdeb\b' "$f" || continue
      awk -v from="$codename" -v to="$sqlite_suite" 'BEGIN{RS="";ORS="\n\n"}
        /(^|\n)Types:[^\n]*deb([ \n]|$)/ && !/Types:[^\n]*deb-src/ {
          sub(/Types:[^\n]*/, "Types: deb-src")
          gsub("Suites: " from, "Suites: " to); gsub(" " from "-", " " to "-")
          print }' "$f"
    done > "$src_list.tmp"
    if [ -f /etc/apt/sources.list ]; then
      sed -n "s/^deb \(.*\)$/deb-src \1/p" /etc/apt/sources.list |
        sed "s/ $codename\( \|-\)/ $sqlite_suite\1/" > "${src_list%.sources}.list.tmp"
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
# the source package's version: a new Debian revision regenerates it.
version=$(apt-cache showsrc sqlite3 2>/dev/null |
          awk '/^Version:/ {print $2}' | sort -V | tail -n 1)
[ -n "$version" ] || { echo "setup: no sqlite3 source package known to apt" >&2; exit 1; }
case $version in 3.46.*) ;; *)
  echo "setup: expected SQLite 3.46 from $sqlite_suite, apt offers $version" >&2; exit 1;;
esac
stamp=$cache/sqlite/debian-version
if [ ! -f "$cache/sqlite/sqlite3.c" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$version" ]; then
  rm -rf "$cache/src" "$cache/sqlite"
  mkdir -p "$cache/src"
  (cd "$cache/src" && apt-get source -qq "sqlite3=$version" >/dev/null)
  tree=$(find "$cache/src" -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
  (cd "$tree" && ./configure -q >/dev/null && make -s sqlite3.c >/dev/null)
  mkdir -p "$cache/sqlite"
  cp "$tree/sqlite3.c" "$tree/sqlite3.h" "$tree/sqlite3ext.h" "$cache/sqlite/"
  echo "$version" > "$stamp"
  rm -rf "$cache/src"
fi
echo "setup: dependencies ready; SQLite $version amalgamation in $cache/sqlite"
