// Inflate with CRC-32 against zlib and libdeflate on the same raw Deflate streams, in one
// run. Each side decodes into a pre-faulted buffer and computes the CRC of the output.
// Reported as bytes of output per second.
#include "BenchCorpus.h"
#include "extract/Crc32.h"
#include "extract/DecoderIO.h"
#include "extract/Inflate.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace {

using Bytes = std::vector<uint8_t>;

struct TStream {
  Bytes Plain;
  Bytes Packed;
  uint32_t Crc;
};

Bytes RawDeflate(const Bytes& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const TStream& Corpus(int kind) {
  static std::map<int, TStream> cache;
  auto it = cache.find(kind);
  if (it != cache.end()) return it->second;
  TStream s;
  s.Plain = kind == 0 ? bench_corpus::Text() : bench_corpus::Binary();
  s.Packed = RawDeflate(s.Plain, 6);
  s.Crc = static_cast<uint32_t>(crc32(0, s.Plain.data(), static_cast<uInt>(s.Plain.size())));
  return cache.emplace(kind, std::move(s)).first->second;
}

// Our decoder handing its output on in 32768-byte chunks. With an output buffer the chunks
// are also copied there (as zlib and libdeflate fill one); without one only the CRC is
// taken, as the extraction driver takes it before the file stream's own copy.
class TSinkIO : public TChunkDecoderIO {
public:
  TSinkIO(TWorkBuffers& b, const Bytes& in, Bytes& out, bool copy)
      : TChunkDecoderIO(b), FIn(in), FOut(out), FCopy(copy) {}
  void Start() {
    FPos = 0;
    FOutPos = 0;
    ResetEntry(static_cast<int64_t>(FIn.size()), static_cast<int64_t>(FOut.size()));
  }
  uint32_t FinalCrc() const { return ~Crc; }

protected:
  uint32_t FillInput() override {
    const size_t n = std::min<size_t>(WSIZE, FIn.size() - FPos);
    std::memcpy(InBuf, FIn.data() + FPos, n);
    FPos += n;
    return static_cast<uint32_t>(n);
  }
  void WriteChunk(const uint8_t* data, uint32_t n) override {
    if (FOutPos + n > FOut.size()) throw std::runtime_error("overflow");
    if (FCopy) std::memcpy(FOut.data() + FOutPos, data, n);
    FOutPos += n;
    Crc = UpdateCrc(Crc, data, n);
  }

private:
  const Bytes& FIn;
  Bytes& FOut;
  const bool FCopy;
  size_t FPos = 0;
  size_t FOutPos = 0;
};

void Finish(benchmark::State& state, const TStream& s, uint32_t crc) {
  if (crc != s.Crc) state.SkipWithError("wrong CRC");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.Plain.size()));
}

void InflateTessaly(benchmark::State& state, bool copy) {
  const TStream& s = Corpus(static_cast<int>(state.range(0)));
  TWorkBuffers buffers;
  Bytes out(s.Plain.size(), 1);
  TSinkIO io(buffers, s.Packed, out, copy);
  uint32_t crc = 0;
  for (auto _ : state) {
    io.Start();
    Inflate(io);
    crc = io.FinalCrc();
  }
  Finish(state, s, crc);
}

void BM_InflateCrc_Tessaly(benchmark::State& state) {
  InflateTessaly(state, false);
}
void BM_InflateCrc_TessalyCopy(benchmark::State& state) {
  InflateTessaly(state, true);
}

void BM_InflateCrc_Zlib(benchmark::State& state) {
  const TStream& s = Corpus(static_cast<int>(state.range(0)));
  Bytes out(s.Plain.size(), 1);
  uint32_t crc = 0;
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(s.Packed.data());
    z.avail_in = static_cast<uInt>(s.Packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
    crc = static_cast<uint32_t>(crc32(0, out.data(), static_cast<uInt>(z.total_out)));
  }
  Finish(state, s, crc);
}

void BM_InflateCrc_Libdeflate(benchmark::State& state) {
  const TStream& s = Corpus(static_cast<int>(state.range(0)));
  Bytes out(s.Plain.size(), 1);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  uint32_t crc = 0;
  for (auto _ : state) {
    size_t got = 0;
    libdeflate_deflate_decompress(d, s.Packed.data(), s.Packed.size(), out.data(), out.size(),
                                  &got);
    crc = libdeflate_crc32(0, out.data(), got);
  }
  libdeflate_free_decompressor(d);
  Finish(state, s, crc);
}

} // namespace

// Argument: 0 text corpus, 1 machine-code corpus.
BENCHMARK(BM_InflateCrc_Tessaly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateCrc_TessalyCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateCrc_Zlib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateCrc_Libdeflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
