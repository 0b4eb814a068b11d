// Generated archives round-trip: entries packed by zlib (every level and strategy) and by
// libdeflate, stored entries, encryption and data descriptors, extracted by the
// component to exactly their original bytes.
#include "../TestZipWriter.h"
#include "archive/UnZip.h"
#include "common/TestSupport.h"
#include "extract/ExtractRun.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

using extract_test::BuildZip;
using extract_test::TTestEntry;
using testing_support::ReadFile;
using testing_support::ScopedMachine;
using testing_support::WriteFile;

// Negative window bits (-15) make zlib emit a bare deflate stream with no zlib header or checksum
// trailer, the form a zip entry of method 8 holds.
std::string ZlibRaw(const std::string& data, int level, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  // The buffer starts at zlib's worst-case size, so one `Z_FINISH` call can write the whole
  // stream; `total_out` then trims it.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string LibdeflateRaw(const std::string& data, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::string out(libdeflate_deflate_compress_bound(c, data.size()), '\0');
  // The compressor writes into the full-size buffer before `resize` runs, because arguments are
  // evaluated first; the byte count it returns becomes the final length.
  out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// The kind is drawn once per string: noise, repeated words, or a four-letter alphabet mixed with
// copies of up to 99 earlier bytes. One string in five may reach 399999 bytes, the others stay
// below 3000, and a size of 0 gives an empty entry.
std::string RandomData(std::mt19937& rng) {
  const size_t size = rng() % 5 == 0 ? rng() % 400000 : rng() % 3000;
  std::string d;
  const int kind = static_cast<int>(rng() % 3);
  while (d.size() < size) {
    if (kind == 0)
      d.push_back(static_cast<char>(rng()));
    else if (kind == 1)
      d += "word" + std::to_string(rng() % 50) + (rng() % 7 ? " " : "\n");
    else if (!d.empty() && rng() % 2)
      d += d.substr(rng() % d.size(), rng() % 100);
    else
      d.push_back(static_cast<char>('a' + rng() % 4));
  }
  // Words and copies can overshoot the target, so the tail is cut off.
  d.resize(size);
  return d;
}

TEST(RandomArchives, RoundTrip) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(2024);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (int round = 0; round < 12; ++round) {
    ScopedMachine machine("extract-random");
    std::vector<TTestEntry> entries;
    const int count = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) {
      std::string name = "d";
      // Entries share three directories, but the index keeps names unique: i = 4 gives `d1/f4`. A
      // duplicate would overwrite its twin and break the content check.
      name += std::to_string(i % 3);
      name += "/f";
      name += std::to_string(i);
      TTestEntry e(name, RandomData(rng));
      switch (rng() % 4) {
      case 0:
        break; // stored
      case 1:
        e.Method = 8;
        e.Packed = ZlibRaw(e.Data, static_cast<int>(rng() % 10), strategies[rng() % 5]);
        break;
      default:
        e.Method = 8;
        e.Packed = LibdeflateRaw(e.Data, static_cast<int>(rng() % 13));
      }
      // Encrypted and plain entries mix in one archive; the password must match the one given to
      // `zip` below.
      if (rng() % 4 == 0) e.Password = "pw" + std::to_string(round);
      e.Descriptor = rng() % 3 == 0;
      entries.push_back(e);
    }
    WriteFile(machine.Path("r.zip"), BuildZip(entries));
    TUnZip zip;
    zip.SetZipName(machine.Path("r.zip"));
    zip.SetDestDir(machine.Path("out"));
    zip.DoAll = true;
    zip.RecreateDirs = true;
    zip.OverwriteMode = Always;
    zip.DoProcessMessages = false;
    zip.Password = "pw" + std::to_string(round);
    ASSERT_EQ(UnZip(zip), count) << "round " << round;
    for (const auto& e : entries) {
      std::string path = e.Name;
      for (char& c : path)
        if (c == '/') c = '\\';
      // Comparing inside `EXPECT_TRUE` keeps a mismatch from printing both contents.
      EXPECT_TRUE(ReadFile(machine.Path("out\\" + path)) == e.Data)
          << "round " << round << " " << e.Name;
    }
  }
}

} // namespace
