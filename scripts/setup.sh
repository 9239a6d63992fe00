#!/usr/bin/env bash
# Installs what the build needs and is missing: mingw-w64 for i686, Wine (32-bit),
# LLVM's dlltool, clang and lld (the MSVC import library and its test),
# and Debian's SQLite source package, whose own build generates the amalgamation.
# Idempotent: a second run installs and fetches nothing.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${SQH_DEPS_DIR:-$repo/.deps}

need_root() { [ "$(id -u)" = 0 ] || { echo "setup: run as root to install $*" >&2; exit 1; }; }

packages=(gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
          wine wine32 tcl dpkg-dev make xz-utils ninja-build clang lld llvm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

src_list=/etc/apt/sources.list.d/sqh-deb-src.sources
if [ ${#missing[@]} -gt 0 ] || [ ! -f "$src_list" ]; then
  need_root "${missing[*]:-deb-src entries}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  # Source entries mirror the machine's own binary entries, so no host is named here.
  if [ ! -f "$src_list" ]; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ "$f" = "$src_list" ] && continue
      grep -q '^Types:.*\bdeb\b' "$f" || continue
      awk 'BEGIN{RS="";ORS="\n\n"} /(^|\n)Types:[^\n]*deb([ \n]|$)/ && !/Types:[^\n]*deb-src/ {sub(/Types:[^\n]*/,"Types: deb-src"); print}' "$f"
    done > "$src_list.tmp"
    if [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list > /etc/apt/sources.list.d/sqh-deb-src.list.tmp
    fi
    mv "$src_list.tmp" "$src_list"
    [ -f /etc/apt/sources.list.d/sqh-deb-src.list.tmp ] && mv /etc/apt/sources.list.d/sqh-deb-src.list.tmp /etc/apt/sources.list.d/sqh-deb-src.list
  fi
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

# The amalgamation, generated once from Debian's patched source tree.
if [ ! -f "$cache/sqlite/sqlite3.c" ]; then
  mkdir -p "$cache/src"
  (cd "$cache/src" && rm -rf sqlite3-* && apt-get source -qq sqlite3 >/dev/null)
  tree=$(find "$cache/src" -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
  (cd "$tree" && ./configure -q >/dev/null && make -s sqlite3.c >/dev/null)
  mkdir -p "$cache/sqlite"
  cp "$tree/sqlite3.c" "$tree/sqlite3.h" "$tree/sqlite3ext.h" "$cache/sqlite/"
  rm -rf "$cache/src"
fi
echo "setup: dependencies ready; SQLite amalgamation in $cache/sqlite"
