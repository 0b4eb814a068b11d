// CRC-32 against zlib and libdeflate on the same pre-faulted buffers, in one run: the
// 32768-byte chunks extraction hands over, and one large buffer.
#include "BenchCorpus.h"
#include "codec/Crc32.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

namespace {

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = bench_corpus::Binary(4u << 20);
  return data;
}

// Argument: bytes per call; the whole buffer is covered in calls of that size.
template <typename F> void Run(benchmark::State& state, F crc) {
  const auto& d = Data();
  const size_t chunk = static_cast<size_t>(state.range(0));
  uint32_t c = 0;
  for (auto _ : state) {
    for (size_t at = 0; at + chunk <= d.size(); at += chunk)
      c = crc(c, d.data() + at, chunk);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(d.size() / chunk * chunk));
}

void BM_Crc32_Tessaly(benchmark::State& state) {
  Run(state, [](uint32_t c, const uint8_t* p, size_t n) { return UpdateCrc(c, p, n); });
}
void BM_Crc32_Zlib(benchmark::State& state) {
  Run(state, [](uint32_t c, const uint8_t* p, size_t n) {
    return static_cast<uint32_t>(crc32(c, p, static_cast<uInt>(n)));
  });
}
void BM_Crc32_Libdeflate(benchmark::State& state) {
  Run(state, [](uint32_t c, const uint8_t* p, size_t n) { return libdeflate_crc32(c, p, n); });
}

} // namespace

BENCHMARK(BM_Crc32_Tessaly)->Arg(32768)->Arg(4 << 20);
BENCHMARK(BM_Crc32_Zlib)->Arg(32768)->Arg(4 << 20);
BENCHMARK(BM_Crc32_Libdeflate)->Arg(32768)->Arg(4 << 20);
BENCHMARK_MAIN();
