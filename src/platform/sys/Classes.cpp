/*
 * Copies objects, moves bytes through streams and splits text into lines. The stream helpers rest
 * on Read, Write and Seek: those report short counts, and the Buffer forms turn them into
 * exceptions. The string list reads a file to its end before splitting it, and joins its lines
 * again with CR LF.
 */
#include "platform/sys/Classes.h"

#include <algorithm>
#include <cstring>

void TPersistent::Assign(const TPersistent& source) {
  source.AssignTo(*this);
}

// Reached when the source has no conversion of its own to dest's type; Assign passes the exception
// on to its caller.
void TPersistent::AssignTo(TPersistent& dest) const {
  throw EConvertError(Format("Cannot assign a %s to a %s", ClassName(), dest.ClassName()));
}

int64_t TStream::Size() {
  // Measures by seeking to the end, then puts the position back, so callers can ask in the middle
  // of reading.
  const int64_t pos = Seek(0, soFromCurrent);
  const int64_t size = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  const int64_t size = static_cast<int64_t>(FData.size());
  // A position outside the data reads as end of stream, not as an error.
  if (count <= 0 || FPos < 0 || FPos >= size) return 0;
  const int64_t n = std::min<int64_t>(count, size - FPos);
  std::memcpy(buffer, FData.data() + FPos, static_cast<size_t>(n));
  FPos += n;
  return static_cast<int32_t>(n);
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0 || FPos < 0) return 0;
  const int64_t end = FPos + count;
  // Writing past the end fills the gap with zeros: 3 bytes at position 10 of a 4-byte stream give
  // size 13, with bytes 4 to 9 zero.
  if (end > static_cast<int64_t>(FData.size())) FData.resize(static_cast<size_t>(end));
  std::memcpy(FData.data() + FPos, buffer, static_cast<size_t>(count));
  FPos = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, int origin) {
  // The result isn't clamped; Read and Write do the range checks.
  if (origin == soFromCurrent)
    FPos += offset;
  else if (origin == soFromEnd)
    FPos = static_cast<int64_t>(FData.size()) + offset;
  else
    FPos = offset;
  return FPos;
}

void TStringList::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  std::string text;
  char chunk[65536];
  for (;;) {
    const int32_t n = stream.Read(chunk, static_cast<int32_t>(sizeof chunk));
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  // Split only once complete, so a CR LF straddling two chunks stays one line end.
  SetText(text);
}

void TStringList::SetText(const std::string& text) {
  FLines.clear();
  const char* p = text.c_str(); // text.c_str() is zero-ended, so a zero byte stops here
  while (*p != 0) {
    const char* start = p;
    while (*p != 0 && *p != '\n' && *p != '\r')
      ++p;
    FLines.emplace_back(start, static_cast<size_t>(p - start));
    // CR, LF and CR LF each end one line: "a\r\n\r\nb" gives "a", "" and "b", while a final line
    // end adds no empty line.
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
  }
}

std::string TStringList::Text() const {
  std::string out;
  for (const std::string& line : FLines) {
    out += line;
    out += "\r\n";
  }
  return out;
}
