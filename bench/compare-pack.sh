#!/usr/bin/env bash
# tessaly-pack building a setup from a standard corpus folder against `zip -r -9` (time
# and size) and `7z a -tzip` for reference, side by side in one run, on the standard
# corpus of bench/corpus.sh.
# Usage: compare-pack.sh [BUILD] ; CORPUS_MB (default 100) scales it, RUNS (default 3).
set -euo pipefail
build=${1:-build/release}
pack=$(cd "$build" && pwd)/tools/tessaly-pack
work=$(mktemp -d -p "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$work"' EXIT
export TESSALY_MACHINE=$work/machine
corpus=$work/corpus
mkdir -p "$corpus"
budget=$(( ${CORPUS_MB:-100} * 1048576 ))
runs=${RUNS:-3}

. "$(dirname "$0")/corpus.sh"
make_corpus "$corpus" "$budget"
files=$(find "$corpus" -type f | wc -l)
bytes=$(du -sb "$corpus" | cut -f1)
{ echo "Application Name=Corpus"
  (cd "$corpus" && LC_ALL=C ls) | sed 's/^/Install<Program Files=/'; } >"$work/corpus.inf"
yes 'setup stub' | head -c 400000 >"$work/stub.bin" || true

# Best of $runs runs: "wall_ms cpu_ms" (cpu = user + sys, the fairer figure on a busy
# machine).
best() {
  local best_w=999999999 best_c=999999999
  for _ in $(seq "$runs"); do
    rm -f "$work"/out.*
    /usr/bin/time -f "%e %U %S" -o "$work/t.txt" "$@" >/dev/null 2>&1
    read -r w u s <"$work/t.txt"
    local wm cm
    wm=$(awk -v w="$w" 'BEGIN { printf "%d", w * 1000 }')
    cm=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%d", (u + s) * 1000 }')
    [ "$wm" -lt "$best_w" ] && best_w=$wm
    [ "$cm" -lt "$best_c" ] && best_c=$cm
  done
  echo "$best_w $best_c"
}

echo "corpus: $files files, $(( bytes / 1048576 )) MiB"
read -r w_pack c_pack <<<"$(best "$pack" -q --no-uninstaller --stub "$work/stub.bin" --from "$corpus" "$work/corpus.inf" -o "$work/out.exe")"
"$pack" -q --no-uninstaller --stub "$work/stub.bin" --from "$corpus" "$work/corpus.inf" -o "$work/keep.exe"
s_pack=$(( $(stat -c %s "$work/keep.exe") - 400000 ))
read -r w_zip c_zip <<<"$(best bash -c "cd '$corpus' && zip -q -r -9 '$work/out.zip' .")"
(cd "$corpus" && zip -q -r -9 "$work/keep.zip" .)
s_zip=$(stat -c %s "$work/keep.zip")
read -r w_7z c_7z <<<"$(best bash -c "cd '$corpus' && 7z a -tzip '$work/out.7z.zip' . >/dev/null")"
(cd "$corpus" && 7z a -tzip "$work/keep.7z.zip" . >/dev/null)
s_7z=$(stat -c %s "$work/keep.7z.zip")

awk -v a="$w_pack" -v b="$w_zip" -v c="$w_7z" -v x="$c_pack" -v y="$c_zip" -v z="$c_7z" \
  -v sa="$s_pack" -v sb="$s_zip" -v sc="$s_7z" 'BEGIN {
  printf "                 wall ms   cpu ms      bytes   pack faster by (wall, cpu)   size vs pack\n"
  printf "tessaly-pack    %8d %8d %10d\n", a, x, sa
  printf "zip -r -9       %8d %8d %10d   %.2fx  %.2fx                 %.4f\n", b, y, sb, b / (a ? a : 1), y / (x ? x : 1), sb / sa
  printf "7z a -tzip      %8d %8d %10d   %.2fx  %.2fx                 %.4f\n", c, z, sc, c / (a ? a : 1), z / (x ? x : 1), sc / sa }'
echo "(tessaly-pack's bytes: its archive, without the stub; its time includes the lint and the read-back check)"
