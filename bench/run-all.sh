#!/usr/bin/env bash
# Runs every comparison script of bench/ against the given build folder.
set -euo pipefail
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
for s in "$here"/compare-*.sh; do
  [ -e "$s" ] || continue
  echo "== $(basename "$s")"
  bash "$s" "$build"
done
