/*
 * Writes an archive from front to back and remembers its entries, from which Finish builds the
 * central directory. A whole entry goes through Pack and Write; one in pieces goes through
 * BeginEntry, PutData and EndEntry, which returns to the header to fill in what was unknown.
 * FPosition is the shared count behind the stored offsets, so writes go through Put and seeks must
 * set it to match. Records are first gathered in FHeader. Finish comes last, and afterwards
 * CheckRoom refuses further entries.
 */
#include "archive/ZipWriter.h"

#include "codec/Crc32.h"
#include "codec/ZipCrypt.h"

#include <algorithm>
#include <cstring>

namespace {

// Appends the low byte first and drops bits above 16; the wider versions build on it, so
// 0x04034B50 becomes 50 4B 03 04.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

void Put64(std::vector<uint8_t>& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v));
  Put32(b, static_cast<uint32_t>(v >> 32));
}

constexpr uint32_t kMarker = 0xFFFFFFFF;
constexpr uint16_t kZip64Tag = 0x0001;
constexpr uint16_t kZip64Version = 45;

// The limit is 0x7FFFFFFF, well below the marker, so a size or offset stored in a classic field
// can never be mistaken for 0xFFFFFFFF.
bool PastClassic(uint64_t v) {
  return v > static_cast<uint64_t>(TZipWriter::ClassicMaxOffset);
}

// Version 2.0 is needed for Deflate and for encryption; 1.0 is enough for plain stored
// data; 4.5 for the Zip64 sizes. The high byte stays 0 (MS-DOS), which also keeps it below
// the scan's limit.
uint16_t VersionNeeded(const TZipWrittenEntry& e) {
  if (e.Zip64Local) return kZip64Version;
  return (e.Method == 8 || (e.Flags & 1) != 0) ? 20 : 10;
}

// Made by MS-DOS (high byte 0), so readers take the external attributes as DOS ones.
constexpr uint16_t kVersionMadeBy = 20;

// From "version needed" to the uncompressed size the local and central headers agree;
// sizes past the classic limit hold the marker.
void PutSharedFields(std::vector<uint8_t>& b, const TZipWrittenEntry& e, bool zip64Sizes) {
  Put16(b, VersionNeeded(e));
  Put16(b, e.Flags);
  Put16(b, e.Method);
  Put32(b, e.DosDateTime);
  Put32(b, e.Crc32);
  // One flag marks both sizes, even if just one is large, because the local Zip64 field holds the
  // two together.
  Put32(b, zip64Sizes ? kMarker : static_cast<uint32_t>(e.CompressedSize));
  Put32(b, zip64Sizes ? kMarker : static_cast<uint32_t>(e.UncompressedSize));
}

} // namespace

TZipWriter::TZipWriter(TStream& Out, const TZipRecordSignatures& Signatures, int64_t BaseOffset)
    : FOut(Out), FSignatures(Signatures), FPosition(BaseOffset), FPositionBase(BaseOffset) {
  // Together with FPositionBase this ties file offsets to Out's own positions. With BaseOffset
  // 1000 and Out starting at 0, file offset 1500 is position 500 in Out.
  FOutBase = FOut.Position();
}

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

