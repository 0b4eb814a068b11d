#!/usr/bin/env bash
# Makes the archives the suites read, with Debian's zip, into the folder given.
# Idempotent: a stamp file holds the version of this script's recipe.
set -euo pipefail
out=${1:?usage: make-testdata.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
# Sources that recipes compile count as part of the recipe.
recipe=$( { cat "$0"; cat "$here"/testdata.d/*.sh 2>/dev/null || true
  cat "$here"/platform/sys/VersionDump.* "$here"/../src/platform/sys/win32/*.cpp 2>/dev/null || true
} | sha1sum | cut -c1-40)
if [ -f "$out/.stamp" ] && [ "$(cat "$out/.stamp")" = "$recipe" ]; then exit 0; fi
rm -rf "$out"; mkdir -p "$out"
# Recipes are added by the suites that need them (tests/testdata.d/*.sh).
for part in "$here"/testdata.d/*.sh; do
  [ -e "$part" ] || continue
  ( cd "$out" && bash "$part" "$out" )
done
echo "$recipe" > "$out/.stamp"
