// Inflate with CRC-32 against zlib and libdeflate on the same raw Deflate streams, in one
// run. Each side decodes into a pre-faulted buffer and computes the CRC of the output.
// Reported as bytes of output per second.
#include "BenchCorpus.h"
#include "codec/Crc32.h"
#include "extract/DecoderIO.h"
#include "extract/Inflate.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <stdexcept>

namespace {

using Bytes = std::vector<uint8_t>;

struct TStream {
  Bytes Plain;
  Bytes Packed;
  uint32_t Crc;
};

Bytes RawDeflate(const Bytes& data, int level, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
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
  // Kind 2 codes the machine code with literals only: the cost of decoding a literal
  // alone, without matches and without the branches between the two.
  s.Packed = RawDeflate(s.Plain, 6, kind == 2 ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY);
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

// Argument: 0 text corpus, 1 machine-code corpus, 2 the machine code as literals only.
BENCHMARK(BM_InflateCrc_Tessaly)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateCrc_TessalyCopy)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateCrc_Zlib)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateCrc_Libdeflate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

namespace {

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Speed ratios against libdeflate from rounds of back-to-back runs on the same corpus:
// within a round each decoder runs once (in turns changing order), and the ratio of that
// round is taken, so that load from elsewhere on the machine, which changes from second
// to second, falls on both sides of a ratio alike. Processor time of this thread, not
// wall time, so that time spent waiting for a core counts on neither side.
//
// Our decoder takes its input through the layer's buffer, 32 KiB at a time, as the
// extraction reads the archive into it; here that read is a copy from the packed stream.
// libdeflate decodes the packed stream where it lies. A second libdeflate run in each
// round first copies the whole stream into its own input buffer, as a program using it
// would first read the archive: the ratio against that run compares the two with the
// same reading of the input.
//
// Prints one line per corpus: the median ratios of our decoder without and with the output
// copy, the size of the output, the median times in milliseconds of our decoder (without
// the copy) and of libdeflate, and the median ratio against libdeflate with the read.
int RunRatios(int rounds) {
  for (int kind = 0; kind < 3; ++kind) {
    const TStream& s = Corpus(kind);
    Bytes out(s.Plain.size(), 1);
    Bytes outCopy(s.Plain.size(), 1);
    Bytes outLd(s.Plain.size(), 1);
    Bytes inLd(s.Packed.size(), 1);
    TWorkBuffers buffers;
    TSinkIO io(buffers, s.Packed, out, false);
    TSinkIO ioCopy(buffers, s.Packed, outCopy, true);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    bool good = true;
    const auto ours = [&](TSinkIO& sink) {
      const double t0 = ThreadSeconds();
      sink.Start();
      Inflate(sink);
      const double t = ThreadSeconds() - t0;
      good = good && sink.FinalCrc() == s.Crc;
      return t;
    };
    const auto theirs = [&](bool read) {
      const double t0 = ThreadSeconds();
      const uint8_t* in = s.Packed.data();
      if (read) {
        std::memcpy(inLd.data(), in, s.Packed.size());
        in = inLd.data();
      }
      size_t got = 0;
      libdeflate_deflate_decompress(d, in, s.Packed.size(), outLd.data(), outLd.size(), &got);
      const uint32_t crc = libdeflate_crc32(0, outLd.data(), got);
      const double t = ThreadSeconds() - t0;
      good = good && crc == s.Crc;
      return t;
    };
    ours(io);
    ours(ioCopy);
    theirs(false);
    theirs(true);
    std::vector<double> plain, copied, withRead, oursMs, theirsMs;
    for (int r = 0; r < rounds; ++r) {
      double a, b, c, e;
      if (r % 2 == 0) {
        a = ours(io);
        b = ours(ioCopy);
        c = theirs(false);
        e = theirs(true);
      } else {
        e = theirs(true);
        c = theirs(false);
        b = ours(ioCopy);
        a = ours(io);
      }
      plain.push_back(c / a);
      copied.push_back(c / b);
      withRead.push_back(e / a);
      oursMs.push_back(a * 1e3);
      theirsMs.push_back(c * 1e3);
    }
    libdeflate_free_decompressor(d);
    if (!good) {
      std::fprintf(stderr, "corpus %d: wrong CRC\n", kind);
      return 1;
    }
    std::printf("%d %.3f %.3f %zu %.2f %.2f %.3f\n", kind, Median(plain), Median(copied),
                s.Plain.size(), Median(oursMs), Median(theirsMs), Median(withRead));
  }
  return 0;
}

} // namespace

// With --ratios=N the benchmark library is not used: N rounds of back-to-back runs give
// the median speed ratios against libdeflate (see RunRatios).
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--ratios=", 9) == 0)
      return RunRatios(std::max(std::atoi(argv[i] + 9), 1));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
