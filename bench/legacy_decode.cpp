// Decoding speed of Shrink, Reduce and Implode: the shared fixture archives and larger
// generated Shrink and Implode archives, every entry decoded and CRC-checked in memory.
//
//   legacy_decode [benchmark options]      Google Benchmark run
//   legacy_decode --write-archives DIR     writes the generated archives to DIR
//   legacy_decode --test ZIP...            tests every entry like `unzip -t` (for
//                                          bench/compare-legacy.sh); exit 1 on a bad CRC
#include "archive/UnzipErrors.h"
#include "archive/ZipFields.h"
#include "common/LegacyDecode.h"
#include "common/LegacyEncoders.h"
#include "common/LegacyZipEntries.h"
#include "extract/LegacyMethods.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using legacy_encoders::TZipWriterEntry;
using TEntry = testing_support::TLegacyZipEntry;
using zipfields::Get16;
using zipfields::Get32;

// Output goes nowhere but through the CRC, as in `unzip -t`. Input comes from memory
// (benchmarks) or straight from the archive file in chunks (`--test`).
class TCountingIO : public TDecoderIO {
public:
  // The entry's bytes are borrowed, so they must outlive this object. FFile stays null, which
  // makes FillInput copy from memory.
  TCountingIO(TWorkBuffers& b, const uint8_t* data, size_t size, uint32_t uncompressedSize)
      : TDecoderIO(b), FData(data), FSize(size) {
    ResetEntry(static_cast<int64_t>(FSize), uncompressedSize);
  }
  // The file must already stand at the entry's first compressed byte. It is read from there on and
  // stays open for the caller to close.
  TCountingIO(TWorkBuffers& b, std::FILE* file, size_t size, uint32_t uncompressedSize)
      : TDecoderIO(b), FFile(file), FSize(size) {
    ResetEntry(static_cast<int64_t>(FSize), uncompressedSize);
  }
  // Adds the pending bytes of OutBuf to the running CRC and empties the buffer by zeroing
  // OutCount; the bytes themselves are dropped.
  void FlushOutput() override {
    if (OutCount == 0) return;
    // Checked before anything is counted, so FileBytesDone never passes the declared size: with
    // 100 declared, 90 done and 20 pending, 110 > 100 throws, and Decode reports the entry as bad.
    if (FileBytesDone + OutCount > UncompressedSize)
      throw EBiggerThanUncompressed("File is larger than uncompressed size!");
    Crc = UpdateCrc(Crc, OutBuf, OutCount);
    FileBytesDone += OutCount;
    OutCount = 0;
  }

protected:
  uint32_t FillInput() override {
    // Capped at what is left of the entry, so reading from a file does not run on into the next
    // header. Once FPos reaches FSize this is 0, and so is the result.
    const size_t n = std::min<size_t>(WSIZE, FSize - FPos);
    // A truncated file can give fewer bytes than asked for; FPos and the result follow what really
    // arrived.
    const size_t got = FFile ? std::fread(InBuf, 1, n, FFile) : n;
    if (!FFile) std::memcpy(InBuf, FData + FPos, n);
    FPos += got;
    return static_cast<uint32_t>(got);
  }

private:
  const uint8_t* FData = nullptr;
  std::FILE* FFile = nullptr;
  size_t FSize;
  size_t FPos = 0;
};

// True only for a method that decodes, ends at exactly the declared size and matches the CRC. Only
// the oversize exception is turned into false; others pass to the caller.
bool Decode(TCountingIO& io, uint16_t method, uint16_t flags, uint32_t crc,
            uint32_t uncompressedSize) {
  try {
    if (!testing_support::DecodeLegacyMethod(io, method, flags)) return false;
  } catch (const EBiggerThanUncompressed&) {
    return false;
  }
  // The running CRC is kept without its final inversion, so it is complemented before the
  // comparison with the header's value.
  return io.FileBytesDone == uncompressedSize && ~io.Crc == crc;
}

