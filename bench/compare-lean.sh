#!/usr/bin/env bash
# The setup against the tools a person would compare it with, every row in one run with
# the rounds interleaved (each contestant of each row once per round, the order turning
# round by round), medians of wall and CPU time (user + system) and peak memory
# (/usr/bin/time -v), and the machine's load before and after:
#
#   silent install of many tiny files          vs unzip -o -q (and system calls per file)
#   a one-file payload (the fixed cost)        vs unzip -o -q
#   a payload of many mid-sized files          vs unzip -o -q
#   one large file                             vs unzip -o -q and cp -r of the unpacked folder
#   building a setup of the large file         vs zip -9 (peak memory too)
#   the stubs as they are built
#
# Inputs are made before the first round (the large file is generated text, written once
# so its pages are in memory); every setup run gets a fresh emulated machine, every unzip
# and cp an empty folder, outside the timed part.
#
# Usage: compare-lean.sh [BUILD] [--full]
#   quick (default): 2,000 tiny files, 10 MB in 200 files, one 64 MiB file, RUNS=3
#   --full: 20,000 tiny files, 100 MB in 2,000 files, one 1 GiB file, RUNS=5
set -euo pipefail
build=build/release
full=0
for a in "$@"; do
  case $a in
  --full) full=1 ;;
  *) build=$a ;;
  esac
done
tools=$(cd "$build" && pwd)/tools
if [ $full -eq 1 ]; then
  tiny=20000 mid_files=2000 mid_mb=100 big_mb=1024 runs=${RUNS:-5}
else
  tiny=2000 mid_files=200 mid_mb=10 big_mb=64 runs=${RUNS:-3}
fi
for t in unzip zip cp /usr/bin/time python3; do
  command -v "$t" >/dev/null || { echo "compare-lean: $t is not installed" >&2; exit 1; }
done
for t in tessaly-pack tessaly-setup; do
  [ -x "$tools/$t" ] || { echo "compare-lean: $tools/$t is not built" >&2; exit 1; }
done
work=$(mktemp -d -p "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$work"' EXIT
export TESSALY_MACHINE=$work/machine
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# ---- inputs
echo "making the inputs in $work ..." >&2
python3 - "$work" "$tiny" "$mid_files" "$mid_mb" <<'PY'
import os, random, sys
work, tiny, mid_files, mid_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
r = random.Random(24)
def folder(name):
    p = os.path.join(work, "in", name)
    os.makedirs(p)
    return p
t = folder("tiny")
for i in range(tiny):
    open(os.path.join(t, "f%05d.txt" % i), "w").write("%09d\n" % i)
open(os.path.join(folder("one"), "readme.txt"), "w").write("one file\n")
m = folder("mid")
size = mid_mb * 1000000 // mid_files
for i in range(mid_files):  # half text, half random bytes
    data = (r.randbytes(size) if i % 2 else
            (("line %d of file %d\n" % (i, i)) * (size // 10 + 1)).encode()[:size])
    open(os.path.join(m, "m%05d.bin" % i), "wb").write(data)
PY
mkdir -p "$work/in/big"
# Text of random words: compressible as real data is, not a run of one byte.
{ base64 -w 76 /dev/urandom || true; } | head -c $(( big_mb * 1048576 )) >"$work/in/big/large.dat"

for set in tiny one mid big; do
  { echo "Application Name=Bench $set"; echo "DestinationDir=Program Files\\Bench"
    (cd "$work/in/$set" && LC_ALL=C ls) | sed 's/^/Install<Program Files=/'; } >"$work/$set.inf"
  "$tools/tessaly-pack" -q --no-uninstaller --stub "$tools/tessaly-setup" --from "$work/in/$set" \
    "$work/$set.inf" -o "$work/setup-$set"
  (cd "$work/in/$set" && zip -q -9 -r "$work/$set.zip" .)
done

# One timed run: appends "wall_ms cpu_ms peak_kib" to the row's file.
timed() { # result-file command...
  local out=$1
  shift
  if ! /usr/bin/time -v -o "$work/t.txt" "$@" >"$work/out.txt" 2>&1; then
    echo "compare-lean: failed: $*" >&2
    cat "$work/out.txt" "$work/t.txt" >&2
    exit 1
  fi
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
    /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
    END { printf "%d %d %d\n", w * 1000, (u + s) * 1000, m }' "$work/t.txt" >>"$out"
}

fresh() { rm -rf "$TESSALY_MACHINE" "$work/dl" "$work/u" "$work/cp"; mkdir -p "$work/dl" "$work/u"; }

run() { # contestant set
  local r=$work/r-$1-$2.txt
  case $1 in
  setup)
    fresh
    ln -f "$work/setup-$2" "$work/dl/setup"
    timed "$r" "$work/dl/setup" /VERYSILENT '/DIR=C:\Bench' ;;
  unzip)
    fresh
    timed "$r" unzip -o -q "$work/$2.zip" -d "$work/u" ;;
  cp)
    fresh
    timed "$r" cp -r "$work/in/$2" "$work/cp" ;;
  pack)
    rm -f "$work/packed"
    timed "$r" "$tools/tessaly-pack" -q --no-uninstaller --stub "$tools/tessaly-setup" \
      --from "$work/in/$2" "$work/$2.inf" -o "$work/packed" ;;
  zip)
    rm -f "$work/zipped.zip"
    timed "$r" sh -c "cd '$work/in/$2' && zip -q -9 -r '$work/zipped.zip' ." ;;
  esac
}

