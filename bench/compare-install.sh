#!/usr/bin/env bash
# A complete unattended install (`tessaly-setup /VERYSILENT /DIR=...` of a native setup made
# by tessaly-pack) against `unzip -o -q` of the same files zipped with `zip -9` into a
# folder, side by side in one run, on the standard corpus of bench/corpus.sh at two sizes
# (peak memory must not grow with the payload).
#
# The install writes the data more often than unzip: the payload copy into "backup.zip",
# the extraction into the staging folder, the placement into the destination. Each setup
# run gets a fresh emulated machine and a fresh folder holding only the setup; each unzip
# a fresh empty folder. Rounds are interleaved (both tools once per round, the order
# alternating) and the medians are shown: wall and CPU time (user + system) and the peak
# memory (maximum resident set size, /usr/bin/time -v). The first round also checks that
# the install placed every file with its bytes. Last, the peak memory of installs of the
# same number of files at two file sizes.
#
# Usage: compare-install.sh [BUILD]; SIZES="100 25" (MiB of payload), RUNS=5 rounds;
# BASELINE=OTHER_BUILD adds that build's setup program as a third contestant (before and
# after a change, in the same rounds).
set -euo pipefail
build=${1:-build/release}
tools=$(cd "$build" && pwd)/tools
runs=${RUNS:-5}
sizes=${SIZES:-100 25}
# On tmpfs when there is one, so that the disk does not set the pace; staging folder,
# machine and unzip's folder on the same file system.
work=$(mktemp -d -p "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$work"' EXIT
for t in unzip zip /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "compare-install: $t is not installed" >&2; exit 1; }
done
for t in tessaly-pack tessaly-setup; do
  [ -x "$tools/$t" ] || { echo "compare-install: $tools/$t is not built" >&2; exit 1; }
done
. "$(dirname "$0")/corpus.sh"
export TESSALY_MACHINE=$work/machine

# One timed run: "wall_ms cpu_ms peak_kib", and the command's exit status must be 0.
timed() {
  if ! /usr/bin/time -v -o "$work/t.txt" "$@" >"$work/out.txt" 2>&1; then
    echo "compare-install: failed: $*" >&2
    cat "$work/out.txt" "$work/t.txt" >&2
    exit 1
  fi
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
    /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
    END { printf "%d %d %d\n", w * 1000, (u + s) * 1000, m }' "$work/t.txt"
}

baseline=${BASELINE:+$(cd "$BASELINE" && pwd)/tools/tessaly-setup}
contestants="setup unzip${baseline:+ baseline}"

run_setup() { # size [file name prefix]
  rm -rf "$TESSALY_MACHINE" "$work/dl"
  mkdir -p "$work/dl"
  cp "$work/${2:-setup}-$1" "$work/dl/setup"
  timed "$work/dl/setup" /VERYSILENT '/DIR=C:\Corpus'
}

