#!/usr/bin/env bash
# Runs the inflate+CRC and CRC-32 benchmarks (each side by side with zlib and libdeflate
# in one run) and prints the throughput ratios against the goals. Repetitions of the
# decoders are interleaved in random order, so that load from elsewhere on the machine
# falls on all of them alike; the figures are medians.
set -euo pipefail
build=${1:-build/release}
for prog in bench_inflate bench_crc32; do
  "$build/bench/$prog" --benchmark_repetitions="${REPS:-9}" --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    --benchmark_format=json 2>/dev/null > "/tmp/$prog.$$.json"
done
# The same goal measured the steadier way on a loaded machine: rounds of back-to-back
# runs, one ratio per round, in processor time; medians.
"$build/bench/bench_inflate" --ratios="${ROUNDS:-31}" > "/tmp/bench_inflate.$$.ratios"
python3 - "/tmp/bench_inflate.$$.json" "/tmp/bench_crc32.$$.json" "/tmp/bench_inflate.$$.ratios" \
  "${ROUNDS:-31}" <<'PY'
import json, sys
def medians(path):
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            out[b["run_name"]] = b["bytes_per_second"]
    return out
inf = medians(sys.argv[1])
crc = medians(sys.argv[2])
names = {0: "text (C++ headers, licences)", 1: "machine code (cc1plus)",
         2: "machine code, literals only"}
print("inflate + CRC-32, MB/s and ratios (goal: >= 1.5x zlib, >= 1.0x libdeflate)")
for arg, label in names.items():
    t = inf[f"BM_InflateCrc_Tessaly/{arg}"]; tc = inf[f"BM_InflateCrc_TessalyCopy/{arg}"]
    z = inf[f"BM_InflateCrc_Zlib/{arg}"]; l = inf[f"BM_InflateCrc_Libdeflate/{arg}"]
    print(f"  {label:30s} tessaly {t/1e6:7.0f} (with copy {tc/1e6:7.0f})  zlib {z/1e6:6.0f}"
          f"  libdeflate {l/1e6:6.0f}  | x zlib {t/z:.2f} ({tc/z:.2f})  x libdeflate {t/l:.2f} ({tc/l:.2f})")
print("CRC-32, MB/s and ratios (goal: >= 0.9x libdeflate)")
for size in (32768, 4194304):
    t = crc[f"BM_Crc32_Tessaly/{size}"]; z = crc[f"BM_Crc32_Zlib/{size}"]; l = crc[f"BM_Crc32_Libdeflate/{size}"]
    print(f"  {size:8d}-byte calls: tessaly {t/1e6:7.0f}  zlib {z/1e6:6.0f}  libdeflate {l/1e6:6.0f}"
          f"  | x zlib {t/z:.2f}  x libdeflate {t/l:.2f}")
# The literals-only stream is the machine code coded without matches: it shows what a
# literal alone costs each decoder. "Both reading": libdeflate first copies its input into
# its own buffer, as our decoder's input passes through the layer's buffer (the read of an
# extraction).
print(f"inflate + CRC-32 against libdeflate, median of {sys.argv[4]} back-to-back rounds (processor time)")
for line in open(sys.argv[3]):
    kind, plain, copied, size, ours, theirs, read = line.split()
    print(f"  {names[int(kind)]:30s} x libdeflate {plain} (with copy {copied}; both reading {read}),"
          f" {size} bytes: {ours} ms against {theirs} ms")
PY
rm -f /tmp/bench_inflate.$$.json /tmp/bench_crc32.$$.json /tmp/bench_inflate.$$.ratios
