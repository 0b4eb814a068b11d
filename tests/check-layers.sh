#!/usr/bin/env bash
# The layers of the tree, read from its #include lines. From the bottom:
#   platform/sys           the machine; knows nothing above it
#   platform/forms         windows and controls, on platform/sys
#   codec                  CRC-32 and the traditional cipher, standing alone
#   archive                the zip directory and writer, on codec and platform/sys
#   extract                the decoders and the UnZip run, on archive
#   controls               the gradient bar, on platform/forms
#   install                the install engine, on extract and platform/sys
#   app                    the setup's pages and flow, on everything in src
#   tools                  programs over src; src never includes them
# A backend's own headers (platform/sys/posix, platform/forms/headless, ...) are its
# private business: only files of the same backend include them (and tests, which look
# inside). Prints every include that runs against the layers; fails when there is one.
# Usage: check-layers.sh [TREE]   (the repository root; default: this script's)
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

# What each part of src may include, besides itself.
declare -A may=(
  [platform/sys]=""
  [platform/forms]="platform/sys"
  [codec]=""
  [archive]="codec platform/sys"
  [extract]="archive codec platform/sys"
  [controls]="platform/forms platform/sys"
  [install]="extract archive codec platform/sys"
  [app]="install controls extract archive codec platform/forms platform/sys"
  [tools]="app install controls extract archive codec platform/forms platform/sys"
)
# Known places that still reach into a backend, each with its reason; the list only shrinks.
exempt=(
  # The emulated registry's Shell Folders values read whole: the registry class cannot
  # enumerate values yet.
  "tools/tesswipe/posix/UserFolders.cpp:platform/sys/posix/RegistryFile.h"
)
backends='platform/sys/(posix|win32)|platform/forms/(headless|win32|driver/[a-z0-9]+)'

# part: the part of src a path (below src/, or an include written from src) belongs to.
part_of() {
  case $1 in
    platform/sys/*) part=platform/sys ;;
    platform/forms/*) part=platform/forms ;;
    *) part=${1%%/*} ;;
  esac
}

faults=0
fault() {
  echo "$1: includes \"$2\": $3"
  faults=$((faults + 1))
}

files=$(git ls-files -co --exclude-standard -- src tools tests bench fuzz 2>/dev/null |
  grep -E '\.(c|cc|cpp|h|hpp|inl)$') ||
  files=$(find src tools tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \))
# Every quoted include of the tree as FILE:LINE:INCLUDE, in one pass.
while IFS=: read -r file _ inc; do
  case $file in
    src/*) part_of "${file#src/}"; from=$part ;;
    tools/*) from=tools ;;
    *) from=tests ;;
  esac
  # A header beside the including file is the folder's own business.
  [[ $inc != */* ]] && [ -f "${file%/*}/$inc" ] && continue
  if [[ $inc == *..* ]]; then
    [ "$from" = tests ] || fault "$file" "$inc" "reaches out of its folder by a relative path"
    continue
  fi
  part_of "$inc"; to=$part
  if [ -z "${may[$to]+known}" ] || [ "$to" = tools ]; then
    # Not a part of src: a header of tools (or of tests) that src has no business with.
    [[ $from != tests && $from != tools ]] && fault "$file" "$inc" "src includes only src"
    continue
  fi
  if [[ $inc =~ ^($backends)/ ]]; then
    backend=${BASH_REMATCH[1]}
    if [ "$from" != tests ] && [[ $file != src/$backend/* ]]; then
      allowed=no
      for e in "${exempt[@]}"; do [ "$e" = "$file:$inc" ] && allowed=yes; done
      [ $allowed = yes ] || fault "$file" "$inc" "a private header of the $backend backend"
    fi
  fi
  [ "$from" = tests ] && continue
  [ "$from" = "$to" ] && continue
  case " ${may[$from]} " in
    *" $to "*) ;;
    *) fault "$file" "$inc" "$from may not use $to" ;;
  esac
done < <(printf '%s\n' $files | xargs -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' 2>/dev/null |
  sed 's/^\([^:]*:[0-9]*:\)[^"]*"\([^"]*\)".*/\1\2/')

if [ $faults -ne 0 ]; then
  echo "check-layers: $faults include(s) against the layers"
  exit 1
fi
echo "check-layers: every include keeps to the layers"
