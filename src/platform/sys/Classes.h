// Streams, persistent objects and string lists: the platform's basic classes.
#pragma once

#include "platform/sys/SysUtils.h"

#include <cstdint>
#include <string>
#include <vector>

class TPersistent {
public:
  virtual ~TPersistent() = default;
  virtual void Assign(const TPersistent& source);
  virtual const char* ClassName() const noexcept { return "TPersistent"; }

protected:
  // Raises EConvertError "Cannot assign a %s to a %s".
  virtual void AssignTo(TPersistent& dest) const;
};

// Seek origins.
enum : int { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TStream {
public:
  virtual ~TStream() = default;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int64_t Seek(int64_t offset, int origin) = 0;

  int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soFromBeginning); }
  virtual int64_t Size();
  void ReadBuffer(void* buffer, int32_t count);        // EReadError "Stream read error"
  void WriteBuffer(const void* buffer, int32_t count); // EWriteError "Stream write error"
};

// File open modes: access in the two lowest bits, sharing in bits 4 to 6.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00, // create or truncate, read-write
};

// A stream on an open file of the (possibly emulated) machine. The name is a
// Windows path. Open failures raise EFOpenError "Cannot open file %s"; create
// failures EFCreateError "Cannot create file %s" (a read-only file, a folder, a
// write-protected drive and a sharing conflict all count as failures). Sharing follows
// Windows' rules; the emulated machine applies them among the streams of this process.
class TFileStream : public TStream {
public:
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override;

  const std::string& FileName() const { return FFileName; }
  bool WritesAllowed() const { return FWritable; }
  // Last-write time of the open file as a local TDateTime; 0 when unknown.
  TDateTime LastWriteTime();
  // Last-write time from a DOS date-time; false on failure.
  bool SetLastWriteTime(int32_t dosDateTime);
  // Asks the system to write the file's buffers to the disk (FlushFileBuffers).
  bool FlushToDisk();
  // Sets the file's attributes as SetFileAttributesA does; for a file this stream
  // created, without looking its name up again. False on failure.
  bool SetAttributes(uint32_t attributes);
  intptr_t Handle() const { return FHandle; }

private:
  std::string FFileName;
  std::string FHostPath; // of a file created here, where the machine keeps it
  intptr_t FHandle = -1;
  bool FWritable = false;
};

// A growable stream in memory.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> data) : FData(std::move(data)) {}
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  std::vector<uint8_t>& Data() { return FData; }

private:
  std::vector<uint8_t> FData;
  int64_t FPos = 0;
};

// A list of text lines.
class TStringList {
public:
  int32_t Count() const { return static_cast<int32_t>(FLines.size()); }
  const std::string& operator[](int32_t i) const { return FLines.at(static_cast<size_t>(i)); }
  std::string& operator[](int32_t i) { return FLines.at(static_cast<size_t>(i)); }
  void Add(std::string line) { FLines.push_back(std::move(line)); }
  void Clear() { FLines.clear(); }
  void Assign(const TStringList& other) { FLines = other.FLines; }
  // Loads the lines of a file of the machine: CR LF, LF and CR each end a line; a
  // zero byte ends the text. Lines are not trimmed; empty lines stay.
  void LoadFromFile(const std::string& fileName);
  void SetText(const std::string& text);
  std::string Text() const; // lines joined with CR LF, each line ended
  const std::vector<std::string>& Lines() const { return FLines; }
  std::vector<std::string>& Lines() { return FLines; }

private:
  std::vector<std::string> FLines;
};
