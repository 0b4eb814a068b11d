#include "archive/EndCentral.h"

#include "archive/ZipFields.h"
#include "archive/ZipSignatures.h"

#include <vector>

using zipfields::Get16;
using zipfields::Get32;

namespace {
constexpr int64_t kFixed = 22;
constexpr int64_t kLongestTail = kFixed + 65535;
} // namespace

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
    CommentOffset = static_cast<uint32_t>(size - l + p + kFixed);
    return true;
  }
  // A failed search leaves the stream where it was.
  Stream.Seek(start, soFromBeginning);
  return false;
}
