/*
 * Turns the raw bytes of central and local zip headers into the fields of one entry. Both readers
 * note where they start, read the fixed part and the name, copy the shared run of fields, swap
 * Zip64 markers for real values and split the name last. The signatures they compare with are
 * process-wide and can be changed by SetZipSignatures. A plain misread is reported by returning
 * false, while damaged Zip64 data is thrown as EBadZipFile. The setters keep the name and comment
 * lengths in step with the texts.
 */
#include "archive/ZipHeaderInfo.h"

#include "archive/UnzipErrors.h"
#include "archive/ZipFields.h"
#include "archive/ZipSignatures.h"
#include "platform/sys/FileSystem.h"

#include <cstring>
#include <vector>

using zipfields::Get16;
using zipfields::Get32;
using zipfields::Get64;
using zipfields::kZip64Marker16;
using zipfields::kZip64Marker32;
using zipfields::ReadFully;

namespace {

// The central and the local header share one run of fields, from "version needed to
// extract" to the file name's length; f points at its start.
void TakeSharedFields(TZipHeaderInfo& e, const uint8_t* f) {
  // The callers pass h + 6 for a central and h + 4 for a local header, so f + 22 is byte 28 or 26
  // there, the same length they already used to read the name.
  e.VersionNeeded = Get16(f);
  e.Flags = Get16(f + 2);
  e.CompressionMethod = Get16(f + 4);
  e.FileDateTime = NormaliseDosDateTime(Get32(f + 6));
  e.CRC32 = Get32(f + 10);
  e.CompressedSize = Get32(f + 14);
  e.UncompressedSize = Get32(f + 18);
  e.FileNameLength = Get16(f + 22);
}

// The offset and disk count only for a central header. A local header has neither, and
// LocalHeaderOffset may still hold a value from an earlier use of the object.
bool HasZip64Marker(const TZipHeaderInfo& e, bool central) {
  return e.UncompressedSize == kZip64Marker32 || e.CompressedSize == kZip64Marker32 ||
         (central && (e.LocalHeaderOffset == kZip64Marker32 || e.DiskNumberStart == kZip64Marker16));
}

// Replaces the fields that hold the marker by their values in the Zip64 block of the extra
// field, in the block's order: uncompressed size, compressed size, local header offset,
// disk. An extra field without the block leaves the values as stored (an older writer's
// genuine 0xFFFFFFFF). A block too short for the marked fields, or a value beyond any real
// archive, is a damaged or crafted archive.
void TakeZip64Fields(TZipHeaderInfo& e, const uint8_t* extra, size_t size, bool central,
                     const std::string& name) {
  const uint8_t* block = nullptr;
  uint16_t left = 0;
  if (!zipfields::FindExtraBlock(extra, size, zipfields::kZip64ExtraTag, block, left)) return;
  auto bad = [&name](const char* why) {
    throw EBadZipFile(Format("The Zip64 information of %s is damaged: %s", name.c_str(), why));
  };
  // Consumes 8 bytes only for a field that holds the marker, so the order of the calls decides
  // which value goes where. With the uncompressed size and the offset marked and the compressed
  // size plain, bytes 0-7 are the size and bytes 8-15 the offset.
  auto take = [&](uint64_t& field) {
    if (field != kZip64Marker32) return;
    if (left < 8) bad("it is shorter than the fields it stands in for");
    field = Get64(block);
    if (field > zipfields::kZip64Largest) bad("a size or offset beyond any archive");
    block += 8;
    left = static_cast<uint16_t>(left - 8);
  };
  take(e.UncompressedSize);
  take(e.CompressedSize);
  if (!central) return;
  take(e.LocalHeaderOffset);
  if (e.DiskNumberStart == kZip64Marker16) {
    if (left < 4) bad("it is shorter than the fields it stands in for");
    const uint32_t disk = Get32(block);
    // The Zip64 disk number has 32 bits but the field has 16; refusing 0xFFFF and above keeps the
    // cast lossless and the marker out of the result.
    if (disk >= kZip64Marker16) bad("a disk number beyond any disk set");
    e.DiskNumberStart = static_cast<uint16_t>(disk);
  }
}

} // namespace

// Unpacks the fields, pulls those out of range to the nearest allowed value and packs them again.
// An all-zero value has month 0 and day 0 and becomes 0x00210000, midnight on 1 January 1980. The
// day is checked only against 0, since its 5 bits cannot exceed 31.
uint32_t NormaliseDosDateTime(uint32_t value) {
  uint32_t seconds = (value & 0x1F) * 2;
  uint32_t minutes = (value >> 5) & 0x3F;
  uint32_t hours = (value >> 11) & 0x1F;
  uint32_t day = (value >> 16) & 0x1F;
  uint32_t month = (value >> 21) & 0x0F;
  uint32_t year = 1980 + ((value >> 25) & 0x7F);
  bool clamped = false;
  auto clamp = [&clamped](uint32_t& v, uint32_t to) {
    v = to;
    clamped = true;
  };
  if (hours > 23) clamp(hours, 23);
  if (minutes > 59) clamp(minutes, 59);
  // Seconds are stored halved, so a stored 30 means 60 here; it becomes 58, which packs as 29, the
  // largest even count within a minute.
  if (seconds > 59) clamp(seconds, 58);
  if (year > 2099) clamp(year, 2099);
  if (month > 12) clamp(month, 12);
  if (month == 0) clamp(month, 1);
  if (day == 0) clamp(day, 1);
  if (!clamped) return value;
  const uint32_t time = (hours << 11) | (minutes << 5) | (seconds / 2);
  const uint32_t date = ((year - 1980) << 9) | (month << 5) | day;
  return (date << 16) | time;
}

