// TUnZip: the unzip component. It names an archive, loads its directory (archive
// order plus a sorted view), reports through events and extracts selected entries.
// It meets the user interface only through sys::UiHooks(), so it links without windows.
#pragma once

#include "archive/BufferStream.h"
#include "archive/EndCentral.h"
#include "archive/SortedZip.h"
#include "archive/UnzipErrors.h"
#include "archive/UnzipMessages.h"
#include "archive/ZipHeaderInfo.h"
#include "archive/ZipSignatures.h"
#include "platform/sys/Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum TUZOverwriteMode : uint8_t { Prompt, Always, Never, ifNewer, ifOlder };
enum TIncompleteZipMode : uint8_t { izAssumeMulti, izAssumeBad, izAssumeNotAZip };
enum TDiskSetKind : uint8_t { dsSingleFile, dsRemovableDisks, dsNumberedParts };
// Why an entry is not written; 2 is never produced.
// srUnsupportedMethod: the entry is packed with a method this reader does not decode.
enum TSkipReason : uint8_t {
  srBadPassword = 0,
  srNoOverwrite = 1,
  srCreateError = 3,
  srUnsupportedMethod = 4
};

class TUnZip;

using TStartUnzipInfo =
    std::function<void(TUnZip* Sender, int32_t NumFiles, int64_t TotalBytes, bool& StopNow)>;
using TFilePercentDone = std::function<void(TUnZip* Sender, int32_t Percent)>;
using TTotalPercentDone = std::function<void(TUnZip* Sender, int32_t Percent)>;
using TStartUnZipEvent =
    std::function<void(TUnZip* Sender, int32_t FileIndex, std::string& FName, bool& Skip)>;
using TEndUnZipEvent =
    std::function<void(TUnZip* Sender, int32_t FileIndex, const std::string& FName)>;
using TPromptForOverwrite =
    std::function<void(TUnZip* Sender, bool& OverWriteIt, int32_t FileIndex, std::string& FName)>;
using TSkippingFile = std::function<void(TUnZip* Sender, TSkipReason Reason,
                                         const std::string& FName, int32_t FileIndex, bool& Retry)>;
using TBadPassword =
    std::function<void(TUnZip* Sender, int32_t FileIndex, std::string& NewPassword)>;
using TBadCRC =
    std::function<void(TUnZip* Sender, int32_t CalcCRC, int32_t StoredCRC, int32_t FileIndex)>;
using TIncompleteZip = std::function<void(TUnZip* Sender, TIncompleteZipMode& IncompleteMode)>;
using TGetNextDisk = std::function<void(TUnZip* Sender, int32_t NextDisk, std::string& FName)>;
using TUnZipComplete = std::function<void(TUnZip* Sender, int32_t FileCount)>;
using TGetNextBuffer = std::function<void(TUnZip* Sender, char*& Buffer, const std::string& FName,
                                          int32_t AmountUsed, int32_t BufferNum, bool& Quit)>;

class TExtractRun;

class TUnZip : public TPersistent {
public:
  // Designing: the component lives in a form designer (no dialogs, no default disk
  // handler, ZipName stored as given).
  explicit TUnZip(TPersistent* AOwner = nullptr, bool Designing = false);
  ~TUnZip() override;
  TUnZip(const TUnZip&) = delete;
  TUnZip& operator=(const TUnZip&) = delete;
  const char* ClassName() const noexcept override { return "TUnZip"; }
  void Assign(const TPersistent& Source) override;
  virtual void Loaded();

  std::string Name;
  int32_t Tag = 0;

  // Published properties, in declaration order.
  int32_t ThisVersion() const { return FThisVersion; }
  void SetThisVersion(int32_t) { FThisVersion = 221; }
  const std::string& ZipName() const { return FZipName; }
  virtual void SetZipName(const std::string& Value);
  const std::string& DestDir() const { return FDestDir; }
  void SetDestDir(const std::string& Value);
  const std::string& RootDir() const { return FRootDir; }
  void SetRootDir(const std::string& Value);
  TZipSortMode SortMode = ByNone;
  bool RecreateDirs = false;
  TUZOverwriteMode OverwriteMode = Prompt;
  TStringList& FilesList() { return FFilesList; }
  const TStringList& FilesList() const { return FFilesList; }
  void SetFilesList(const TStringList& Value) { FFilesList.Assign(Value); }
  bool DoAll = false;
  TIncompleteZipMode IncompleteZipMode = izAssumeMulti;
  bool KeepZipOpen = false;
  bool DoProcessMessages = true;
  bool RetainAttributes = true;
  bool ReplaceReadOnly = false;
  bool FlushFilesOnClose = false;

