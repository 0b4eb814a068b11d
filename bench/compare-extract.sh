#!/usr/bin/env bash
# tzip extracting a large archive against `unzip -o -q` and `7z x`, on one corpus made
# from files every machine of this kind has (the C++ headers, cc1plus, the licence
# texts), each run in a fresh folder; prints the times, the ratios and the peak memory
# (maximum resident set size from /usr/bin/time -v) of each tool.
set -euo pipefail
build=${1:-build/release}
tzip=$(cd "$build" && pwd)/tools/tzip
# On tmpfs when there is one, so that the disk does not set the pace.
work=$(mktemp -d -p "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
mkdir -p "$corpus"
cp -r /usr/include/c++ "$corpus/include"
cp /usr/lib/gcc/x86_64-linux-gnu/12/cc1plus "$corpus/"
cp -r /usr/share/common-licenses "$corpus/licenses"
( cd "$corpus" && zip -q -r -6 "$work/large.zip" . )
# A smaller one of the same kind: peak memory must not grow with the archive's size.
( cd "$corpus" && zip -q -r -6 "$work/small.zip" licenses include/c++/12/bits )
export TESSALY_MACHINE=$work/machine
runs=${RUNS:-5}

# Best of $runs runs, each in a fresh, empty folder: "wall_ms cpu_ms" (cpu = user + sys).
# On a busy machine the processor time is the fairer measure; both are shown.
best() {
  local best_w=999999999 best_c=999999999
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    ( cd "$work/out" && /usr/bin/time -f "%e %U %S" -o "$work/t.txt" "$@" > /dev/null )
    read -r w u s < "$work/t.txt"
    local wm cm
    wm=$(awk -v w="$w" 'BEGIN { printf "%d", w * 1000 }')
    cm=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%d", (u + s) * 1000 }')
    [ "$wm" -lt "$best_w" ] && best_w=$wm
    [ "$cm" -lt "$best_c" ] && best_c=$cm
  done
  echo "$best_w $best_c"
}
peak() { # KiB
  rm -rf "$work/out" && mkdir -p "$work/out"
  ( cd "$work/out" && /usr/bin/time -v "$@" > /dev/null 2> "$work/time.txt" )
  grep 'Maximum resident' "$work/time.txt" | awk '{print $NF}'
}

size=$(stat -c %s "$work/large.zip")
echo "archive: $(( size / 1048576 )) MiB, $(unzip -Z1 "$work/large.zip" | wc -l) entries"
read -r w_tzip c_tzip <<< "$(best "$tzip" -o "$work/large.zip")"
read -r w_unzip c_unzip <<< "$(best unzip -o -q "$work/large.zip")"
read -r w_7z c_7z <<< "$(best 7z x -y "$work/large.zip")"
awk -v a="$w_tzip" -v b="$w_unzip" -v c="$w_7z" -v x="$c_tzip" -v y="$c_unzip" -v z="$c_7z" 'BEGIN {
  printf "             wall ms   cpu ms   tzip faster by (wall, cpu)\n"
  printf "tzip        %8d %8d\n", a, x
  printf "unzip -o -q %8d %8d   %.2fx  %.2fx\n", b, y, b / (a ? a : 1), y / (x ? x : 1)
  printf "7z x        %8d %8d   %.2fx  %.2fx\n", c, z, c / (a ? a : 1), z / (x ? x : 1) }'
echo "peak memory (KiB): tzip large $(peak "$tzip" -o "$work/large.zip"), small $(peak "$tzip" -o "$work/small.zip"); unzip large $(peak unzip -o -q "$work/large.zip"); 7z large $(peak 7z x -y "$work/large.zip")"
# The extracted tree is the corpus.
rm -rf "$work/out" && mkdir -p "$work/out" && ( cd "$work/out" && "$tzip" -o "$work/large.zip" > /dev/null )
diff -r "$corpus" "$work/out" > /dev/null && echo "tzip output identical to the corpus"