run_unzip() { # size
  rm -rf "$work/unzipped"
  mkdir -p "$work/unzipped"
  timed unzip -o -q "$work/corpus-$1.zip" -d "$work/unzipped"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

printf '%-9s %-28s %9s %9s %9s\n' payload tool "wall ms" "cpu ms" "peak KiB"
for size in $sizes; do
  corpus=$work/corpus-$size
  make_corpus "$corpus" $(( size * 1048576 ))
  { echo "Application Name=Corpus"
    (cd "$corpus" && LC_ALL=C ls) | sed 's/^/Install<Program Files=/'; } >"$work/corpus-$size.inf"
  "$tools/tessaly-pack" -q --no-uninstaller --stub "$tools/tessaly-setup" --from "$corpus" \
    "$work/corpus-$size.inf" -o "$work/setup-$size"
  [ -z "$baseline" ] || "$tools/tessaly-pack" -q --no-uninstaller --stub "$baseline" \
    --from "$corpus" "$work/corpus-$size.inf" -o "$work/baseline-$size"
  (cd "$corpus" && zip -q -9 -r "$work/corpus-$size.zip" .)
  files=$(find "$corpus" -type f | wc -l)
  bytes=$(du -sb "$corpus" | cut -f1)

  for t in $contestants; do : >"$work/$t.txt"; done
  for round in $(seq "$runs"); do
    order=$contestants
    [ $(( round % 2 )) -eq 1 ] || order=$(echo "$contestants" | tr ' ' '\n' | tac | tr '\n' ' ')
    for t in $order; do
      case $t in
      setup) run_setup "$size" >>"$work/setup.txt" ;;
      unzip) run_unzip "$size" >>"$work/unzip.txt" ;;
      baseline) run_setup "$size" baseline >>"$work/baseline.txt" ;;
      esac
    done
    if [ "$round" -eq 1 ]; then
      run_setup "$size" >/dev/null
      dest=$(find "$TESSALY_MACHINE" -maxdepth 2 -iname Corpus -type d | head -1)
      # The destination also holds the setup script's copy.
      diff -rq -x autorun1.inf "$corpus" "$dest" >"$work/diff.txt" 2>&1 || {
        echo "compare-install: the install did not place the corpus:" >&2
        head "$work/diff.txt" >&2
        exit 1
      }
    fi
  done
  label="$(( bytes / 1048576 )) MiB"
  for t in $contestants; do
    w=$(cut -d' ' -f1 "$work/$t.txt" | median)
    c=$(cut -d' ' -f2 "$work/$t.txt" | median)
    m=$(cut -d' ' -f3 "$work/$t.txt" | median)
    eval "w_$t=$w c_$t=$c m_$t=$m"
    case $t in
    setup) name="tessaly-setup /VERYSILENT" ;;
    unzip) name="unzip -o -q (zip -9)" ;;
    baseline) name="baseline tessaly-setup" ;;
    esac
    printf '%-9s %-28s %9d %9d %9d\n' "$label" "$name" "$w" "$c" "$m"
  done
  awk -v a="$w_setup" -v b="$w_unzip" -v x="$c_setup" -v y="$c_unzip" -v f="$files" \
    -v s="$(stat -c %s "$work/setup-$size")" -v z="$(stat -c %s "$work/corpus-$size.zip")" 'BEGIN {
    printf "          %d files; setup/unzip: wall %.2fx, cpu %.2fx (goal: at most 1.3x); setup %d bytes, zip %d bytes\n",
      f, a / (b ? b : 1), x / (y ? y : 1), s, z }'
  [ -z "$baseline" ] || awk -v a="$w_baseline" -v b="$w_unzip" -v x="$c_baseline" -v y="$c_unzip" \
    -v p="$w_setup" 'BEGIN { printf "          baseline/unzip: wall %.2fx, cpu %.2fx; this build %.2fx faster (wall)\n",
      a / (b ? b : 1), x / (y ? y : 1), a / (p ? p : 1) }'
  rm -rf "$corpus" "$work/unzipped"
done
echo "(median of $runs interleaved rounds; peak = maximum resident set size; goal: at most 16 MiB)"

# The corpus grows in files as well as in bytes, and the setup keeps a little for every
# file (its script line, its directory entry). Peak memory at one number of files and two
# sizes of them shows what the bytes cost: nothing.
python3 - "$work/flat" <<'PY'
import os, random, sys
r = random.Random(2)
for name, size in (("small", 4096), ("large", 256 * 1024)):
    folder = os.path.join(sys.argv[1], name)
    os.makedirs(folder)
    for i in range(400):  # half text, half random bytes
        data = (r.randbytes(size) if i % 2 else
                (("line %d of file %d\n" % (i, i)) * (size // 8)).encode()[:size])
        open(os.path.join(folder, "f%04d.bin" % i), "wb").write(data)
PY
for kind in small large; do
  { echo "Application Name=Flat"
    (cd "$work/flat/$kind" && LC_ALL=C ls) | sed 's/^/Install<Program Files=/'; } >"$work/flat-$kind.inf"
  "$tools/tessaly-pack" -q --no-uninstaller --stub "$tools/tessaly-setup" \
    --from "$work/flat/$kind" "$work/flat-$kind.inf" -o "$work/setup-flat-$kind"
  : >"$work/flat.txt"
  for _ in $(seq "$runs"); do run_setup "flat-$kind" >>"$work/flat.txt"; done
  printf '400 files of %-8s peak %d KiB, wall %d ms\n' "$([ $kind = small ] && echo 4 KiB: || echo 256 KiB:)" \
    "$(cut -d' ' -f3 "$work/flat.txt" | median)" "$(cut -d' ' -f1 "$work/flat.txt" | median)"
done