  // Events, in declaration order.
  TStartUnzipInfo OnStartUnZipInfo;
  TFilePercentDone OnFilePercentDone;
  TTotalPercentDone OnTotalPercentDone;
  TStartUnZipEvent OnStartUnZip;
  TEndUnZipEvent OnEndUnZip;
  TPromptForOverwrite OnPromptForOverwrite;
  TSkippingFile OnSkippingFile;
  TBadPassword OnBadPassword;
  TBadCRC OnBadCRC;
  TIncompleteZip OnInCompleteZip;
  TGetNextDisk OnGetNextDisk;
  TUnZipComplete OnUnZipComplete;
  TGetNextBuffer OnGetNextBuffer;

  // Unpublished state callers see.
  virtual bool CheckDiskLabels() const { return FCheckDiskLabels; }
  virtual void SetCheckDiskLabels(bool Value) { FCheckDiskLabels = Value; }
  virtual TDiskSetKind DiskSetKind() const { return FDiskSetKind; }
  virtual void SetDiskSetKind(TDiskSetKind Value) { FDiskSetKind = Value; }
  int32_t BufferSize = 131072;
  std::string Password;
  TZipHeaderInfo& CurrentEntry() { return *FCurrentEntry; }

  // Directory state.
  TSortedZip* EntryList() const { return FEntryList; }
  TSortedZip* SortedView() const { return FSortedView; }
  TEndCentral& EndRecord() { return *FEndRecord; }
  const TEndCentral& EndRecord() const { return *FEndRecord; }
  TLFNFileStream* ArchiveStream() const { return FArchiveStream.get(); }
  TDateTime ArchiveTime = 0;
  int32_t CurrentDisk = 0;
  int32_t DiskCount = 1;
  bool ScanMode() const { return FScanMode; }

  // Directory operations.
  void ReadZip();
  void OpenZip();
  void CloseZip();
  void ClearZip();
  void LoadDirectory(TStream& Stream);
  bool ScanLocalHeaders();
  void Sort(TZipSortMode Mode);
  int32_t Count() const;

  // Closes the archive and opens part N (counted from 1) of a spanned set as
  // ArchiveStream; EUserCanceled when the part request is refused.
  TLFNFileStream* OpenPart(int32_t N);

  // Per-entry accessors; Index counts in SortedView. EListError "Index %d is out of
  // range" outside 0..Count-1.
  std::string FileName(int32_t Index) const;
  std::string FileComment(int32_t Index);
  void SetFileComment(int32_t Index, const std::string& Value);
  // The whole entry record, for listings.
  TZipHeaderInfo& Entry(int32_t Index) const;
  std::string ZipComment();
  void SetZipComment(const std::string& Value);

  // The handler OnGetNextDisk starts with: a disk prompt on removable drives, the
  // numbered part name (".002") otherwise.
  void DefaultGetNextDisk(TUnZip* Sender, int32_t NextDisk, std::string& FName);

private:
  friend class TExtractRun;

  void ForgetDirectory(); // separate sorted view, then the entry list
  void NewEntryList();
  void CheckIndex(int32_t Index) const;
  TDateTime FileTimeOf(TStream& Stream) const;
  // Reads Length bytes at Offset of Stream; fewer at the end of the file.
  static std::string ReadBytesAt(TStream& Stream, int64_t Offset, int32_t Length);

  bool FDesigning;
  int32_t FThisVersion = 221;
  std::string FZipName;
  std::string FDestDir;
  std::string FRootDir;
  TStringList FFilesList;
  bool FCheckDiskLabels = true;
  TDiskSetKind FDiskSetKind = dsSingleFile;
  std::unique_ptr<TZipHeaderInfo> FCurrentEntry;
  std::unique_ptr<TEndCentral> FEndRecord;
  std::unique_ptr<TLFNFileStream> FArchiveStream;
  TSortedZip* FEntryList = nullptr;  // owns the entries
  TSortedZip* FSortedView = nullptr; // FEntryList itself, or a view that owns none
  TStream* FLoadStream = nullptr;    // the stream the directory is being read from
  bool FScanMode = false;
};
