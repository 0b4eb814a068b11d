#!/usr/bin/env bash
# Shrink, Reduce and Implode decoding against Info-ZIP `unzip -t`, in one run.
# Each archive set is tested by `unzip -tqq` and by our decoder (`legacy_decode --test`,
# and `tzip -t` when it is built); the ratio is unzip's time over ours (above 1: faster).
# Times are CPU times (user + system) of the processes, which other load on the machine
# disturbs far less than wall-clock times.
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
command -v unzip >/dev/null && command -v hyperfine >/dev/null || { echo "needs unzip and hyperfine"; exit 1; }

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
  unzip_cmd="for f in $files; do unzip -tqq \$f >/dev/null; done"
  # One process per archive on both sides, so start-up costs weigh the same.
  ours_cmd="for f in $files; do $bench --test \$f; done"
  cmds=("$unzip_cmd" "$ours_cmd")
  tzip_ok=0
  if [ -x "$tzip" ]; then
    tzip_ok=1
    for f in $files; do "$tzip" -t "$f" >/dev/null 2>&1 || tzip_ok=0; done
  fi
  if [ $tzip_ok = 1 ]; then
    cmds+=("for f in $files; do $tzip -t \$f >/dev/null; done")
  fi
  hyperfine --warmup 1 --runs 10 --export-json "$work/$name.json" "${cmds[@]}" >/dev/null 2>&1
  python3 - "$work/$name.json" "$name" <<'PY'
import json, sys
r = [(x["user"] + x["system"]) * 1000 for x in json.load(open(sys.argv[1]))["results"]]
line = "%-20s %12.1f %12.1f %8.2f" % (sys.argv[2], r[0], r[1], r[0] / r[1])
if len(r) > 2:
    line += " %12.1f %8.2f" % (r[2], r[0] / r[2])
print(line)
PY
done
echo
echo "In-process decoding speed (Google Benchmark):"
"$bench" --benchmark_min_time=0.2 2>/dev/null | grep -E '^(fixture|generated)/'
