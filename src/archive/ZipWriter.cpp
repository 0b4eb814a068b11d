#include "archive/ZipWriter.h"

#include "extract/Crc32.h"
#include "extract/ZipCrypt.h"

#include <cstring>

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Version 2.0 is needed for Deflate and for encryption; 1.0 is enough for plain stored
// data. The high byte stays 0 (MS-DOS), which also keeps it below the scan's limit.
uint16_t VersionNeeded(const TZipWrittenEntry& e) {
  return (e.Method == 8 || (e.Flags & 1) != 0) ? 20 : 10;
}

// Made by MS-DOS (high byte 0), so readers take the external attributes as DOS ones.
constexpr uint16_t kVersionMadeBy = 20;

// From "version needed" to the uncompressed size the local and central headers agree.
void PutSharedFields(std::vector<uint8_t>& b, const TZipWrittenEntry& e) {
  Put16(b, VersionNeeded(e));
  Put16(b, e.Flags);
  Put16(b, e.Method);
  Put32(b, e.DosDateTime);
  Put32(b, e.Crc32);
  Put32(b, e.CompressedSize);
  Put32(b, e.UncompressedSize);
}

} // namespace

TZipWriter::TZipWriter(TStream& Out, const TZipRecordSignatures& Signatures, int64_t BaseOffset)
    : FOut(Out), FSignatures(Signatures), FPosition(BaseOffset) {}

void TZipWriter::Put(const void* Data, size_t Size) {
  const auto* p = static_cast<const uint8_t*>(Data);
  // TStream counts in 32-bit signed sizes.
  while (Size > 0) {
    const int32_t n = static_cast<int32_t>(Size > 0x40000000 ? 0x40000000 : Size);
    FOut.WriteBuffer(p, n);
    p += n;
    Size -= static_cast<size_t>(n);
    FPosition += n;
  }
}

void TZipPackedEntry::Pack(const uint8_t* Source, size_t SourceSize, const TZipDeflater& Deflater,
                           bool MaximumCompression, const std::string& Password,
                           const TZipRandomFill& RandomFill) {
  if (SourceSize > static_cast<size_t>(TZipWriter::MaxOffset))
    throw EZipWriteError(Format("%llu bytes are more than an entry can hold",
                                static_cast<unsigned long long>(SourceSize)));
  Method = 0;
  Flags = 0;
  UncompressedSize = static_cast<uint32_t>(SourceSize);
  Crc32 = ~UpdateCrc(0xFFFFFFFFu, Source, SourceSize);
  Data = Source;
  Size = SourceSize;

  const bool encrypt = !Password.empty();
  const size_t head = encrypt ? ENCRYPTION_HEADER_SIZE : 0;
  // Deflated data must be strictly smaller to be kept; otherwise the entry is stored.
  if (Deflater && SourceSize > 1) {
    if (Buffer.size() < head + SourceSize) Buffer.resize(head + SourceSize);
    const size_t n = Deflater(Source, SourceSize, Buffer.data() + head, SourceSize - 1);
    if (n > 0 && n < SourceSize) {
      Method = 8;
      Data = Buffer.data() + head;
      Size = n;
      if (MaximumCompression) Flags |= 2;
    }
  }
  if (encrypt) {
    if (!RandomFill) throw EZipWriteError("no random source for the encryption headers");
    if (Buffer.size() < head + Size) Buffer.resize(head + Size);
    uint8_t* out = Buffer.data();
    if (Data != out + head) std::memcpy(out + head, Data, Size);
    RandomFill(out, head - 1);
    out[head - 1] = static_cast<uint8_t>(Crc32 >> 24);
    TZipKeys keys;
    keys.InitKeys(Password);
    for (size_t i = 0; i < head + Size; ++i) {
      const uint8_t plain = out[i];
      out[i] = static_cast<uint8_t>(plain ^ keys.KeyByte());
      keys.UpdateKeys(plain);
    }
    Flags |= 1;
    Data = out;
    Size += head;
  }
}

