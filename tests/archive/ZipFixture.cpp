/*
 * Builds small archives byte by byte, so that the tests can set header fields that an ordinary
 * packer would not write. Build notes where each local header starts and repeats those offsets in
 * the central headers, whose own place goes into the end record. Resign follows the same links
 * backwards, from the end record through the central headers to the local ones. The number helpers
 * work low byte first and check no bounds, so a buffer must have its full size before they are
 * called.
 */
#include "ZipFixture.h"

#include "codec/Crc32.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zipfixture {

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// The bytes are widened to unsigned first, because a byte of 0x80 or more shifted left by 24 does
// not fit a signed int.
uint32_t Get32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
static uint16_t Get16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

static void Append(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
}

// The run of fields the local and the central header share, from the version needed
// to extract to the name's length.
static void PutSharedFields(Bytes& h, size_t at, const Entry& e) {
  // The CRC covers Data as given, even when the entry overrides its stored sizes.
  const uint32_t crc =
      ~UpdateCrc(0xFFFFFFFF, reinterpret_cast<const uint8_t*>(e.Data.data()), e.Data.size());
  // The run starts at 4 in a local header and at 6 in a central one, where the made-by version
  // comes first.
  Put16(h, at, e.Version);
  Put16(h, at + 2, e.Flags);
  Put16(h, at + 4, e.Method);
  Put32(h, at + 6, e.DosDateTime);
  Put32(h, at + 10, crc);
  // Only a negative size means the data length, so 0 and the Zip64 mark 0xFFFFFFFF can both be
  // stored on purpose.
  Put32(h, at + 14,
        static_cast<uint32_t>(e.CompressedSize >= 0 ? e.CompressedSize : e.Data.size()));
  Put32(h, at + 18,
        static_cast<uint32_t>(e.UncompressedSize >= 0 ? e.UncompressedSize : e.Data.size()));
  Put16(h, at + 22, static_cast<uint16_t>(e.Name.size()));
}

Bytes Build(const std::vector<Entry>& Entries, const std::string& ZipComment, const Signatures& Sig,
            const Bytes& Leading) {
  Bytes zip;
  std::vector<uint32_t> offsets;
  for (const Entry& e : Entries) {
    offsets.push_back(static_cast<uint32_t>(zip.size()));
    Bytes h(30);
    Put32(h, 0, Sig.Local);
    PutSharedFields(h, 4, e);
    Put16(h, 28, static_cast<uint16_t>(e.LocalExtra.size()));
    zip.insert(zip.end(), h.begin(), h.end());
    Append(zip, e.Name);
    Append(zip, e.LocalExtra);
    Append(zip, e.Data);
  }
  const auto centralOffset = static_cast<uint32_t>(zip.size());
  for (size_t i = 0; i < Entries.size(); ++i) {
    const Entry& e = Entries[i];
    // The vector starts zeroed, so fields not set below, such as the starting disk at 34, read as
    // 0.
    Bytes h(46);
    Put32(h, 0, Sig.Central);
    Put16(h, 4, e.MadeBy);
    PutSharedFields(h, 6, e);
    Put16(h, 30, static_cast<uint16_t>(e.CentralExtra.size()));
    Put16(h, 32, static_cast<uint16_t>(e.Comment.size()));
    Put16(h, 36, 1);
    Put32(h, 38, e.ExternalAttributes);
    Put32(h, 42, offsets[i]);
    zip.insert(zip.end(), h.begin(), h.end());
    Append(zip, e.Name);
    Append(zip, e.CentralExtra);
    Append(zip, e.Comment);
  }
  const auto centralSize = static_cast<uint32_t>(zip.size() - centralOffset);
  Bytes end(22);
  Put32(end, 0, Sig.End);
  Put16(end, 8, static_cast<uint16_t>(Entries.size()));
  Put16(end, 10, static_cast<uint16_t>(Entries.size()));
  Put32(end, 12, centralSize);
  Put32(end, 16, centralOffset);
  Put16(end, 20, static_cast<uint16_t>(ZipComment.size()));
  zip.insert(zip.end(), end.begin(), end.end());
  Append(zip, ZipComment);
  // This comes after all offsets are stored: with 1,000 leading bytes, each record lies 1,000 past
  // its stored offset.
  if (!Leading.empty()) zip.insert(zip.begin(), Leading.begin(), Leading.end());
  return zip;
}

Bytes Resign(const Bytes& Zip, const Signatures& To, const Signatures& From) {
  Bytes out = Zip;
  size_t endAt = std::string::npos;
  for (size_t p = Zip.size() >= 22 ? Zip.size() - 22 : 0; p + 22 <= Zip.size(); --p) {
    if (Get32(Zip, p) == From.End) {
      endAt = p;
      break;
    }
    // The index is unsigned: stepping below 0 would wrap, and p + 22 would then be 21 and pass the
    // loop's test.
    if (p == 0) break;
  }
  if (endAt == std::string::npos) throw std::runtime_error("no end record");
  Put32(out, endAt, To.End);
  const uint16_t total = Get16(Zip, endAt + 10);
  // Stored offsets are used as positions in Zip, so the archive must have no leading bytes.
  size_t at = Get32(Zip, endAt + 16);
  for (uint16_t i = 0; i < total; ++i) {
    // Checks read Zip and changes go to out, so a signature already rewritten cannot fail a later
    // check.
    if (Get32(Zip, at) != From.Central) throw std::runtime_error("no central header");
    Put32(out, at, To.Central);
    const uint32_t local = Get32(Zip, at + 42);
    if (Get32(Zip, local) != From.Local) throw std::runtime_error("no local header");
    Put32(out, local, To.Local);
    at += 46u + Get16(Zip, at + 28) + Get16(Zip, at + 30) + Get16(Zip, at + 32);
  }
  return out;
}

Bytes SetupLeadingBytes() {
  Bytes lead(336384);
  // Something like code, without any accidental signature.
  uint32_t x = 12345;
  // The fixed seed and wrapping unsigned arithmetic give the same bytes on each run.
  for (auto& b : lead) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>((x >> 16) % 0x58); // below 0x58: never DB, 59 or C0
  }
  // The first four bytes match the setup's local signature, so only what follows can rule the
  // header out: B8 E9 stands where the version needed would be and reads as 59,832.
  const uint8_t rejected[6] = {0xDB, 0x59, 0x00, 0x00, 0xB8, 0xE9};
  for (size_t i = 0; i < 6; ++i)
    lead[200000 + i] = rejected[i];
  return lead;
}

Bytes ReadFile(const std::string& HostPath) {
  std::ifstream in(HostPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + HostPath);
  // Stream buffer iterators skip no whitespace, so each byte arrives; an empty file gives an empty
  // vector.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& HostPath, const Bytes& Data) {
  std::ofstream out(HostPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
  // A failed open makes the write fail as well, so this one test covers both.
  if (!out) throw std::runtime_error("cannot write " + HostPath);
}

} // namespace zipfixture
