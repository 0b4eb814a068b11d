// One run of the extract operation: selection, destination paths, overwrite rules, the
// password check, decoding through the decoder I/O layer, the CRC verdict, dates and
// attributes, and the events in their order.
#include "archive/UnZip.h"
#include "archive/ZipFields.h"
#include "codec/Crc32.h"
#include "codec/ZipCrypt.h"
#include "extract/DecoderIO.h"
#include "extract/ExtractRun.h"
#include "extract/FilePattern.h"
#include "extract/Inflate.h"
#include "extract/LegacyMethods.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/UiHooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using zipfields::ReadFully;

namespace {

// done × 100 ÷ total, rounded to the nearest integer (halves to even), at most 100.
int32_t Percent(int64_t done, int64_t total) {
  if (total <= 0) return 0;
  const double p = std::nearbyint(static_cast<double>(done) * 100.0 / static_cast<double>(total));
  return p >= 100.0 ? 100 : static_cast<int32_t>(p);
}

// A path segment that Windows would resolve to the parent folder: two or more dots,
// possibly followed by more dots and spaces (trailing dots and spaces are dropped).
bool IsParentSegment(const std::string& seg) {
  size_t dots = 0;
  for (const char c : seg) {
    if (c == '.')
      ++dots;
    else if (c != ' ')
      return false;
  }
  return dots >= 2;
}

// A name that Windows opens as a device whatever folder it stands in ("NUL", "con.txt",
// "COM1"): writing there would lose the data or reach hardware.
bool IsDeviceName(const std::string& seg) {
  size_t n = std::min(seg.find('.'), seg.size());
  while (n > 0 && seg[n - 1] == ' ')
    --n;
  // The first letters of the name in upper case against a device name (plain ASCII).
  auto startsAs = [&](const char* name) {
    for (size_t i = 0; name[i] != 0; ++i) {
      const char c = seg[i];
      if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != name[i]) return false;
    }
    return true;
  };
  switch (n) {
  case 3:
    return startsAs("CON") || startsAs("PRN") || startsAs("AUX") || startsAs("NUL");
  case 4:
    return (startsAs("COM") || startsAs("LPT")) && seg[3] >= '1' && seg[3] <= '9';
  case 6:
    return startsAs("CONIN$");
  case 7:
    return startsAs("CONOUT$");
  default:
    return false;
  }
}

// True when a path below the destination could climb out of it or name something else
// than a plain file or folder: a parent segment, a device, or a ":" (drive-relative names
// and alternate data streams).
bool EscapesFolder(const std::string& relative) {
  if (relative.find(':') != std::string::npos) return true;
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t end = std::min(relative.find('\\', start), relative.size());
    const std::string seg = relative.substr(start, end - start);
    if (IsParentSegment(seg) || IsDeviceName(seg)) return true;
    start = end + 1;
  }
  return false;
}

bool IsSupportedMethod(uint16_t method) {
  return method <= 6 || method == 8;
}

} // namespace

// The work buffers of a run, allocated before the decoder I/O that points into them.
struct TRunBuffers {
  std::unique_ptr<TWorkBuffers> FBuffers = std::make_unique<TWorkBuffers>();
};

// The state of one run of UnZip (or of its test mode): the work buffers, the run totals,
// and the decoder I/O over the archive stream and the output file.
class TExtractRun : private TRunBuffers, public TChunkDecoderIO {
public:
  TExtractRun(TUnZip& Zip, bool TestOnly)
      : TChunkDecoderIO(*FBuffers), Z(Zip), FTestOnly(TestOnly) {}