// Works in stages: CRC of the plain data, a trial Deflate, then encryption of whichever form won.
// Data and Size are moved along to the current form at each stage.
void TZipPackedEntry::Pack(const uint8_t* Source, size_t SourceSize, const TZipDeflater& Deflater,
                           bool MaximumCompression, const std::string& Password,
                           const TZipRandomFill& RandomFill) {
  Method = 0;
  Flags = 0;
  UncompressedSize = static_cast<uint64_t>(SourceSize);
  Crc32 = ~UpdateCrc(0xFFFFFFFFu, Source, SourceSize);
  Data = Source;
  Size = SourceSize;
  const bool encrypt = !Password.empty();
  const size_t head = encrypt ? ENCRYPTION_HEADER_SIZE : 0;
  // Deflated data must be strictly smaller to be kept; otherwise the entry is stored.
  if (Deflater && SourceSize > 1) {
    if (Buffer.size() < head + SourceSize) Buffer.resize(head + SourceSize);
    // The output starts behind room for the encryption header, so deflated data can be encrypted
    // in place. Offering one byte less than the source, 99 for 100, makes a result that saves
    // nothing fail to fit.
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
    // This cannot move deflated data away from under Data: Buffer already has head + SourceSize
    // bytes and the result is smaller. It grows only for stored data, which lies outside Buffer.
    if (Buffer.size() < head + Size) Buffer.resize(head + Size);
    uint8_t* out = Buffer.data();
    if (Data != out + head) std::memcpy(out + head, Data, Size);
    RandomFill(out, head - 1);
    // The last header byte is the CRC's high byte, 0x12 for 0x12345678, by which a reader can test
    // the password before unpacking.
    out[head - 1] = static_cast<uint8_t>(Crc32 >> 24);
    TZipKeys keys;
    keys.InitKeys(Password);
    // Header and data form one key stream, and the keys advance with the plain byte. It is saved
    // first because out[i] is overwritten in between.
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

// Runs before anything is written, so a refused entry leaves the archive unchanged. The 50 bytes
// are the 30 of the fixed header and the 20 of a Zip64 field. DataSize is compared alone first,
// which keeps its cast and the sum within int64_t.
void TZipWriter::CheckRoom(const std::string& Name, uint64_t DataSize) const {
  if (FFinished) throw EZipWriteError("the archive is already finished");
  if (FEntryOpen) throw EZipWriteError("an entry is still being written");
  if (FEntries.size() >= MaxEntries)
    throw EZipWriteError(Format("more than %zu entries", MaxEntries));
  if (Name.empty() || Name.size() > 0xFFFF)
    throw EZipWriteError("an entry name must have 1 to 65535 bytes");
  // The header with a Zip64 field, the name and the data must end within reach.
  if (DataSize > static_cast<uint64_t>(MaxOffset) ||
      FPosition + 50 + static_cast<int64_t>(Name.size()) + static_cast<int64_t>(DataSize) >
          MaxOffset)
    throw EZipWriteError(Format("%s: the archive would pass %lld bytes, more than the readers "
                                "take from its records",
                                Name.c_str(), static_cast<long long>(MaxOffset)));
}

// Its length depends only on the name and Zip64Local. EndEntry relies on that when it writes the
// header a second time over the first.
void TZipWriter::PutLocalHeader(const TZipWrittenEntry& e) {
  FHeader.clear();
  Put32(FHeader, FSignatures.Local);
  PutSharedFields(FHeader, e, e.Zip64Local);
  Put16(FHeader, static_cast<uint32_t>(e.Name.size()));
  // The tag and length take 4 bytes and the two sizes 16.
  Put16(FHeader, e.Zip64Local ? 20 : 0);
  FHeader.insert(FHeader.end(), e.Name.begin(), e.Name.end());
  if (e.Zip64Local) {
    // In a local header the field holds both sizes.
    Put16(FHeader, kZip64Tag);
    Put16(FHeader, 16);
    Put64(FHeader, e.UncompressedSize);
    Put64(FHeader, e.CompressedSize);
  }
  Put(FHeader.data(), FHeader.size());
}

const TZipWrittenEntry& TZipWriter::Write(const std::string& Name, const TZipPackedEntry& Packed,
                                          uint32_t DosDateTime, uint32_t ExternalAttributes) {
  CheckRoom(Name, Packed.Size);
  TZipWrittenEntry e;
  e.Name = Name;
  e.Method = Packed.Method;
  e.Flags = Packed.Flags;
  e.DosDateTime = DosDateTime;
  e.Crc32 = Packed.Crc32;
  e.CompressedSize = static_cast<uint64_t>(Packed.Size);
  e.UncompressedSize = Packed.UncompressedSize;
  e.ExternalAttributes = ExternalAttributes;
  // Must be taken before PutLocalHeader, which moves FPosition past the header.
  e.LocalHeaderOffset = static_cast<uint64_t>(FPosition);
  e.Zip64Local = PastClassic(e.CompressedSize) || PastClassic(e.UncompressedSize);
  PutLocalHeader(e);
  Put(Packed.Data, Packed.Size);
  FEntries.push_back(std::move(e));
  // The reference points into FEntries, so adding a later entry may invalidate it.
  return FEntries.back();
}

void TZipWriter::BeginEntry(const std::string& Name, uint64_t UncompressedSize,
                            uint64_t MaxDataSize, uint32_t DosDateTime,
                            uint32_t ExternalAttributes) {
  CheckRoom(Name, std::max(UncompressedSize, MaxDataSize));
  TZipWrittenEntry& e = FOpen;
  // Starts from fresh defaults, as EndEntry has moved the previous entry out of FOpen. Method, CRC
  // and compressed size go out as 0 for now.
  e = TZipWrittenEntry();
  e.Name = Name;
  e.DosDateTime = DosDateTime;
  e.UncompressedSize = UncompressedSize;
  e.ExternalAttributes = ExternalAttributes;
  e.LocalHeaderOffset = static_cast<uint64_t>(FPosition);
  // Decided from the upper bound, because the header cannot grow once data follows it. A bound of
  // 0x80000000 reserves the field even if the data later turns out small.
  e.Zip64Local = PastClassic(UncompressedSize) || PastClassic(MaxDataSize);
  PutLocalHeader(e);
  FDataStart = FPosition;
  FEntryOpen = true;
}

// The bytes go out as given; compressing, encrypting and computing the CRC are up to the caller.
void TZipWriter::PutData(const uint8_t* Data, size_t Size) {
  if (!FEntryOpen) throw EZipWriteError("no entry is being written");
  Put(Data, Size);
}

void TZipWriter::RewindData() {
  if (!FEntryOpen) throw EZipWriteError("no entry is being written");
  if (FOut.Seek(OutPosition(FDataStart), soFromBeginning) != OutPosition(FDataStart))
    throw EZipWriteError("the archive cannot be written again from an entry's data");
  // This also brings DataWritten back to 0, so the compressed size counts only the new pass.
  FPosition = FDataStart;
}

const TZipWrittenEntry& TZipWriter::EndEntry(uint16_t Method, uint16_t Flags, uint32_t Crc32) {
  if (!FEntryOpen) throw EZipWriteError("no entry is being written");
  TZipWrittenEntry& e = FOpen;
  e.Method = Method;
  e.Flags = Flags;
  e.Crc32 = Crc32;
  // Must be read before FPosition is set back to the header below, since it is the distance from
  // FDataStart.
  e.CompressedSize = DataWritten();
  // The header has no room for a Zip64 field here. The entry stays open after this error, so
  // RewindData remains possible.
  if (!e.Zip64Local && PastClassic(e.CompressedSize))
    throw EZipWriteError(Format("%s: more data than the entry was begun for", e.Name.c_str()));
  const int64_t end = FPosition;
  const int64_t header = static_cast<int64_t>(e.LocalHeaderOffset);
  if (FOut.Seek(OutPosition(header), soFromBeginning) != OutPosition(header))
    throw EZipWriteError("the archive cannot go back to an entry's header");
  FPosition = header;
  PutLocalHeader(e);
  if (FOut.Seek(OutPosition(end), soFromBeginning) != OutPosition(end))
    throw EZipWriteError("the archive cannot go back to its end");
  // Restores the end of the data, so the next record and its offset follow the entry and not its
  // header.
  FPosition = end;
  FEntryOpen = false;
  FEntries.push_back(std::move(e));
  return FEntries.back();
}

void TZipWriter::Finish() {
  if (FFinished) return;
  if (FEntryOpen) throw EZipWriteError("an entry is still being written");
  FFinished = true;
  const int64_t centralOffset = FPosition;
  FHeader.clear();
  for (const TZipWrittenEntry& e : FEntries) {
    // Judged value by value from the final sizes, not from Zip64Local. An entry that reserved
    // local room but stayed small gets no Zip64 field here.
    const bool bigU = PastClassic(e.UncompressedSize);
    const bool bigC = PastClassic(e.CompressedSize);
    const bool bigO = PastClassic(e.LocalHeaderOffset);
    // The tag and length take 4 bytes and each large value 8: an entry with only its offset past
    // the limit gets 12, and the length written below is 8.
    const uint16_t extra = static_cast<uint16_t>((bigU || bigC || bigO ? 4 : 0) +
                                                 8 * (bigU + bigC + bigO));
    Put32(FHeader, FSignatures.Central);
    Put16(FHeader, extra > 0 ? kZip64Version : kVersionMadeBy);
    Put16(FHeader, VersionNeeded(e));
    Put16(FHeader, e.Flags);
    Put16(FHeader, e.Method);
    Put32(FHeader, e.DosDateTime);
    Put32(FHeader, e.Crc32);
    Put32(FHeader, bigC ? kMarker : static_cast<uint32_t>(e.CompressedSize));
    Put32(FHeader, bigU ? kMarker : static_cast<uint32_t>(e.UncompressedSize));
    Put16(FHeader, static_cast<uint32_t>(e.Name.size()));
    Put16(FHeader, extra); // extra field
    Put16(FHeader, 0);     // comment
    Put16(FHeader, 0);     // disk number start
    Put16(FHeader, 0);     // internal attributes
    Put32(FHeader, e.ExternalAttributes);
    Put32(FHeader, bigO ? kMarker : static_cast<uint32_t>(e.LocalHeaderOffset));
    FHeader.insert(FHeader.end(), e.Name.begin(), e.Name.end());
    if (extra > 0) {
      Put16(FHeader, kZip64Tag);
      Put16(FHeader, extra - 4u);
      // The order is fixed and absent values leave no gap; TakeZip64Fields reads them in the same
      // sequence.
      if (bigU) Put64(FHeader, e.UncompressedSize);
      if (bigC) Put64(FHeader, e.CompressedSize);
      if (bigO) Put64(FHeader, e.LocalHeaderOffset);
    }
    // Written in pieces, so that a directory of many entries is not held whole.
    if (FHeader.size() >= (1u << 20)) {
      Put(FHeader.data(), FHeader.size());
      FHeader.clear();
    }
  }
  // Counts the bytes still waiting in FHeader, so it must be computed before the end records are
  // appended there.
  const int64_t centralSize = FPosition + static_cast<int64_t>(FHeader.size()) - centralOffset;
  // The 98 bytes are the Zip64 end record with 56, its locator with 20 and the classic end record
  // with 22.
  if (centralOffset + centralSize + 98 > MaxOffset)
    throw EZipWriteError("the central directory would pass the readers' reach");
  const uint64_t count = FEntries.size();
  const bool bigCount = count > ClassicMaxEntries;
  const bool bigSize = PastClassic(static_cast<uint64_t>(centralSize));
  const bool bigOffset = PastClassic(static_cast<uint64_t>(centralOffset));
  if (bigCount || bigSize || bigOffset) {
    // The locator stores this offset, so it is taken before the record's first byte is appended.
    const int64_t zip64End = FPosition + static_cast<int64_t>(FHeader.size());
    Put32(FHeader, 0x06064B50);
    // The whole record has 56 bytes; its signature and this 8-byte field are not counted.
    Put64(FHeader, 44); // the record's size after this field
    Put16(FHeader, kZip64Version);
    Put16(FHeader, kZip64Version);
    Put32(FHeader, 0); // this disk
    Put32(FHeader, 0); // disk of the central directory
    Put64(FHeader, count);
    Put64(FHeader, count);
    Put64(FHeader, static_cast<uint64_t>(centralSize));
    Put64(FHeader, static_cast<uint64_t>(centralOffset));
    Put32(FHeader, 0x07064B50); // the locator
    Put32(FHeader, 0);          // disk of the Zip64 end record
    Put64(FHeader, static_cast<uint64_t>(zip64End));
    Put32(FHeader, 1); // disks in all
  }
  // A count of 65520 is still stored as it is, while 65521 becomes 0xFFFF and its real value
  // stands in the Zip64 record.
  const uint32_t count16 = bigCount ? 0xFFFF : static_cast<uint32_t>(count);
  Put32(FHeader, FSignatures.End);
  Put16(FHeader, 0); // this disk
  Put16(FHeader, 0); // disk of the central directory
  Put16(FHeader, count16);
  Put16(FHeader, count16);
  Put32(FHeader, bigSize ? kMarker : static_cast<uint32_t>(centralSize));
  Put32(FHeader, bigOffset ? kMarker : static_cast<uint32_t>(centralOffset));
  Put16(FHeader, 0); // comment length
  // Writes the rest of the directory together with the end records; with no entries this is the
  // end record alone, unless the offset needs Zip64.
  Put(FHeader.data(), FHeader.size());
}
