#!/usr/bin/env bash
# `tzip -q -o` extracting against `unzip -o -q`, `7z x` and `bsdtar -xf` (all of them
# quiet), side by side, on three archives: 20,000 tiny files in 200 folders (the
# per-file cost), 100 MB in 22,700 entries (an application payload), and a large one made
# from files every machine of this kind has (the C++ headers, cc1plus, the licences).
#
# Rounds are interleaved (every tool once per round, in a rotating order) and the median
# of the rounds is shown, so that a busy moment of the machine weighs on all alike.
# Every run extracts into a fresh, empty folder, and tzip gets a fresh machine folder
# each time. Also shown: system calls per extracted file (strace -c -f) and the peak
# memory (maximum resident set size, /usr/bin/time -v) on the large archive.
#
# Usage: compare-extract.sh [BUILD_DIR]; RUNS=n sets the rounds (default 5),
# CASES="tiny many large" picks the archives.
set -euo pipefail
build=${1:-build/release}
tzip=$(cd "$build" && pwd)/tools/tzip
runs=${RUNS:-5}
cases=${CASES:-tiny many large}
# On tmpfs when there is one, so that the disk does not set the pace.
work=$(mktemp -d -p "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$work"' EXIT

tools=(tzip unzip 7z bsdtar)
for t in unzip 7z bsdtar strace; do
  command -v "$t" >/dev/null || { echo "compare-extract: $t is not installed" >&2; exit 1; }
done

run_tool() { # tool archive: extracts into the current folder
  case $1 in
  tzip) TESSALY_MACHINE=$work/machine "$tzip" -q -o "$2" >/dev/null ;;
  unzip) unzip -o -q "$2" >/dev/null ;;
  7z) 7z x -y "$2" >/dev/null ;;
  bsdtar) bsdtar -xf "$2" >/dev/null ;;
  esac
}

fresh() {
  rm -rf "$work/out" "$work/machine"
  mkdir -p "$work/out"
}

# --- the archives -------------------------------------------------------------------
make_tiny() { # 20,000 files of a few bytes in 200 folders
  python3 - "$work/tiny" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(200):
    folder = os.path.join(root, "d%03d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "f%03d.txt" % f), "w") as out:
            out.write("file %d of folder %d\n" % (f, d))
PY
  (cd "$work/tiny" && zip -q -r -6 "$work/tiny.zip" .)
}

make_many() { # about 100 MB in 22,700 entries of mixed sizes and kinds
  python3 - "$work/many" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(14)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(4000)]
for i in range(22700):
    folder = os.path.join(root, "m%03d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    size = int(rng.lognormvariate(7.6, 1.1)) + 16
    size = min(size, 400000)
    if i % 10 == 9:  # some already packed data (images, archives)
        data = rng.randbytes(size)
    else:
        out = bytearray()
        while len(out) < size:
            out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
        data = bytes(out[:size])
    with open(os.path.join(folder, "e%05d.dat" % i), "wb") as f:
        f.write(data)
PY
  (cd "$work/many" && zip -q -r -6 "$work/many.zip" .)
}

make_large() {
  mkdir -p "$work/large"
  cp -r /usr/include/c++ "$work/large/include"
  cp "$(ls /usr/lib/gcc/x86_64-linux-gnu/*/cc1plus | tail -1)" "$work/large/"
  cp -r /usr/share/common-licenses "$work/large/licenses"
  (cd "$work/large" && zip -q -r -6 "$work/large.zip" .)
}

for c in $cases; do "make_$c"; done

# --- time: interleaved rounds, medians -------------------------------------------------
# Wall time, and processor time (user + system) which a busy machine disturbs less.
declare -A times cpu
for round in $(seq "$runs"); do
  for c in $cases; do
    n=${#tools[@]}
    for k in $(seq 0 $((n - 1))); do
      t=${tools[$(((k + round) % n))]}
      fresh
      (cd "$work/out" && /usr/bin/time -f "%e %U %S" -o "$work/t.txt" \
        bash -c "$(declare -f run_tool); tzip='$tzip' work='$work' run_tool $t '$work/$c.zip'")
      read -r w u sy < "$work/t.txt"
      times[$c.$t]+="$(awk -v w="$w" 'BEGIN { printf "%d", w * 1000 }') "
      cpu[$c.$t]+="$(awk -v u="$u" -v s="$sy" 'BEGIN { printf "%d", (u + s) * 1000 }') "
    done
  done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END {
  if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# --- system calls per file -----------------------------------------------------------
calls_per_file() { # tool case
  fresh
  (cd "$work/out" && TESSALY_MACHINE=$work/machine strace -c -f -o "$work/strace.txt" \
    bash -c "$(declare -f run_tool); tzip='$tzip' work='$work' run_tool $1 '$work/$2.zip'")
  local files calls
  files=$(find "$work/out" -type f | wc -l)
  # The shell that starts the tool adds a few dozen calls: nothing per file.
  calls=$(awk '$NF == "total" { print ($4 ~ /^[0-9]+$/) ? $4 : $3 }' "$work/strace.txt")
  awk -v c="$calls" -v f="$files" 'BEGIN { printf "%.1f", f ? c / f : 0 }'
}

echo "extraction, median of $runs interleaved rounds (ms); ratio = tool time / tzip time"
printf '%-13s %-28s %9s %9s %9s %9s   %s\n' case archive tzip unzip 7z bsdtar \
  "tzip faster by (unzip, 7z, bsdtar)"
for c in $cases; do
  entries=$(unzip -Z1 "$work/$c.zip" | wc -l)
  mib=$(( $(stat -c %s "$work/$c.zip") / 1048576 ))
  for kind in wall cpu; do
    declare -A med=()
    for t in "${tools[@]}"; do
      if [ $kind = wall ]; then med[$t]=$(echo "${times[$c.$t]}" | median)
      else med[$t]=$(echo "${cpu[$c.$t]}" | median); fi
    done
    printf '%-13s %-28s %9d %9d %9d %9d   %s\n' "$c ($kind)" "$entries entries, $mib MiB packed" \
      "${med[tzip]}" "${med[unzip]}" "${med[7z]}" "${med[bsdtar]}" \
      "$(awk -v a="${med[tzip]}" -v b="${med[unzip]}" -v c="${med[7z]}" -v d="${med[bsdtar]}" \
        'BEGIN { a = a ? a : 1; printf "%.2fx %.2fx %.2fx", b / a, c / a, d / a }')"
  done
done

for c in $cases; do
  [ "$c" = large ] && continue
  line="system calls per file, $c:"
  for t in "${tools[@]}"; do line+=" $t $(calls_per_file "$t" "$c")"; done
  echo "$line"
done

if [[ " $cases " == *" large "* ]]; then
  peak() { # KiB
    fresh
    (cd "$work/out" && TESSALY_MACHINE=$work/machine /usr/bin/time -v \
      bash -c "$(declare -f run_tool); tzip='$tzip' work='$work' run_tool $1 '$work/large.zip'" \
      2> "$work/time.txt")
    grep 'Maximum resident' "$work/time.txt" | awk '{print $NF}'
  }
  line="peak memory on large (KiB):"
  for t in "${tools[@]}"; do line+=" $t $(peak "$t")"; done
  echo "$line"
fi

# Every case: tzip's output is the tree it was made from.
for c in $cases; do
  fresh
  (cd "$work/out" && run_tool tzip "$work/$c.zip")
  if diff -r "$work/$c" "$work/out" >/dev/null; then
    echo "tzip output identical to the $c tree"
  else
    echo "tzip output DIFFERS from the $c tree"
    exit 1
  fi
done