  int32_t Run();

protected:
  uint32_t FillInput() override;
  void WriteChunk(const uint8_t* data, uint32_t n) override;

private:
  void Select();
  void RefuseOverlaps() const;
  void ExtractEntry(int32_t FileIndex);
  // Puts the destination folder, with a trailing backslash, in FEntryDir; false when the
  // entry's folder would lie outside DestDir.
  bool EntryDestDir(const TZipHeaderInfo& Entry);
  bool EntryDestDirUncached(const TZipHeaderInfo& Entry, std::string& Dir) const;
  bool PasswordAccepted(int32_t FileIndex);
  bool ShouldReplace(int32_t FileIndex, std::string& FName);
  // Makes sure the folder of a file exists. Entries come folder by folder, so a folder
  // already made sure of for the entry before is not looked at again; should it have
  // gone meanwhile, creating the file fails and CreateOutput makes it again.
  void MakeFolderOf(const std::string& FName, bool again = false);
  bool CreateOutput(const std::string& FName);
  void Decode();
  void CopyStored();
  bool StampFile(const std::string& FName);
  void Verdict(int32_t FileIndex, const std::string& FName);
  void Skip(TSkipReason Reason, const std::string& Name, int32_t FileIndex) {
    if (Z.OnSkippingFile) Z.OnSkippingFile(&Z, Reason, Name, FileIndex, FRetry);
    FTotalBytes -= static_cast<int64_t>(Z.CurrentEntry().UncompressedSize);
  }
  void ProcessMessages() const {
    if (Z.DoProcessMessages) sys::UiHooks().ProcessMessages();
  }
  bool Spanned() const { return Z.EndRecord().DiskNumber != 0; }
  // Reads n bytes of the entry from the archive, going on in the next parts of a spanned
  // archive; "Premature end of file reached" when they are not there.
  void ReadArchive(uint8_t* Dest, uint32_t n);
  void SetArchiveLeft(int64_t n) {
    FArchiveLeft = n;
    Z.CurrentEntry().CompressedSize = static_cast<uint64_t>(std::max<int64_t>(n, 0));
  }

  TUnZip& Z;
  const bool FTestOnly;
  std::unique_ptr<TLFNFileStream> FOut;
  std::string FFolderMade; // the folder MakeFolderOf last found or made
  // EntryDestDir's answer, kept for the entries after: entries come folder by folder.
  // The FLast fields are what it was worked out from.
  std::string FEntryDir;
  bool FEntryDirOk = false, FHaveEntryDir = false;
  std::string FLastEntryFolder, FLastDest, FLastRoot;
  bool FLastRecreate = false;
  std::string FEntryName; // the entry's file name, kept so that its room is
  TZipKeys FKeys;
  bool FEncrypted = false;
  int64_t FArchiveLeft = 0; // compressed bytes of the entry not yet read from the archive
  int64_t FTotalBytes = 0;
  int64_t FBytesDone = 0;
  int32_t FFilesToDo = 0;
  int32_t FFilesDone = 0;
  bool FRetryEntry = false;
  bool FRetry = false; // passed to every OnSkippingFile, never read back
};

int32_t UnZip(TUnZip& Zip) {
  Zip.OpenZip();
  const int32_t result = TExtractRun(Zip, false).Run();
  Zip.CloseZip();
  return result;
}

int32_t TestUnZip(TUnZip& Zip) {
  Zip.OpenZip();
  const int32_t result = TExtractRun(Zip, true).Run();
  Zip.CloseZip();
  return result;
}

int32_t TExtractRun::Run() {
  const bool keepOpen = Z.KeepZipOpen;
  Z.KeepZipOpen = true;
  bool resort = false;
  const TZipSortMode sortMode = Z.SortMode;
  // The end of a run, also one ended by an exception.
  auto cleanUp = [&] {
    FOut.reset();
    FBuffers.reset();
    Z.FilesList().Clear();
    if (resort) Z.Sort(sortMode);
    if (Z.OnUnZipComplete) Z.OnUnZipComplete(&Z, FFilesDone);
    Z.KeepZipOpen = keepOpen;
  };
  try {
    if (!FTestOnly && !Z.DestDir().empty() && !sys::DirectoryExists(Z.DestDir()))
      sys::ForceDirectories(Z.DestDir());
    if (Spanned() && Z.SortMode != ByNone) {
      resort = true;
      Z.Sort(ByNone);
    }
    FTotalBytes = 0;
    FBytesDone = 0;
    RefuseOverlaps();
    Select();
    bool stopNow = false;
    if (Z.OnStartUnZipInfo) Z.OnStartUnZipInfo(&Z, FFilesToDo, FTotalBytes, stopNow);
    FFilesDone = 0;
    if (FFilesToDo != 0 && !stopNow && Z.SortedView() != nullptr) {
      for (int32_t i = 0; i < Z.SortedView()->Count(); ++i) {
        if (!Z.DoAll && !Z.SortedView()->Entry(i)->Selected) continue;
        do
          ExtractEntry(i);
        while (FRetryEntry);
      }
    }
  } catch (...) {
    try {
      cleanUp();
    } catch (...) {
      // The first exception is the one that ended the run.
    }
    throw;
  }
  cleanUp();
  return FFilesDone;
}

