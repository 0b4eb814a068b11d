/*
 * Reads the tail of the stream in one block, walks it backwards to the end record's signature and
 * fills the fields from what follows. If a Zip64 locator stands right before that record, the
 * Zip64 record it leads to replaces the counts, sizes and offsets. The search records only the
 * comment's length and offset, not its text. A search that returns false leaves the stream
 * position as it was, while a successful one may leave it elsewhere, so callers must seek before
 * reading on.
 */
#include "archive/EndCentral.h"

#include "archive/UnzipErrors.h"
#include "archive/ZipFields.h"
#include "archive/ZipSignatures.h"

#include <vector>

using zipfields::Get16;
using zipfields::Get32;
using zipfields::Get64;

namespace {
constexpr int64_t kFixed = 22;
// The comment length is a 16-bit field, so an end record whose comment closes the file starts no
// further from the end than this.
constexpr int64_t kLongestTail = kFixed + 65535;
constexpr int64_t kLocatorSize = 20;
constexpr int64_t kZip64EndSize = 56; // without the extensible data

// Reads Count bytes at Offset; false when they are not all there.
bool ReadAt(TStream& Stream, int64_t Offset, uint8_t* Buffer, int32_t Count) {
  if (Offset < 0) return false;
  if (Stream.Seek(Offset, soFromBeginning) != Offset) return false;
  return zipfields::ReadFully(Stream, Buffer, Count) == Count;
}
} // namespace

// The constructor depends on this: most fields have no initialiser of their own, so a field added
// to the class needs a line here.
void TEndCentral::Clear() {
  Signature = EndSignature;
  DiskNumber = 0;
  CentralDiskNumber = 0;
  EntriesOnDisk = 0;
  TotalEntries = 0;
  CentralSize = 0;
  CentralOffset = 0;
  CommentLength = 0;
  ZipComment.reset();
  CommentOffset = 0;
  CommentsChanged = false;
  IsZip64 = false;
}

