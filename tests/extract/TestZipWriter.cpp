/*
 * Builds a ZIP archive in memory as one string and supplies the fixed Huffman codes for hand-made
 * Deflate streams. BuildZip appends each local header, name and body to the result and collects
 * the central headers in a second string, which follows the last entry and is closed by the end
 * record. Sizes and CRCs set in an entry are written as given, even when they are wrong.
 */
#include "TestZipWriter.h"

#include "codec/Crc32.h"
#include "codec/ZipCrypt.h"

namespace extract_test {

namespace {

// Low byte first, and bits above 16 are dropped: 0x0314 becomes the bytes 14 03.
void Put16(std::string& b, uint32_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Traditional encryption: the 12-byte header ends with the check byte.
std::string Encrypt(const std::string& password, uint8_t check, const std::string& data) {
  TZipKeys keys;
  keys.InitKeys(password);
  std::string plain(11, '\x5A');
  // A fixed pattern (11, 48, 85 and so on) makes two builds of one entry identical, so a password
  // searched against one build also fits the other.
  for (size_t i = 0; i < plain.size(); ++i)
    plain[i] = static_cast<char>(i * 37 + 11);
  plain.push_back(static_cast<char>(check));
  plain += data;
  std::string out(plain.size(), '\0');
  for (size_t i = 0; i < plain.size(); ++i) {
    const auto p = static_cast<uint8_t>(plain[i]);
    out[i] = static_cast<char>(p ^ keys.KeyByte());
    // The keys advance on the plain byte, after KeyByte has been used for it; decryption must keep
    // this order.
    keys.UpdateKeys(p);
  }
  return out;
}

} // namespace

std::string BuildZip(const std::vector<TTestEntry>& Entries) {
  std::string zip, central;
  for (const TTestEntry& e : Entries) {
    const uint32_t crc =
        e.Crc >= 0 ? static_cast<uint32_t>(e.Crc)
                   : ~UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(e.Data.data()),
                                e.Data.size());
    std::string body = e.Method == 0 ? e.Data : e.Packed;
    uint16_t flags = e.Descriptor ? 8 : 0;
    if (!e.Password.empty()) {
      flags |= 1;
      // The flags go into the check byte, so the descriptor bit has to be set by now.
      const uint8_t check = PasswordCheckByte(flags, e.DosDateTime, crc);
      body = Encrypt(e.Password, check, body);
    }
    const uint32_t usize = e.UncompressedSize >= 0 ? static_cast<uint32_t>(e.UncompressedSize)
                                                   : static_cast<uint32_t>(e.Data.size());
    // Taken after encryption: 10 plain bytes with a password count as 22.
    const auto csize = static_cast<uint32_t>(body.size());
    const auto offset = static_cast<uint32_t>(zip.size());
    auto header = [&](std::string& b, bool local) {
      if (!local) Put16(b, 0x0314);
      Put16(b, 20);
      Put16(b, flags);
      Put16(b, e.Method);
      Put32(b, e.DosDateTime);
      // With a descriptor only the local header gets zeros; the central one keeps the real values.
      const bool hide = local && e.Descriptor;
      Put32(b, hide ? 0 : crc);
      Put32(b, hide ? 0 : csize);
      Put32(b, hide ? 0 : usize);
      Put16(b, static_cast<uint32_t>(e.Name.size()));
      Put16(b, 0);
    };
    Put32(zip, 0x04034B50);
    header(zip, true);
    zip += e.Name;
    zip += body;
    if (e.Descriptor) {
      Put32(zip, 0x08074B50);
      Put32(zip, crc);
      Put32(zip, csize);
      Put32(zip, usize);
    }
    Put32(central, 0x02014B50);
    header(central, false);
    Put16(central, 0); // comment
    Put16(central, 0); // disk
    Put16(central, 0); // internal attributes
    Put32(central, e.Attributes);
    Put32(central, offset);
    central += e.Name;
  }
  // Read before the directory is appended, so it is where the directory starts.
  const auto centralOffset = static_cast<uint32_t>(zip.size());
  zip += central;
  Put32(zip, 0x06054B50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, static_cast<uint32_t>(Entries.size()));
  Put16(zip, static_cast<uint32_t>(Entries.size()));
  Put32(zip, static_cast<uint32_t>(central.size()));
  Put32(zip, centralOffset);
  Put16(zip, 0);
  return zip;
}

void PutFixedLitLen(TBitWriter& w, uint32_t s) {
  // The code length depends on the range: 144 takes nine bits (0x190), 256 takes seven zero bits.
  if (s < 144)
    w.PutCode(0x30 + s, 8);
  else if (s < 256)
    w.PutCode(0x190 + (s - 144), 9);
  else if (s < 280)
    w.PutCode(s - 256, 7);
  else
    w.PutCode(0xC0 + (s - 280), 8);
}

void PutFixedDist(TBitWriter& w, uint32_t s) {
  w.PutCode(s, 5);
}

} // namespace extract_test