// Entries whose data runs into another entry's local header or data are the mark of a
// crafted archive that packs one stream under many names (a non-recursive zip bomb):
// such an archive is refused as a whole. An entry takes at least its 30-byte local
// header, its name and its compressed data; entries built by the local-header scan lie
// one after the other and always pass.
void TExtractRun::RefuseOverlaps() const {
  const TObjectList* list = Z.EntryList();
  if (list == nullptr || Spanned()) return;
  std::vector<const TZipHeaderInfo*> byOffset;
  byOffset.reserve(static_cast<size_t>(list->Count()));
  for (int32_t i = 0; i < list->Count(); ++i)
    byOffset.push_back(static_cast<const TZipHeaderInfo*>(list->Get(i)));
  std::sort(byOffset.begin(), byOffset.end(), [](const auto* a, const auto* b) {
    return a->LocalHeaderOffset < b->LocalHeaderOffset;
  });
  uint64_t coveredTo = 0;
  const TZipHeaderInfo* previous = nullptr;
  for (const TZipHeaderInfo* e : byOffset) {
    if (previous != nullptr && e->LocalHeaderOffset < coveredTo)
      throw EBadZipFile(Format("Entries %s and %s overlap: possible zip bomb",
                               (previous->Directory() + previous->FileName()).c_str(),
                               (e->Directory() + e->FileName()).c_str()));
    const uint64_t end =
        uint64_t{e->LocalHeaderOffset} + 30 + e->FileNameLength + uint64_t{e->CompressedSize};
    if (end > coveredTo) {
      coveredTo = end;
      previous = e;
    }
  }
}

void TExtractRun::Select() {
  FFilesToDo = 0;
  TSortedZip* view = Z.SortedView();
  if (view == nullptr) return;
  const TStringList& patterns = Z.FilesList();
  for (int32_t i = 0; i < view->Count(); ++i) {
    TZipHeaderInfo& e = *view->Entry(i);
    e.Selected = Z.DoAll;
    if (e.FileName().empty() && !Z.RecreateDirs) {
      e.Selected = false;
      continue;
    }
    if (patterns.Count() > 0) {
      const std::string name = LowerCase(e.Directory() + e.FileName());
      for (int32_t k = 0; k < patterns.Count(); ++k)
        if (MatchesPattern(LowerCase(patterns[k]), name)) {
          e.Selected = true;
          break;
        }
    }
    if (e.Selected && !e.FileName().empty()) {
      FTotalBytes += static_cast<int64_t>(e.UncompressedSize);
      ++FFilesToDo;
    }
  }
}

bool TExtractRun::EntryDestDir(const TZipHeaderInfo& Entry) {
  // The answer depends on the entry's folder and on DestDir, RootDir and RecreateDirs,
  // which an event handler may change.
  if (!FHaveEntryDir || Entry.Directory() != FLastEntryFolder || Z.DestDir() != FLastDest ||
      Z.RootDir() != FLastRoot || Z.RecreateDirs != FLastRecreate) {
    FEntryDirOk = EntryDestDirUncached(Entry, FEntryDir);
    FLastEntryFolder = Entry.Directory();
    FLastDest = Z.DestDir();
    FLastRoot = Z.RootDir();
    FLastRecreate = Z.RecreateDirs;
    FHaveEntryDir = true;
  }
  return FEntryDirOk;
}