void TEndCentral::Assign(const TPersistent& Source) {
  const auto* src = dynamic_cast<const TEndCentral*>(&Source);
  if (src == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (src == this) return;
  Signature = src->Signature;
  DiskNumber = src->DiskNumber;
  CentralDiskNumber = src->CentralDiskNumber;
  EntriesOnDisk = src->EntriesOnDisk;
  TotalEntries = src->TotalEntries;
  CentralSize = src->CentralSize;
  CentralOffset = src->CentralOffset;
  CommentLength = src->CommentLength;
  ZipComment = src->ZipComment;
  CommentOffset = src->CommentOffset;
  IsZip64 = src->IsZip64;
}

void TEndCentral::SetComment(const std::string& Text) {
  if (Text.empty())
    ZipComment.reset();
  else
    ZipComment = Text;
  CommentLength = static_cast<uint16_t>(Text.size());
}

bool TEndCentral::FindEndRecord(TStream& Stream) {
  const int64_t size = Stream.Size();
  if (size < kFixed) return size == 0;
  const int64_t l = size < kLongestTail ? size : kLongestTail;
  std::vector<uint8_t> block(static_cast<size_t>(l));
  const int64_t start = Stream.Position();
  Stream.Seek(size - l, soFromBeginning);
  if (zipfields::ReadFully(Stream, block.data(), static_cast<int32_t>(l)) < l) {
    Stream.Seek(start, soFromBeginning);
    return false;
  }
  const uint8_t low = EndSignatureLowByte;
  // Starts at the last place where a whole 22-byte record fits, so the fields read below stay
  // inside the block; the match nearest the end wins.
  for (int64_t p = l - kFixed; p >= 0; --p) {
    const uint8_t* r = block.data() + p;
    if (*r != low || Get32(r) != EndSignature) continue;
    DiskNumber = Get16(r + 4);
    CentralDiskNumber = Get16(r + 6);
    EntriesOnDisk = Get16(r + 8);
    TotalEntries = Get16(r + 10);
    CentralSize = Get32(r + 12);
    CentralOffset = Get32(r + 16);
    CommentLength = Get16(r + 20);
    // For a 100,000-byte file without a comment the block starts at 34,443 and p is 65,535, which
    // gives 100,000: the comment would begin at the very end.
    CommentOffset = static_cast<uint64_t>(size - l + p + kFixed);
    IsZip64 = false;
    const int64_t at = size - l + p;
    // Must be worked out before TakeZip64End runs, which overwrites these very fields.
    const bool marked = DiskNumber == 0xFFFF || CentralDiskNumber == 0xFFFF ||
                        EntriesOnDisk == 0xFFFF || TotalEntries == 0xFFFF ||
                        CentralSize == 0xFFFFFFFF || CentralOffset == 0xFFFFFFFF;
    uint8_t locator[kLocatorSize];
    const bool located = at >= kLocatorSize &&
                         ReadAt(Stream, at - kLocatorSize, locator, kLocatorSize) &&
                         Get32(locator) == Zip64LocatorSignature;
    // A locator whose record is missing is an error only when the end record needs the
    // Zip64 values (a field holds its marker); otherwise the classic values stand, as they
    // do without a locator (65,535 entries are a classic count too).
    if (located && !TakeZip64End(Stream, at - kLocatorSize) && marked)
      throw EBadZipFile("The Zip64 end record named by the archive's locator is missing or "
                        "damaged");
    return true;
  }
  // A failed search leaves the stream where it was.
  Stream.Seek(start, soFromBeginning);
  return false;
}

bool TEndCentral::TakeZip64End(TStream& Stream, int64_t LocatorAt) {
  uint8_t locator[kLocatorSize];
  if (!ReadAt(Stream, LocatorAt, locator, kLocatorSize)) return false;
  // An offset past the locator becomes -1 below and is skipped; the comparison is unsigned, so a
  // huge stored value does not turn negative first.
  const uint64_t stored = Get64(locator + 8);
  // Where the locator says; or right in front of the locator, where the record of an
  // archive carried behind other bytes (a setup's program image) lies.
  const int64_t candidates[2] = {
      stored <= static_cast<uint64_t>(LocatorAt) ? static_cast<int64_t>(stored) : -1,
      LocatorAt - kZip64EndSize};
  for (const int64_t at : candidates) {
    uint8_t r[kZip64EndSize];
    if (at < 0 || at + kZip64EndSize > LocatorAt || !ReadAt(Stream, at, r, kZip64EndSize) ||
        Get32(r) != Zip64EndSignature)
      continue;
    // The stored size leaves out the signature and itself, 12 bytes, so 44 is the least. With the
    // locator at 1,000 and the record at 944, 1,000 - 944 - 12 = 44 is also the most.
    const uint64_t recordSize = Get64(r + 4);
    if (recordSize < kZip64EndSize - 12 ||
        recordSize > static_cast<uint64_t>(LocatorAt - at - 12))
      continue;
    const uint32_t disk = Get32(r + 16);
    const uint32_t centralDisk = Get32(r + 20);
    const uint64_t onDisk = Get64(r + 24);
    const uint64_t total = Get64(r + 32);
    const uint64_t centralSize = Get64(r + 40);
    const uint64_t centralOffset = Get64(r + 48);
    // The fields are assigned only after this check, so the classic values are still in place when
    // it throws.
    if (disk >= 0xFFFF || centralDisk >= 0xFFFF || onDisk > total ||
        total > zipfields::kZip64Largest || centralSize > zipfields::kZip64Largest ||
        centralOffset > zipfields::kZip64Largest)
      throw EBadZipFile("The archive's Zip64 end record holds values beyond any archive");
    DiskNumber = static_cast<uint16_t>(disk);
    CentralDiskNumber = static_cast<uint16_t>(centralDisk);
    EntriesOnDisk = onDisk;
    TotalEntries = total;
    CentralSize = centralSize;
    CentralOffset = centralOffset;
    IsZip64 = true;
    return true;
  }
  return false;
}
