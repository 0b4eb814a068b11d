// TS_BufferStream puts a fixed memory buffer in front of another stream, so that
// headers can be read and archives scanned byte by byte while the file is read in
// large blocks; TLFNFileStream is one that opens and owns its file.
#pragma once

#include "platform/sys/Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TS_BufferStream : public TStream {
public:
  using TNotify = std::function<void(TS_BufferStream& Stream)>;

  // KnownPosition: the wrapped stream's position when the caller knows it (a file just
  // opened stands at 0), which spares asking the stream; -1 to ask.
  TS_BufferStream(TStream* Stream, int32_t BufSize, int64_t KnownPosition = -1);
  ~TS_BufferStream() override;
  TS_BufferStream(const TS_BufferStream&) = delete;
  TS_BufferStream& operator=(const TS_BufferStream&) = delete;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, int Origin) override;
  int64_t Size() override;

  virtual bool Fill();
  virtual bool Flush();
  // Pushes one byte back in front of the read pointer; EStreamError "Putback
  // overflow" when nothing was read since the last fill or seek.
  virtual void Putback(uint8_t Byte);
  virtual void AfterFill() {
    if (OnAfterFill) OnAfterFill(*this);
  }
  virtual void AfterFlush() {
    if (OnAfterFlush) OnAfterFlush(*this);
  }

  // One byte, the hot path of the byte-wise scans; -1 at the end of the data.
  int ReadByte() {
    if (FState == sReading && FCur < FEnd) return FBuf[static_cast<size_t>(FCur++)];
    uint8_t b;
    return Read(&b, 1) == 1 ? b : -1;
  }

  int32_t BufSize() const { return FBufSize; }
  TStream* Wrapped() const { return FStream; }
  bool FlushOnDestroy = false;
  TNotify OnAfterFill;
  TNotify OnAfterFlush;

protected:
  enum TState { sIdle, sReading, sWriting };
  bool FWriteFailed = false; // a flush lost bytes: the stream is short for good
  // Writes pending bytes out and, when asked, flushes the file to the disk; a derived
  // class that owns the wrapped stream calls it before releasing the stream.
  void FinishWriting();

private:
  int64_t LogicalPosition() const;

  TStream* FStream;
  // Buffers of finished streams are kept for the next one: a file per archive entry
  // would otherwise cost a fresh, zeroed buffer each.
  struct TBufferPool;
  std::unique_ptr<uint8_t[]> FBuf;
  int32_t FBufSize;
  int32_t FCur = -1; // cleared: -1
  int32_t FEnd;
  int32_t FLow = 0;        // putback floor: where reading began after a fill or seek
  int64_t FWrappedPos = 0; // the wrapped stream's position, tracked to spare system calls
  TState FState = sIdle;
  bool FWritten = false;
  bool FPutBack = false; // a byte was pushed back since the last fill
  bool FFinished = false;
};

class TFileStream;

class TLFNFileStream : public TS_BufferStream {
public:
  TLFNFileStream(const std::string& FileName, uint16_t Mode, bool FlushOnDestroy, int32_t BufSize);
  ~TLFNFileStream() override;

  intptr_t Handle() const;
  TFileStream& File() const { return *FFile; }

private:
  // Opens the file before the buffer exists, so the base is built over an open file.
  TLFNFileStream(std::unique_ptr<TFileStream> File, uint16_t Mode, bool FlushOnDestroy,
                 int32_t BufSize);
  std::unique_ptr<TFileStream> FFile;
};