bool TExtractRun::EntryDestDirUncached(const TZipHeaderInfo& Entry, std::string& Dir) const {
  const std::string& dest = Z.DestDir();
  if (!Z.RecreateDirs || Entry.Directory().empty()) {
    Dir = dest + "\\";
    return true;
  }
  std::string left = Entry.Directory();
  const std::string& root = Z.RootDir();
  if (!root.empty() && left.size() >= root.size() && SameText(left.substr(0, root.size()), root))
    left.erase(0, root.size());
  std::string below; // the part that goes under DestDir
  bool absolute = false;
  if (left.empty() || (left[0] != '\\' && !(left.size() > 1 && left[1] == ':'))) {
    Dir = dest + "\\" + left;
    below = left;
  } else {
    absolute = true;
    below = left[0] == '\\' ? left : left.substr(2);
    // A drive-relative folder ("D:sub\") still goes below DestDir, not beside it.
    if (below.empty() || below[0] != '\\') below.insert(0, 1, '\\');
    Dir = dest.empty() ? left : dest + below;
  }
  return !(absolute && dest.empty()) && !EscapesFolder(below);
}

void TExtractRun::ExtractEntry(int32_t FileIndex) {
  FRetryEntry = false;
  TZipHeaderInfo& listed = *Z.SortedView()->Entry(FileIndex);
  TZipHeaderInfo& cur = Z.CurrentEntry();
  cur.Assign(listed);
  const bool isFile = !cur.FileName().empty();

  int64_t dataOffset = 0;
  if (isFile) {
    if (Spanned() && cur.DiskNumberStart != Z.CurrentDisk) Z.OpenPart(cur.DiskNumberStart + 1);
    TStream& archive = *Z.ArchiveStream();
    archive.Seek(static_cast<int64_t>(cur.LocalHeaderOffset), soFromBeginning);
    uint8_t h[30];
    if (ReadFully(archive, h, 30) < 30) throw EFatalUnzipError(LoadZipStr(IDS_PREMATURE_EOF));
    const uint32_t nameLen = h[26] | (h[27] << 8);
    const uint32_t extraLen = h[28] | (h[29] << 8);
    dataOffset = static_cast<int64_t>(cur.LocalHeaderOffset) + 30 + nameLen + extraLen;
    archive.Seek(dataOffset, soFromBeginning);
  }

  const std::string& destDir = FEntryDir;
  // A file name with a ":" (a drive-relative name, a stream of another file), one that
  // names the parent folder, or a device name is refused like a folder outside DestDir.
  if (!EntryDestDir(cur) || (isFile && EscapesFolder(cur.FileName()))) {
    if (isFile)
      Skip(srCreateError, destDir + cur.FileName(), FileIndex);
    else if (Z.OnSkippingFile) // a name ending in ":" lands here too: say it is left out
      Z.OnSkippingFile(&Z, srCreateError, cur.Directory(), FileIndex, FRetry);
    return;
  }
  // A name ending in ":" (a drive or a stream, never a file) reads as a folder entry
  // "x:"; without folders recreated it would vanish without a word.
  if (!isFile && !Z.RecreateDirs && cur.Directory().size() >= 2 &&
      cur.Directory().compare(cur.Directory().size() - 2, 2, ":\\") == 0) {
    if (Z.OnSkippingFile) Z.OnSkippingFile(&Z, srCreateError, cur.Directory(), FileIndex, FRetry);
    return;
  }
  if (!isFile) {
    if (!FTestOnly && Z.RecreateDirs && !sys::DirectoryExists(destDir))
      sys::ForceDirectories(destDir);
    ++FFilesDone;
    return;
  }

  std::string& fname = FEntryName;
  fname.assign(destDir).append(cur.FileName());
  bool skip = false;
  if (Z.OnStartUnZip) Z.OnStartUnZip(&Z, FileIndex, fname, skip);
  if (skip) return;
  if (!FTestOnly) MakeFolderOf(fname);

  FEncrypted = cur.IsEncrypted();
  SetArchiveLeft(static_cast<int64_t>(cur.CompressedSize));
  const int32_t diskBefore = Z.CurrentDisk;
  if (FEncrypted && !PasswordAccepted(FileIndex)) {
    Skip(srBadPassword, cur.Directory() + cur.FileName(), FileIndex);
    return;
  }
  if (!IsSupportedMethod(cur.CompressionMethod)) {
    // Nothing is written for it: an empty file would pass as extracted when the stored
    // CRC happens to be 0.
    sys::UiHooks().MessageBox(LoadZipStr(IDS_UNKNOWN_METHOD), LoadZipStr(IDS_ZIP_ERROR),
                              sys::MB_OK);
    Skip(srUnsupportedMethod, fname, FileIndex);
    return;
  }
  if (!FTestOnly) {
    if (!ShouldReplace(FileIndex, fname)) {
      Skip(srNoOverwrite, fname, FileIndex);
      return;
    }
    if (!CreateOutput(fname)) {
      Skip(srCreateError, fname, FileIndex);
      return;
    }
  }

  ResetEntry(FArchiveLeft, static_cast<int64_t>(cur.UncompressedSize));
  // The data follows the header; when the encryption header itself ran into the next part
  // of a spanned archive, the stream already stands right behind it there.
  if (Z.CurrentDisk == diskBefore)
    Z.ArchiveStream()->Seek(dataOffset + (FEncrypted ? ENCRYPTION_HEADER_SIZE : 0),
                            soFromBeginning);
  bool completed = false;
  try {
    Decode();
    completed = true;
  } catch (const EBiggerThanUncompressed&) {
    // Ends only this entry's decoding; the CRC verdict follows.
  } catch (...) {
    // The run ends; what was written is incomplete and must not pass for the file.
    FOut.reset();
    if (!FTestOnly) sys::DeleteFileA(fname);
    throw;
  }
  // Bytes still buffered that cannot be written (a full disk) leave a short file: it is
  // removed and the entry reported as not written, never passed for the file.
  if (completed && !FTestOnly && !StampFile(fname)) {
    FOut.reset();
    sys::DeleteFileA(fname);
    Skip(srCreateError, fname, FileIndex);
    return;
  }
  FOut.reset();
  Verdict(FileIndex, fname);
}