const TZipWrittenEntry& TZipWriter::Add(const std::string& Name, const uint8_t* Data, size_t Size,
                                        uint32_t DosDateTime, uint32_t ExternalAttributes) {
  FPacked.Pack(Data, Size, Deflater, MaximumCompression, Password, RandomFill);
  return Write(Name, FPacked, DosDateTime, ExternalAttributes);
}

const TZipWrittenEntry& TZipWriter::Write(const std::string& Name, const TZipPackedEntry& Packed,
                                          uint32_t DosDateTime, uint32_t ExternalAttributes) {
  if (FFinished) throw EZipWriteError("the archive is already finished");
  if (FEntries.size() >= MaxEntries)
    throw EZipWriteError(Format("more than %u entries", static_cast<unsigned>(MaxEntries)));
  if (Name.empty() || Name.size() > 0xFFFF)
    throw EZipWriteError("an entry name must have 1 to 65535 bytes");
  const int64_t end =
      FPosition + 30 + static_cast<int64_t>(Name.size()) + static_cast<int64_t>(Packed.Size);
  if (end > MaxOffset)
    throw EZipWriteError(Format("%s: the archive would pass 2 GiB, more than its records and "
                                "the setup can address",
                                Name.c_str()));

  TZipWrittenEntry e;
  e.Name = Name;
  e.Method = Packed.Method;
  e.Flags = Packed.Flags;
  e.DosDateTime = DosDateTime;
  e.Crc32 = Packed.Crc32;
  e.CompressedSize = static_cast<uint32_t>(Packed.Size);
  e.UncompressedSize = Packed.UncompressedSize;
  e.ExternalAttributes = ExternalAttributes;
  e.LocalHeaderOffset = static_cast<uint32_t>(FPosition);

  FHeader.clear();
  Put32(FHeader, FSignatures.Local);
  PutSharedFields(FHeader, e);
  Put16(FHeader, static_cast<uint32_t>(Name.size()));
  Put16(FHeader, 0);
  FHeader.insert(FHeader.end(), Name.begin(), Name.end());
  Put(FHeader.data(), FHeader.size());
  Put(Packed.Data, Packed.Size);
  FEntries.push_back(std::move(e));
  return FEntries.back();
}

void TZipWriter::Finish() {
  if (FFinished) return;
  FFinished = true;
  const int64_t centralOffset = FPosition;
  FHeader.clear();
  for (const TZipWrittenEntry& e : FEntries) {
    Put32(FHeader, FSignatures.Central);
    Put16(FHeader, kVersionMadeBy);
    PutSharedFields(FHeader, e);
    Put16(FHeader, static_cast<uint32_t>(e.Name.size()));
    Put16(FHeader, 0); // extra field
    Put16(FHeader, 0); // comment
    Put16(FHeader, 0); // disk number start
    Put16(FHeader, 0); // internal attributes
    Put32(FHeader, e.ExternalAttributes);
    Put32(FHeader, e.LocalHeaderOffset);
    FHeader.insert(FHeader.end(), e.Name.begin(), e.Name.end());
  }
  const int64_t centralSize = static_cast<int64_t>(FHeader.size());
  if (centralOffset + centralSize + 22 > MaxOffset)
    throw EZipWriteError("the central directory would pass 2 GiB");
  const auto count = static_cast<uint32_t>(FEntries.size());
  Put32(FHeader, FSignatures.End);
  Put16(FHeader, 0); // this disk
  Put16(FHeader, 0); // disk of the central directory
  Put16(FHeader, count);
  Put16(FHeader, count);
  Put32(FHeader, static_cast<uint32_t>(centralSize));
  Put32(FHeader, static_cast<uint32_t>(centralOffset));
  Put16(FHeader, 0); // comment length
  Put(FHeader.data(), FHeader.size());
}