// Each entry gets a fresh reader, but the work buffers are shared, so entries have to be decoded
// one after another.
bool TestEntry(TWorkBuffers& buffers, const TEntry& e) {
  TCountingIO io(buffers, e.Data.data(), e.Data.size(), e.UncompressedSize);
  return Decode(io, e.Method, e.Flags, e.Crc, e.UncompressedSize);
}

// Walks the local headers of an archive file and tests each entry as it streams by.
int TestArchiveFile(TWorkBuffers& buffers, const char* path) {
  // A file that cannot be opened counts as one bad entry, which is enough to make the exit status
  // 1.
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 1;
  int bad = 0;
  std::vector<uint8_t> header(30);
  // 30 bytes is the fixed part of a local header. The walk ends at the first record with another
  // signature, normally the central directory, or at the end of the file.
  while (std::fread(header.data(), 1, 30, f) == 30 && Get32(header.data()) == 0x04034B50) {
    const uint32_t compressed = Get32(header.data() + 18), size = Get32(header.data() + 22);
    std::string name(Get16(header.data() + 26), '\0');
    if (std::fread(name.data(), 1, name.size(), f) != name.size()) break;
    // Skips the extra field, so that the position noted next is the start of the compressed data.
    std::fseek(f, Get16(header.data() + 28), SEEK_CUR);
    const long start = std::ftell(f);
    TCountingIO io(buffers, f, compressed, size);
    if (!Decode(io, Get16(header.data() + 8), Get16(header.data() + 6), Get32(header.data() + 14),
                size)) {
      std::printf("%s: %s: bad\n", path, name.c_str());
      ++bad;
    }
    // The decoder reads in chunks and may stop early on a bad stream, so the next header is found
    // from the noted start: data at 38 with 1000 compressed bytes puts it at 1038.
    std::fseek(f, start + static_cast<long>(compressed), SEEK_SET);
  }
  std::fclose(f);
  return bad;
}

// Text-like data: words of a small vocabulary with varied punctuation and numbers.
std::vector<uint8_t> GeneratedText(size_t size, uint32_t seed) {
  // A fixed seed gives the same text on every run, which keeps timings comparable.
  std::mt19937 rng(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    // Word lengths run from 2 to 10 letters.
    const int len = 2 + static_cast<int>(rng() % 9);
    for (int k = 0; k < len; ++k)
      w.push_back(static_cast<char>('a' + rng() % 26));
    words.push_back(w);
  }
  std::vector<uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    // The smaller of two draws favours low indices: about three quarters of the picks fall in the
    // first 1500 words, so some words repeat far more than others.
    const std::string& w = words[std::min<uint32_t>(rng() % 3000, rng() % 3000)];
    out.insert(out.end(), w.begin(), w.end());
    const uint32_t r = rng() % 20;
    out.push_back(r == 0   ? '\n'
                  : r == 1 ? ','
                  : r == 2 ? static_cast<uint8_t>('0' + rng() % 10)
                           : ' ');
  }
  // The last word may run past the end; cut to the exact size.
  out.resize(size);
  return out;
}