bool TExtractRun::PasswordAccepted(int32_t FileIndex) {
  TZipHeaderInfo& cur = Z.CurrentEntry();
  for (;;) {
    const uint8_t check = PasswordCheckByte(cur.Flags, cur.FileDateTime, cur.CRC32);
    uint8_t header[ENCRYPTION_HEADER_SIZE];
    ReadArchive(header, ENCRYPTION_HEADER_SIZE);
    SetArchiveLeft(FArchiveLeft - ENCRYPTION_HEADER_SIZE);
    if (FKeys.CheckHeader(Z.Password, header) == check) return true;
    if (!Z.OnBadPassword) return false;
    std::string newPassword = Z.Password;
    Z.OnBadPassword(&Z, FileIndex, newPassword);
    if (newPassword == Z.Password) return false;
    Z.Password = newPassword;
    Z.ArchiveStream()->Seek(-static_cast<int64_t>(ENCRYPTION_HEADER_SIZE), soFromCurrent);
    SetArchiveLeft(FArchiveLeft + ENCRYPTION_HEADER_SIZE);
  }
}

bool TExtractRun::ShouldReplace(int32_t FileIndex, std::string& FName) {
  if (Z.OverwriteMode == Always || !sys::FileExists(FName)) return true;
  const TZipHeaderInfo& cur = Z.CurrentEntry();
  switch (Z.OverwriteMode) {
  case Prompt: {
    if (Z.OnPromptForOverwrite) {
      bool overwrite = false;
      Z.OnPromptForOverwrite(&Z, overwrite, FileIndex, FName);
      return overwrite;
    }
    const std::string& name = Z.SortedView()->Entry(FileIndex)->FileName();
    return sys::UiHooks().MessageBox("Replace existing file " + name + "?", "File Exists Alert",
                                     sys::MB_YESNO) == sys::IDYES;
  }
  case Never:
    return false;
  default: {
    // A date that is no valid date counts as the oldest possible time.
    TDateTime entryTime = -std::numeric_limits<double>::infinity();
    TDateTime fileTime = -std::numeric_limits<double>::infinity();
    TDateTime t;
    if (TryFileDateToDateTime(static_cast<int32_t>(cur.FileDateTime), t)) entryTime = t;
    if (sys::FileAgeDateTime(FName, t)) fileTime = t;
    return Z.OverwriteMode == ifNewer ? entryTime > fileTime : entryTime < fileTime;
  }
  }
}

