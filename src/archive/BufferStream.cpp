#include "archive/BufferStream.h"

#include "archive/UnzipMessages.h"

#include <algorithm>
#include <cstring>

// A few spare buffers of the sizes last used. The component lives on one thread. The
// pool is never destroyed: a stream kept open by an object destroyed at the end of the
// program still gives its buffer back.
struct TS_BufferStream::TBufferPool {
  static constexpr size_t kKept = 4;
  std::vector<std::pair<int32_t, std::unique_ptr<uint8_t[]>>> Spare;

  static TBufferPool& Get() {
    static TBufferPool* pool = new TBufferPool;
    return *pool;
  }
  std::unique_ptr<uint8_t[]> Take(int32_t size) {
    for (size_t i = Spare.size(); i-- > 0;)
      if (Spare[i].first == size) {
        std::unique_ptr<uint8_t[]> buf = std::move(Spare[i].second);
        Spare.erase(Spare.begin() + static_cast<std::ptrdiff_t>(i));
        return buf;
      }
    return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
  }
  void Give(int32_t size, std::unique_ptr<uint8_t[]> buf) {
    if (!buf) return;
    if (Spare.size() >= kKept) Spare.erase(Spare.begin());
    Spare.emplace_back(size, std::move(buf));
  }
};

TS_BufferStream::TS_BufferStream(TStream* Stream, int32_t BufSize, int64_t KnownPosition)
    : FStream(Stream), FBufSize(BufSize > 0 ? BufSize : 1), FEnd(FBufSize) {
  FBuf = TBufferPool::Get().Take(FBufSize);
  FWrappedPos = KnownPosition >= 0 ? KnownPosition : FStream->Position();
}

TS_BufferStream::~TS_BufferStream() {
  FinishWriting();
  TBufferPool::Get().Give(FBufSize, std::move(FBuf));
}

void TS_BufferStream::FinishWriting() {
  if (FFinished) return;
  FFinished = true;
  try {
    if (FState == sWriting) Flush();
    if (FlushOnDestroy && FWritten)
      if (auto* file = dynamic_cast<TFileStream*>(FStream)) file->FlushToDisk();
  } catch (...) {
    // A destructor cannot report a failed write; the writer has seen the count.
  }
}

int64_t TS_BufferStream::LogicalPosition() const {
  if (FState == sReading) return FWrappedPos - (FEnd - FCur);
  if (FState == sWriting) return FWrappedPos + FCur;
  return FWrappedPos;
}

bool TS_BufferStream::Fill() {
  const int32_t n = FStream->Read(FBuf.get(), FBufSize);
  const int32_t got = n > 0 ? n : 0;
  FWrappedPos += got;
  FCur = 0;
  FLow = 0;
  FEnd = got;
  FPutBack = false;
  FState = got > 0 ? sReading : sIdle;
  AfterFill();
  return got > 0;
}

bool TS_BufferStream::Flush() {
  const int32_t pending = FCur > 0 ? FCur : 0;
  int32_t written = 0;
  if (pending > 0) {
    written = FStream->Write(FBuf.get(), pending);
    if (written > 0) FWrappedPos += written;
  }
  // The buffer holds nothing to read afterwards: the next read goes to the stream.
  FCur = 0;
  FLow = 0;
  FEnd = 0;
  FState = sIdle;
  AfterFlush();
  // Bytes that could not be written are lost for good: every later flush says so too, so
  // that the final one before closing reports a short file.
  if (written != pending) FWriteFailed = true;
  return !FWriteFailed;
}

int32_t TS_BufferStream::Read(void* Buffer, int32_t Count) {
  if (FState == sWriting) Flush();
  auto* out = static_cast<uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    if (FState != sReading || FCur < 0 || FCur >= FEnd) {
      if (!Fill()) break;
    }
    const int32_t n = std::min(Count - done, FEnd - FCur);
    std::memcpy(out + done, FBuf.get() + FCur, static_cast<size_t>(n));
    FCur += n;
    done += n;
  }
  return done;
}

int32_t TS_BufferStream::Write(const void* Buffer, int32_t Count) {
  if (FState == sReading) {
    // Drop the bytes read ahead: writing goes on where the reader stopped.
    const int64_t pos = LogicalPosition();
    FWrappedPos = FStream->Seek(pos, soFromBeginning);
    FState = sIdle;
  }
  if (FState != sWriting) {
    FCur = 0;
    FLow = 0;
    FEnd = FBufSize;
  }
  const auto* in = static_cast<const uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    const int32_t n = std::min(Count - done, FBufSize - FCur);
    std::memcpy(FBuf.get() + FCur, in + done, static_cast<size_t>(n));
    FCur += n;
    done += n;
    FState = sWriting;
    if (FCur == FBufSize) {
      if (!Flush()) {
        // The buffer's bytes (some of them this call's) did not reach the stream.
        done = 0;
        break;
      }
      FEnd = FBufSize;
    }
  }
  if (FState == sWriting && FCur == 0) FState = sIdle;
  if (FState != sWriting) FEnd = 0;
  FWritten = true;
  return done;
}

int64_t TS_BufferStream::Size() {
  const int64_t logical = LogicalPosition();
  const int64_t wrapped = FStream->Size();
  return std::max(logical, wrapped);
}

int64_t TS_BufferStream::Seek(int64_t Offset, int Origin) {
  const int64_t logical = LogicalPosition();
  int64_t target;
  switch (Origin) {
  case soFromBeginning:
    target = Offset;
    break;
  case soFromCurrent:
    target = logical + Offset;
    break;
  case soFromEnd:
    target = std::max(logical, FStream->Size()) - (Offset < 0 ? -Offset : Offset);
    break;
  default:
    throw Exception(Format(LoadZipStr(IDS_SEEK_ORIGIN).c_str(), Origin));
  }
  if (target == logical) return target;
  if (FState == sReading && FCur >= 0 && !FPutBack) {
    // A target inside the bytes already read ahead moves only the pointer: the scans
    // step over small entries this way without reading the file again.
    const int64_t bufStart = FWrappedPos - FEnd;
    if (target >= bufStart && target <= FWrappedPos) {
      FCur = static_cast<int32_t>(target - bufStart);
      FLow = FCur;
      return target;
    }
  }
  if (FState == sWriting && !Flush()) throw Exception(LoadZipStr(IDS_SEEK_ERROR));
  FWrappedPos = FStream->Seek(target, soFromBeginning);
  FCur = -1;
  FLow = 0;
  FState = sIdle;
  return FWrappedPos;
}

void TS_BufferStream::Putback(uint8_t Byte) {
  if (FState != sReading || FCur <= FLow) throw EStreamError(LoadZipStr(IDS_PUTBACK_OVERFLOW));
  FBuf[static_cast<size_t>(--FCur)] = Byte;
  FPutBack = true; // the buffer no longer mirrors the file
}
