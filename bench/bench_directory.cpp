// Directory loading: the central directory of a 60,000-entry archive, the local-header
// scan over a setup payload behind its program image, and building a sorted view.
// Everything is read from memory through the component's 131,072-byte buffer, so the
// numbers show the reader's own cost. (bench/compare-listing.sh compares tzip -l with
// unzip -l on a file.)
#include "ZipFixture.h"
#include "archive/UnZip.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using zipfixture::Bytes;

// Stored entries of the given size; offsets count from the archive's first byte.
Bytes Archive(const std::vector<std::string>& names, size_t dataSize,
              const zipfixture::Signatures& sig, size_t leading) {
  std::vector<zipfixture::Entry> entries(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    entries[i].Name = names[i];
    entries[i].Data.assign(dataSize, 'x');
  }
  return zipfixture::Build(entries, std::string(), sig, Bytes(leading, 0x11));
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

const Bytes& Tree60000() {
  static const Bytes zip = Archive(TreeNames(60000), 0, zipfixture::Signatures(), 0);
  return zip;
}

void BM_CentralDirectory60000(benchmark::State& state) {
  SetZipSignatures(0, 0, 0);
  LoadFromMemory(state, Tree60000(), ByNone);
}
BENCHMARK(BM_CentralDirectory60000)->Unit(benchmark::kMillisecond);

void BM_CentralDirectory60000SortedByName(benchmark::State& state) {
  SetZipSignatures(0, 0, 0);
  LoadFromMemory(state, Tree60000(), ByName);
}
BENCHMARK(BM_CentralDirectory60000SortedByName)->Unit(benchmark::kMillisecond);

// The setup's payload: 336,384 bytes of program image, then 2,000 entries of 4 KiB,
// found by the byte-wise scan.
void BM_ScanSetupPayload(benchmark::State& state) {
  SetZipSignatures(1001, 0x59DB, 0x5DC0);
  static const Bytes zip = Archive(TreeNames(2000), 4096, zipfixture::kSetup, 336384);
  LoadFromMemory(state, zip, ByNone);
  SetZipSignatures(0, 0, 0);
}
BENCHMARK(BM_ScanSetupPayload)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
