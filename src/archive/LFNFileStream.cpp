/*
 * Opens a file, hands it to the buffering base and flushes before the file closes.
 */
#include "archive/BufferStream.h"

namespace {
bool ModeWrites(uint16_t Mode) {
  return (Mode & 3) != 0 || (Mode & fmCreate) == fmCreate;
}
} // namespace

TLFNFileStream::TLFNFileStream(const std::string& FileName, uint16_t Mode, bool FlushOnDestroy,
                               int32_t BufSize)
    : TLFNFileStream(std::make_unique<TFileStream>(FileName, Mode), Mode, FlushOnDestroy, BufSize) {
}

// The base is initialised before FFile, so File.get() is taken before the move empties File.
TLFNFileStream::TLFNFileStream(std::unique_ptr<TFileStream> File, uint16_t Mode,
                               bool FlushOnDestroy, int32_t BufSize)
    : TS_BufferStream(File.get(), BufSize, 0), FFile(std::move(File)) {
  this->FlushOnDestroy = FlushOnDestroy && ModeWrites(Mode);
}

// FFile is destroyed before the base destructor runs, which would be too late to flush.
TLFNFileStream::~TLFNFileStream() {
  // Pending bytes go out while the file is still open.
  FinishWriting();
}

intptr_t TLFNFileStream::Handle() const {
  return FFile->Handle();
}
