#!/usr/bin/env bash
# Listing a 60,000-entry archive: tzip -l against Info-ZIP's unzip -l on the same
# file, in one run. Prints both mean times and their ratio (below 1: tzip is faster).
set -euo pipefail
build=${1:-build/release}
tzip="$build/tools/tzip"
[ -x "$tzip" ] || { echo "no $tzip: build the tzip target first" >&2; exit 1; }
command -v unzip > /dev/null || { echo "unzip is not installed" >&2; exit 1; }

data="$build/bench-data"
zip_file="$data/listing-60000.zip"
mkdir -p "$data"
if [ ! -s "$zip_file" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/files"
  # 60,000 small files in 60 folders (no folder entries), like a large application tree.
  for d in $(seq -w 1 60); do
    mkdir "$tmp/files/folder$d"
    (cd "$tmp/files/folder$d" && seq -w 1 1000 | sed 's/$/.txt/' | xargs touch)
  done
  (cd "$tmp/files" && zip -q -r -X -D "$OLDPWD/$zip_file.part" .)
  mv "$zip_file.part" "$zip_file"
fi
machine=$(mktemp -d)
export TESSALY_MACHINE="$machine"
entries=$(unzip -l "$zip_file" | tail -1 | awk '{print $2}')
echo "archive: $zip_file ($entries entries)"

runs=${RUNS:-10}
measure() { # command... -> mean nanoseconds over $runs runs, after one warm-up run
  "$@" > /dev/null
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$@" > /dev/null; done
  end=$(date +%s%N)
  echo "$(( (end - start) / runs ))"
}
if command -v hyperfine > /dev/null; then
  csv=$(mktemp)
  hyperfine -N --warmup 3 --runs "$runs" --export-csv "$csv" \
    "$tzip -l $zip_file" "unzip -l $zip_file" > /dev/null
  t_tzip=$(awk -F, 'NR==2 {printf "%d", $2 * 1e9}' "$csv")
  t_unzip=$(awk -F, 'NR==3 {printf "%d", $2 * 1e9}' "$csv")
  rm -f "$csv"
else
  t_tzip=$(measure "$tzip" -l "$zip_file")
  t_unzip=$(measure unzip -l "$zip_file")
fi
rm -rf "$machine"
awk -v a="$t_tzip" -v b="$t_unzip" 'BEGIN {
  printf "tzip -l : %8.2f ms\nunzip -l: %8.2f ms\nratio tzip/unzip: %.2f\n", a / 1e6, b / 1e6, a / b }'