void TExtractRun::MakeFolderOf(const std::string& FName, bool again) {
  // The folder made sure of before, ending in its "\", with no delimiter after it in the
  // name: the same folder (as ExtractFilePath would give it).
  const size_t n = FFolderMade.size();
  if (!again && n > 0 && FName.size() > n && FName.compare(0, n, FFolderMade) == 0 &&
      std::none_of(FName.begin() + static_cast<std::ptrdiff_t>(n), FName.end(),
                   [](char c) { return c == '\\' || c == ':'; }))
    return;
  const std::string folder = ExtractFilePath(FName);
  if (folder.empty()) return;
  FFolderMade.clear();
  if (sys::DirectoryExists(folder) || sys::ForceDirectories(folder)) FFolderMade = folder;
}

bool TExtractRun::CreateOutput(const std::string& FName) {
  bool folderChecked = false;
  for (int attempt = 0;; ++attempt) {
    try {
      FOut = std::make_unique<TLFNFileStream>(FName, fmCreate, Z.FlushFilesOnClose, Z.BufferSize);
      return true;
    } catch (const EFCreateError&) {
      if (!folderChecked && ExtractFilePath(FName) == FFolderMade) {
        folderChecked = true;
        const std::string folder = FFolderMade;
        if (!sys::DirectoryExists(folder)) {
          MakeFolderOf(FName, true);
          --attempt;
          continue;
        }
      }
      if (!Z.ReplaceReadOnly || attempt > 0) return false;
      const uint32_t attrs = sys::GetFileAttributesA(FName);
      if (attrs != sys::INVALID_FILE_ATTRIBUTES && (attrs & sys::FILE_ATTRIBUTE_READONLY))
        sys::SetFileAttributesA(FName, attrs & ~sys::FILE_ATTRIBUTE_READONLY);
    } catch (const Exception&) {
      return false;
    }
  }
}

void TExtractRun::Decode() {
  const TZipHeaderInfo& cur = Z.CurrentEntry();
  const uint16_t method = cur.CompressionMethod;
  switch (method) {
  case 0:
    CopyStored();
    break;
  case 1:
    Unshrink(*this);
    break;
  case 2:
  case 3:
  case 4:
  case 5:
    Unreduce(*this, method - 1);
    break;
  case 6:
    Explode(*this, cur.Flags);
    break;
  case 8:
    Inflate(*this);
    break;
  default:
    sys::UiHooks().MessageBox(LoadZipStr(IDS_UNKNOWN_METHOD), LoadZipStr(IDS_ZIP_ERROR),
                              sys::MB_OK);
  }
}

void TExtractRun::CopyStored() {
  while (FArchiveLeft > 0) {
    ProcessMessages();
    const auto n = static_cast<uint32_t>(std::min<int64_t>(WSIZE, FArchiveLeft));
    SetArchiveLeft(FArchiveLeft - n);
    ReadArchive(OutBuf, n);
    if (FEncrypted) FKeys.DecryptBuffer(OutBuf, n);
    OutCount = n;
    FlushOutput();
  }
}

uint32_t TExtractRun::FillInput() {
  ProcessMessages();
  const auto n = static_cast<uint32_t>(std::clamp<int64_t>(FArchiveLeft, 0, WSIZE));
  if (n == 0) return 0;
  SetArchiveLeft(FArchiveLeft - n);
  ReadArchive(InBuf, n);
  if (FEncrypted) FKeys.DecryptBuffer(InBuf, n);
  return n;
}