// The constructor relies on this for the numeric fields, which have no initialisers of their own,
// so a new field must be set here too.
void TZipHeaderInfo::Clear() {
  VersionMadeBy = 20;
  VersionNeeded = 20;
  Flags = 0;
  CompressionMethod = 8;
  FileDateTime = 0;
  CRC32 = 0xFFFFFFFF;
  CompressedSize = 0;
  UncompressedSize = 0;
  FileNameLength = 0;
  CentralExtraLength = 0;
  LocalExtraLength = 0;
  FileCommentLength = 0;
  DiskNumberStart = 0;
  InternalAttributes = 1;
  ExternalAttributes = 0x20;
  LocalHeaderOffset = 0;
  CentralHeaderOffset = 0;
  FFileName.clear();
  FDirectory.clear();
  FileComment.reset();
  Selected = false;
}

// A source of another class goes to the base class, which decides what happens to it.
void TZipHeaderInfo::Assign(const TPersistent& Source) {
  const auto* src = dynamic_cast<const TZipHeaderInfo*>(&Source);
  if (src == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (src == this) return;
  VersionMadeBy = src->VersionMadeBy;
  VersionNeeded = src->VersionNeeded;
  Flags = src->Flags;
  CompressionMethod = src->CompressionMethod;
  FileDateTime = src->FileDateTime;
  CRC32 = src->CRC32;
  CompressedSize = src->CompressedSize;
  UncompressedSize = src->UncompressedSize;
  FileNameLength = src->FileNameLength;
  CentralExtraLength = src->CentralExtraLength;
  LocalExtraLength = src->LocalExtraLength;
  FileCommentLength = src->FileCommentLength;
  DiskNumberStart = src->DiskNumberStart;
  InternalAttributes = src->InternalAttributes;
  ExternalAttributes = src->ExternalAttributes;
  LocalHeaderOffset = src->LocalHeaderOffset;
  CentralHeaderOffset = src->CentralHeaderOffset;
  SetFileName(src->FFileName);
  SetDirectory(src->FDirectory);
  // A source whose comment has a length but no loaded text passes on just the length, so the copy
  // still answers HasComment with true.
  if (src->FileCommentLength != 0 && src->FileComment)
    FileComment = src->FileComment;
  else
    FileComment.reset();
  Selected = src->Selected;
}

void TZipHeaderInfo::SetFileName(const std::string& Text) {
  // Returning early on equal text also leaves FileNameLength as the header gave it; a real change
  // replaces it by the length of the two parts together.
  if (Text == FFileName) return;
  FFileName = Text;
  FileNameLength = static_cast<uint16_t>(FDirectory.size() + FFileName.size());
}

void TZipHeaderInfo::SetDirectory(const std::string& Text) {
  std::string dir = Text;
  // The separator is added before the comparison, so "dir" and "dir\" count as the same directory.
  // An empty text stays empty and means no directory.
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  if (dir == FDirectory) return;
  FDirectory = std::move(dir);
  FileNameLength = static_cast<uint16_t>(FDirectory.size() + FFileName.size());
}

// An empty text and an absent one both give length 0, but only the absent one leaves FileComment
// without a value.
void TZipHeaderInfo::SetFileComment(const std::optional<std::string>& Text) {
  if (Text) {
    FileComment = *Text;
    FileCommentLength = static_cast<uint16_t>(Text->size());
  } else {
    FileComment.reset();
    FileCommentLength = 0;
  }
}

void TZipHeaderInfo::TakeStoredName(std::string& name) {
  for (char& c : name)
    if (c == '/') c = '\\';
  bool ascii = true;
  for (char c : name)
    if (static_cast<uint8_t>(c) >= 0x80) ascii = false;
  // Pure ASCII names skip the conversion. The slashes were replaced before it, while the bytes are
  // still as stored.
  if (!ascii) name = sys::OemToCharA(name);
  // Scans back to just behind the last "\" or ":". For "dir\file.txt" cut stops at 4 and drops to
  // 3, giving "dir\" and "file.txt"; without a delimiter it wraps from 0 to npos.
  size_t cut = name.size();
  while (cut > 0 && name[cut - 1] != '\\' && name[cut - 1] != ':')
    --cut;
  --cut; // npos when there is no delimiter
  // FileNameLength keeps the stored length, as the header gave it.
  if (cut == std::string::npos) {
    FDirectory.clear();
    FFileName = std::move(name);
  } else {
    FDirectory.assign(name, 0, cut + 1);
    FFileName.assign(name, cut + 1, std::string::npos);
    if (FDirectory.back() != '\\') FDirectory += '\\'; // "C:" becomes "C:\"
  }
}

bool TZipHeaderInfo::ReadCentralHeader(TStream& Stream, const TNextDiskFunc& NextDisk) {
  TStream* stream = &Stream;
  const int64_t p = stream->Position();
  uint8_t h[46];
  int32_t got = ReadFully(*stream, h, 46);
  // The next disk is asked for only when the stream ended exactly between headers or within one
  // whose signature was already read. Other short data is no header to continue, and got >= 4 must
  // be tested before Get32 looks at h.
  if (NextDisk && got < 46 && (got == 0 || (got >= 4 && Get32(h) == CentralSignature))) {
    stream = NextDisk();
    if (stream != nullptr)
      got += ReadFully(*stream, h + got, 46 - got);
    else
      stream = &Stream;
  }
  if (got < 46 || Get32(h) != CentralSignature) {
    stream->Seek(p, soFromBeginning);
    return false;
  }
  const uint16_t n = Get16(h + 28);
  const uint16_t m = Get16(h + 30);
  const uint16_t k = Get16(h + 32);
  // The name is read before any member is changed, so a header cut off up to here leaves the
  // entry's old values intact.
  std::string name(n, '\0');
  if (n > 0 && ReadFully(*stream, reinterpret_cast<uint8_t*>(name.data()), n) < n) {
    stream->Seek(p, soFromBeginning);
    return false;
  }
  VersionMadeBy = Get16(h + 4);
  TakeSharedFields(*this, h + 6);
  CentralExtraLength = m;
  FileCommentLength = k;
  DiskNumberStart = Get16(h + 34);
  InternalAttributes = Get16(h + 36);
  ExternalAttributes = Get32(h + 38);
  LocalHeaderOffset = Get32(h + 42);
  // The extra field is read only when a field stands in for a Zip64 value.
  if (m > 0 && HasZip64Marker(*this, true)) {
    std::vector<uint8_t> extra(m);
    if (ReadFully(*stream, extra.data(), m) < m) {
      stream->Seek(p, soFromBeginning);
      return false;
    }
    TakeZip64Fields(*this, extra.data(), m, true, name);
    // The extra field has been consumed already, so only the comment is left to skip before the
    // next central header.
    if (k > 0) stream->Seek(k, soFromCurrent);
  } else if (m + k > 0) {
    stream->Seek(m + k, soFromCurrent);
  }
  // This moves the text out of name, so it must come after TakeZip64Fields, which quotes the name
  // in its errors.
  TakeStoredName(name);
  // The comment's text is skipped, not read; FileCommentLength still tells that there is one.
  FileComment.reset();
  Selected = false;
  CentralHeaderOffset = static_cast<uint64_t>(p);
  return true;
}

bool TZipHeaderInfo::ReadLocalHeader(TStream& Stream) {
  const int64_t p = Stream.Position();
  uint8_t h[30];
  if (ReadFully(Stream, h, 30) < 30 || Get32(h) != LocalSignature) {
    Stream.Seek(p, soFromBeginning);
    return false;
  }
  const uint16_t n = Get16(h + 26);
  std::string name(n, '\0');
  if (n > 0 && ReadFully(Stream, reinterpret_cast<uint8_t*>(name.data()), n) < n) {
    Stream.Seek(p, soFromBeginning);
    return false;
  }
  // A local header has no such field, so it is zeroed, like the comment length, disk and
  // attributes below, to keep values of an earlier read from lingering.
  VersionMadeBy = 0;
  TakeSharedFields(*this, h + 4);
  LocalExtraLength = Get16(h + 28);
  FileCommentLength = 0;
  DiskNumberStart = 0;
  if (LocalExtraLength > 0 && HasZip64Marker(*this, false)) {
    // Read for the sizes, then the stream goes back in front of the extra field.
    std::vector<uint8_t> extra(LocalExtraLength);
    if (ReadFully(Stream, extra.data(), LocalExtraLength) < LocalExtraLength) {
      Stream.Seek(p, soFromBeginning);
      return false;
    }
    TakeZip64Fields(*this, extra.data(), LocalExtraLength, false, name);
    // Steps back over the extra field just read, so callers find the stream at the same place
    // whether or not a Zip64 marker was present.
    Stream.Seek(-static_cast<int64_t>(LocalExtraLength), soFromCurrent);
  }
  InternalAttributes = 0;
  ExternalAttributes = 0;
  CentralHeaderOffset = 0;
  TakeStoredName(name);
  FileComment.reset();
  Selected = false;
  // The offset is where the header was found in this stream, not a value taken from the record.
  LocalHeaderOffset = static_cast<uint64_t>(p);
  return true;
}
