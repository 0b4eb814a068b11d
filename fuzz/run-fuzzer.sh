#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time from its seeds (and any seeds a
# generator script placed beside them); fails on any crash, leak or sanitizer report.
set -euo pipefail
bin=$1 seeds=$2 corpus=$3 seconds=$4
mkdir -p "$corpus"
[ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
cd "$(dirname "$corpus")"
exec "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 "$corpus"