void TExtractRun::ReadArchive(uint8_t* Dest, uint32_t n) {
  auto got = static_cast<uint32_t>(ReadFully(*Z.ArchiveStream(), Dest, static_cast<int32_t>(n)));
  while (got < n) {
    if (!Spanned() || !Z.OnGetNextDisk) throw EFatalUnzipError(LoadZipStr(IDS_PREMATURE_EOF));
    Z.OpenPart(Z.CurrentDisk + 2);
    got += static_cast<uint32_t>(
        ReadFully(*Z.ArchiveStream(), Dest + got, static_cast<int32_t>(n - got)));
  }
}

void TExtractRun::WriteChunk(const uint8_t* data, uint32_t n) {
  if (FileBytesDone + n > UncompressedSize)
    throw EBiggerThanUncompressed(LoadZipStr(IDS_BIGGER_THAN_UNCOMPRESSED));
  if (FOut && FOut->Write(data, static_cast<int32_t>(n)) != static_cast<int32_t>(n))
    throw ECantWriteUCF(LoadZipStr(IDS_CANT_WRITE_UCF));
  Crc = UpdateCrc(Crc, data, n);
  FileBytesDone += n;
  if (Z.OnFilePercentDone) Z.OnFilePercentDone(&Z, Percent(FileBytesDone, UncompressedSize));
  FBytesDone += n;
  if (Z.OnTotalPercentDone) Z.OnTotalPercentDone(&Z, Percent(FBytesDone, FTotalBytes));
}

// Dates the output through the handle it was written with, once every byte is out (the
// same result as opening the closed file again to date it, without the second open),
// then closes it and sets its attributes.
bool TExtractRun::StampFile(const std::string& FName) {
  const TZipHeaderInfo& cur = Z.CurrentEntry();
  const bool flushed = FOut && FOut->Flush();
  if (FOut && !flushed) return false;
  if (flushed)
    FOut->File().SetLastWriteTime(static_cast<int32_t>(NormaliseDosDateTime(cur.FileDateTime)));
  // A file that cannot be dated keeps the time it has.
  if (Z.RetainAttributes) {
    constexpr uint32_t kDosBits = sys::FILE_ATTRIBUTE_READONLY | sys::FILE_ATTRIBUTE_HIDDEN |
                                  sys::FILE_ATTRIBUTE_SYSTEM | sys::FILE_ATTRIBUTE_ARCHIVE;
    const uint32_t attrs = cur.ExternalAttributes & kDosBits;
    const uint32_t set = attrs != 0 ? attrs : sys::FILE_ATTRIBUTE_NORMAL;
    // Through the handle once every byte is out; by name when the stream is gone.
    if (!flushed || !FOut->File().SetAttributes(set)) {
      FOut.reset();
      sys::SetFileAttributesA(FName, set);
    }
  }
  FOut.reset();
  return true;
}

void TExtractRun::Verdict(int32_t FileIndex, const std::string& FName) {
  const TZipHeaderInfo& cur = Z.CurrentEntry();
  const uint32_t crc = ~Crc;
  if (crc == cur.CRC32) {
    if (Z.OnEndUnZip) Z.OnEndUnZip(&Z, FileIndex, FName);
    ++FFilesDone;
    return;
  }
  if (FEncrypted) {
    if (Z.OnBadPassword) {
      std::string newPassword = Z.Password;
      Z.OnBadPassword(&Z, FileIndex, newPassword);
      if (newPassword != Z.Password) {
        Z.Password = newPassword;
        FRetryEntry = true;
      }
    }
    if (!FRetryEntry && Z.OnSkippingFile)
      Z.OnSkippingFile(&Z, srBadPassword, cur.Directory() + cur.FileName(), FileIndex, FRetry);
  } else if (Z.OnBadCRC) {
    Z.OnBadCRC(&Z, static_cast<int32_t>(crc), static_cast<int32_t>(cur.CRC32), FileIndex);
  }
  if (!FTestOnly) sys::DeleteFileA(FName);
}
