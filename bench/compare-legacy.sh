#!/usr/bin/env bash
# Shrink, Reduce and Implode decoding against Info-ZIP `unzip -t`, in one run.
# Each archive set is tested by `unzip -tqq` and by our decoder (`legacy_decode --test`,
# and `tzip -t` when it is built); the ratio is unzip's time over ours (above 1: faster).
# Times are CPU times (user + system) of the processes, which other load on the machine
# disturbs far less than wall-clock times; the tools take turns round by round (in a
# rotating order) and the median of the rounds is shown. ROUNDS=n sets the rounds (11).
# Info-ZIP cannot decode Reduce, so Reduce is timed by the Google Benchmark run alone.
set -euo pipefail
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
case $build in /*) ;; *) build=$root/$build ;; esac
bench=$build/bench/legacy_decode
tzip=$build/tools/tzip
fixtures=${TESSALY_SHARED_DIR:-$root/../shared}/fixtures/legacy
[ -x "$bench" ] || { echo "missing $bench (build the release preset first)"; exit 1; }
command -v unzip >/dev/null || { echo "needs unzip"; exit 1; }
rounds=${ROUNDS:-11}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-archives "$work"

declare -A sets
sets[generated_shrink]="$work/gen_shrink.zip"
sets[generated_implode]="$(ls "$work"/gen_implode_*.zip | tr '\n' ' ')"
if [ -d "$fixtures" ]; then
  sets[fixture_shrink]="$fixtures/shrink.zip"
  sets[fixture_implode]="$(ls "$fixtures"/implode_*.zip | tr '\n' ' ')"
fi

printf '%-20s %12s %12s %8s %12s %8s\n' set "unzip cpu ms" "ours cpu ms" ratio "tzip cpu ms" ratio
for name in generated_shrink generated_implode fixture_shrink fixture_implode; do
  [ -n "${sets[$name]:-}" ] || continue
  files=${sets[$name]}
  # Both must pass before their times mean anything.
  for f in $files; do unzip -tqq "$f" >/dev/null; done
  "$bench" --test $files
  # One process per archive on every side, so start-up costs weigh the same.
  cmds=("for f in $files; do unzip -tqq \$f >/dev/null; done"
        "for f in $files; do '$bench' --test \$f; done")
  tzip_ok=0
  if [ -x "$tzip" ]; then
    tzip_ok=1
    for f in $files; do "$tzip" -t "$f" >/dev/null 2>&1 || tzip_ok=0; done
  fi
  if [ $tzip_ok = 1 ]; then
    cmds+=("for f in $files; do '$tzip' -t \$f >/dev/null; done")
  fi
  # Processor time from the children's resource usage (microseconds, where time(1) has
  # hundredths of a second).
  python3 - "$name" "$rounds" "${cmds[@]}" <<'PY2'
import resource, statistics, subprocess, sys
name, rounds, cmds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
def cpu_ms(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["bash", "-c", cmd], check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return 1000 * (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
times = [[] for _ in cmds]
for rnd in range(rounds + 1):  # round 0 warms the caches and is not counted
    for j in range(len(cmds)):
        k = (j + rnd) % len(cmds)
        t = cpu_ms(cmds[k])
        if rnd:
            times[k].append(t)
r = [statistics.median(t) for t in times]
line = "%-20s %12.1f %12.1f %8.2f" % (name, r[0], r[1], r[0] / r[1])
if len(r) > 2:
    line += " %12.1f %8.2f" % (r[2], r[0] / r[2])
print(line)
PY2
done
echo
echo "In-process decoding speed (Google Benchmark):"
"$bench" --benchmark_min_time=0.2 2>/dev/null | grep -E '^(fixture|generated)/'