rows="setup:tiny unzip:tiny setup:one unzip:one setup:mid unzip:mid setup:big unzip:big cp:big pack:big zip:big"
for round in $(seq "$runs"); do
  echo "round $round of $runs ..." >&2
  order=$rows
  [ $(( round % 2 )) -eq 1 ] || order=$(echo "$rows" | tr ' ' '\n' | tac | tr '\n' ' ')
  for c in $order; do run "${c%%:*}" "${c##*:}"; done
done

# The install placed every file with its bytes.
fresh
ln -f "$work/setup-tiny" "$work/dl/setup"
"$work/dl/setup" /VERYSILENT '/DIR=C:\Bench'
# (The destination also holds the setup script's copy.)
diff -rq -x autorun1.inf "$work/in/tiny" "$TESSALY_MACHINE/drive_c/Bench" >"$work/diff.txt" 2>&1 || {
  echo "compare-lean: the install did not place the tiny files:" >&2
  head "$work/diff.txt" >&2
  exit 1
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
col() { cut -d' ' -f"$2" "$work/r-$1.txt" | median; }

label() {
  case $1 in
  tiny) echo "$tiny tiny files" ;;
  one) echo "one-file payload" ;;
  mid) echo "$mid_mb MB in $mid_files files" ;;
  big) echo "one $big_mb MiB file" ;;
  esac
}
name() {
  case $1 in
  setup) echo "tessaly-setup /VERYSILENT" ;;
  unzip) echo "unzip -o -q" ;;
  cp) echo "cp -r" ;;
  pack) echo "tessaly-pack (level 9)" ;;
  zip) echo "zip -9 -r" ;;
  esac
}

printf '%-22s %-26s %9s %9s %10s %12s\n' case tool "wall ms" "cpu ms" "peak KiB" "vs"
line() { # contestant set reference-contestant
  local w c m ref
  w=$(col "$1-$2" 1) c=$(col "$1-$2" 2) m=$(col "$1-$2" 3)
  ref=""
  if [ -n "${3:-}" ]; then
    ref=$(awk -v a="$w" -v b="$(col "$3-$2" 1)" -v n="$3" 'BEGIN { printf "%.2fx %s", a / (b ? b : 1), n }')
  fi
  printf '%-22s %-26s %9d %9d %10d %12s\n' "$(label "$2")" "$(name "$1")" "$w" "$c" "$m" "$ref"
}
line setup tiny unzip; line unzip tiny
line setup one unzip; line unzip one
line setup mid unzip; line unzip mid
line setup big unzip; line setup big cp; line unzip big; line cp big
line pack big zip; line zip big
echo "(wall-time ratios against the reference; median of $runs interleaved rounds)"

# System calls per file of the tiny install and of unzip (strace -c -f).
if command -v strace >/dev/null; then
  fresh
  ln -f "$work/setup-tiny" "$work/dl/setup"
  strace -c -f -o "$work/st-setup.txt" "$work/dl/setup" /VERYSILENT '/DIR=C:\Bench' >/dev/null 2>&1
  strace -c -f -o "$work/st-unzip.txt" unzip -o -q "$work/tiny.zip" -d "$work/u" >/dev/null 2>&1
  total() { awk '$NF == "total" { print $4 }' "$1"; }
  awk -v s="$(total "$work/st-setup.txt")" -v u="$(total "$work/st-unzip.txt")" -v n="$tiny" \
    'BEGIN { printf "system calls per tiny file: setup %.1f, unzip %.1f\n", s / n, u / n }'
fi

echo "stubs as built:"
for f in "$tools/tessaly-setup" "$tools/../../mingw-i686/tools/tessaly-setup.exe" \
  "$tools/../../mingw-x86_64/tools/tessaly-setup.exe"; do
  [ -e "$f" ] && printf '  %-44s %10d bytes\n' "$(realpath --relative-to="$tools/../.." "$f")" "$(stat -c %s "$f")"
done
echo "load average: before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