std::map<std::string, std::vector<TZipWriterEntry>> GeneratedArchives() {
  const std::vector<uint8_t> text = GeneratedText(8u << 20, 1);
  std::vector<uint8_t> binary = GeneratedText(2u << 20, 2);
  std::mt19937 rng(3);
  // Steps of 1 to 7 bytes, 4 on average, overwrite about a quarter of the text with random values
  // and break up long matches.
  for (size_t i = 0; i < binary.size(); i += 1 + rng() % 7)
    binary[i] = static_cast<uint8_t>(rng());
  std::map<std::string, std::vector<TZipWriterEntry>> archives;
  // CRC and size come from the unpacked input, since Decode checks its output against them.
  auto entry = [](const std::string& name, uint16_t method, uint16_t flags,
                  const std::vector<uint8_t>& in, std::vector<uint8_t> packed) {
    TZipWriterEntry e;
    e.Name = name;
    e.Method = method;
    e.Flags = flags;
    e.Data = std::move(packed);
    e.Crc = legacy_encoders::CrcOf(in);
    e.UncompressedSize = static_cast<uint32_t>(in.size());
    return e;
  };
  legacy_encoders::TShrinkEncoder shrink;
  archives["gen_shrink.zip"] = {entry("text.txt", 1, 0, text, shrink.Encode(text)),
                                entry("mixed.bin", 1, 0, binary, shrink.Encode(binary))};
  // Bit 1 selects the 8K dictionary and bit 2 the third tree: flags 6 gives
  // gen_implode_8k_3trees.zip, flags 0 gives gen_implode_4k_2trees.zip.
  for (uint16_t flags : {0, 2, 4, 6}) {
    const std::string name = std::string("gen_implode_") + ((flags & 2) ? "8k" : "4k") + "_" +
                             ((flags & 4) ? "3" : "2") + "trees.zip";
    legacy_encoders::TImplodeEncoder implode(flags);
    archives[name] = {entry("text.txt", 6, flags, text, implode.Encode(text)),
                      entry("mixed.bin", 6, flags, binary, implode.Encode(binary))};
  }
  return archives;
}

void DecodeArchive(benchmark::State& state, std::vector<TEntry> entries) {
  static TWorkBuffers buffers;
  int64_t bytes = 0;
  for (const TEntry& e : entries)
    bytes += e.UncompressedSize;
  for (auto _ : state) {
    for (const TEntry& e : entries)
      if (!TestEntry(buffers, e)) state.SkipWithError(("bad entry " + e.Name).c_str());
  }
  // The rate counts unpacked bytes, not compressed input.
  state.SetBytesProcessed(state.iterations() * bytes);
}

void RegisterBenchmarks() {
  // The shared fixtures sit beside the project's root (or where TESSALY_SHARED_DIR says).
  const char* shared = std::getenv("TESSALY_SHARED_DIR");
  // The environment variable wins over the path compiled in under the same name.
  const std::string fixtures =
      std::string(shared ? shared : TESSALY_SHARED_DIR) + "/fixtures/legacy/";
  if (!std::filesystem::is_directory(fixtures))
    std::fprintf(stderr, "legacy_decode: no fixtures in %s; timing the generated sets only\n",
                 fixtures.c_str());
  for (const char* name :
       {"shrink.zip", "reduce1.zip", "reduce4.zip", "implode_4k_2trees.zip",
        "implode_4k_3trees.zip", "implode_8k_2trees.zip", "implode_8k_3trees.zip"}) {
    // A missing fixture is passed over, so an incomplete set still runs.
    if (!std::filesystem::exists(fixtures + name)) continue;
    benchmark::RegisterBenchmark((std::string("fixture/") + name).c_str(), DecodeArchive,
                                 testing_support::ReadLocalEntries(fixtures + name));
  }
  for (auto& [name, zipEntries] : GeneratedArchives()) {
    std::vector<TEntry> entries;
    for (const TZipWriterEntry& z : zipEntries)
      entries.push_back({z.Name, z.Flags, z.Method, z.Crc, z.UncompressedSize, z.Data});
    benchmark::RegisterBenchmark(("generated/" + name).c_str(), DecodeArchive, entries)
        ->Unit(benchmark::kMillisecond);
  }
}

int TestArchives(int argc, char** argv) {
  TWorkBuffers buffers;
  int bad = 0;
  for (int i = 2; i < argc; ++i)
    bad += TestArchiveFile(buffers, argv[i]);
  // The count is reduced to 0 or 1, because an exit status keeps only its low bits on POSIX and
  // 256 bad entries would read as success.
  return bad == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--test") == 0) return TestArchives(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--write-archives") == 0) {
    for (auto& [name, entries] : GeneratedArchives())
      if (!legacy_encoders::WriteZip(std::string(argv[2]) + "/" + name, entries)) return 1;
    return 0;
  }
  // Benchmarks must be registered before the run below. The archives are generated here, whatever
  // filter the options set.
  RegisterBenchmarks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
