// Directory loading: the central directory of a 60,000-entry archive, the local-header
// scan over a setup payload behind its program image, and building a sorted view.
// Everything is read from memory through the component's 131,072-byte buffer, so the
// numbers show the reader's own cost. (bench/compare-listing.sh compares tzip -l with
// unzip -l on a file.)
#include "archive/UnZip.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Stored entries of the given sizes; offsets count from the archive's first byte.
Bytes Archive(const std::vector<std::string>& names, size_t dataSize, uint32_t local,
              uint32_t central, uint32_t end, size_t leading) {
  Bytes zip(leading, 0x11);
  std::vector<uint32_t> offsets;
  for (const std::string& n : names) {
    offsets.push_back(static_cast<uint32_t>(zip.size() - leading));
    Bytes h(30);
    Put32(h, 0, local);
    Put16(h, 4, 20);
    Put32(h, 10, 0x52226A63);
    Put32(h, 18, static_cast<uint32_t>(dataSize));
    Put32(h, 22, static_cast<uint32_t>(dataSize));
    Put16(h, 26, static_cast<uint32_t>(n.size()));
    zip.insert(zip.end(), h.begin(), h.end());
    zip.insert(zip.end(), n.begin(), n.end());
    zip.insert(zip.end(), dataSize, 'x');
  }
  const size_t centralAt = zip.size() - leading;
  for (size_t i = 0; i < names.size(); ++i) {
    Bytes h(46);
    Put32(h, 0, central);
    Put16(h, 4, 0x031E);
    Put16(h, 6, 20);
    Put32(h, 12, 0x52226A63);
    Put32(h, 20, static_cast<uint32_t>(dataSize));
    Put32(h, 24, static_cast<uint32_t>(dataSize));
    Put16(h, 28, static_cast<uint32_t>(names[i].size()));
    Put32(h, 42, offsets[i]);
    zip.insert(zip.end(), h.begin(), h.end());
    zip.insert(zip.end(), names[i].begin(), names[i].end());
  }
  Bytes e(22);
  Put32(e, 0, end);
  Put16(e, 8, static_cast<uint32_t>(names.size()));
  Put16(e, 10, static_cast<uint32_t>(names.size()));
  Put32(e, 12, static_cast<uint32_t>(zip.size() - leading - centralAt));
  Put32(e, 16, static_cast<uint32_t>(centralAt));
  zip.insert(zip.end(), e.begin(), e.end());
  return zip;
}

std::vector<std::string> TreeNames(int count) {
  std::vector<std::string> names;
  char buf[32];
  for (int i = 0; i < count; ++i) {
    // Archive order is not name order: folders interleave.
    std::snprintf(buf, sizeof buf, "folder%02d/%04d.txt", i % 60, i / 60);
    names.push_back(buf);
  }
  return names;
}

void LoadFromMemory(benchmark::State& state, const Bytes& zip, TZipSortMode mode) {
  TMemoryStream memory(zip);
  TS_BufferStream stream(&memory, 131072);
  TUnZip unzip;
  unzip.SortMode = mode;
  unzip.DoProcessMessages = false;
  for (auto _ : state) {
    stream.Seek(0, soFromBeginning);
    unzip.LoadDirectory(stream);
    benchmark::DoNotOptimize(unzip.Count());
  }
  state.SetItemsProcessed(state.iterations() * unzip.Count());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(zip.size()));
}

void BM_CentralDirectory60000(benchmark::State& state) {
  SetZipSignatures(0, 0, 0);
  static const Bytes zip = Archive(TreeNames(60000), 0, DefaultLocalSignature,
                                   DefaultCentralSignature, DefaultEndSignature, 0);
  LoadFromMemory(state, zip, ByNone);
}
BENCHMARK(BM_CentralDirectory60000)->Unit(benchmark::kMillisecond);

void BM_CentralDirectory60000SortedByName(benchmark::State& state) {
  SetZipSignatures(0, 0, 0);
  static const Bytes zip = Archive(TreeNames(60000), 0, DefaultLocalSignature,
                                   DefaultCentralSignature, DefaultEndSignature, 0);
  LoadFromMemory(state, zip, ByName);
}
BENCHMARK(BM_CentralDirectory60000SortedByName)->Unit(benchmark::kMillisecond);

// The setup's payload: 336,384 bytes of program image, then 2,000 entries of 4 KiB,
// found by the byte-wise scan.
void BM_ScanSetupPayload(benchmark::State& state) {
  SetZipSignatures(1001, 0x59DB, 0x5DC0);
  static const Bytes zip = Archive(TreeNames(2000), 4096, 0x59DB, 0x3E9, 0x5DC0, 336384);
  LoadFromMemory(state, zip, ByNone);
  SetZipSignatures(0, 0, 0);
}
BENCHMARK(BM_ScanSetupPayload)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
