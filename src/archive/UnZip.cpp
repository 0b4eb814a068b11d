/*
 * Gives the unzip component its life cycle, its settings and access to single entries and
 * comments. Setting a name only drops what was known of the previous archive; the directory is
 * loaded by the first OpenZip that finds no entry list. Entry lookups go through the sorted view,
 * so an index is valid only until the next sort or reload. Comments are read from the archive on
 * first request and then kept in the entry or in the end record, where edits are also held.
 */
#include "archive/UnZip.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/UiHooks.h"

TUnZip::TUnZip(TPersistent* /*AOwner*/, bool Designing)
    : FDesigning(Designing), FCurrentEntry(std::make_unique<TZipHeaderInfo>()),
      FEndRecord(std::make_unique<TEndCentral>()) {
  // In a designer the event stays empty, and OpenPart then takes the missing handler as a refusal
  // and throws EUserCanceled.
  if (!FDesigning)
    OnGetNextDisk = [this](TUnZip* Sender, int32_t NextDisk, std::string& FName) {
      DefaultGetNextDisk(Sender, NextDisk, FName);
    };
}

// The two entry lists are raw pointers, so ClearZip has to delete them; the unique_ptr members
// would go by themselves.
TUnZip::~TUnZip() {
  ClearZip();
}

void TUnZip::Loaded() {
  FThisVersion = 221;
}

// Copies settings and event handlers only: the entry lists, end record, open stream, Password and
// BufferSize of the target stay as they are.
void TUnZip::Assign(const TPersistent& Source) {
  const auto* src = dynamic_cast<const TUnZip*>(&Source);
  if (src == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (src == this) return;
  FZipName = src->FZipName;
  FDestDir = src->FDestDir;
  FRootDir = src->FRootDir;
  SortMode = src->SortMode;
  RecreateDirs = src->RecreateDirs;
  OverwriteMode = src->OverwriteMode;
  FFilesList.Assign(src->FFilesList);
  DoAll = src->DoAll;
  IncompleteZipMode = src->IncompleteZipMode;
  KeepZipOpen = src->KeepZipOpen;
  DoProcessMessages = src->DoProcessMessages;
  RetainAttributes = src->RetainAttributes;
  ReplaceReadOnly = src->ReplaceReadOnly;
  FlushFilesOnClose = src->FlushFilesOnClose;
  OnStartUnZipInfo = src->OnStartUnZipInfo;
  OnFilePercentDone = src->OnFilePercentDone;
  OnTotalPercentDone = src->OnTotalPercentDone;
  OnStartUnZip = src->OnStartUnZip;
  OnEndUnZip = src->OnEndUnZip;
  OnPromptForOverwrite = src->OnPromptForOverwrite;
  OnSkippingFile = src->OnSkippingFile;
  OnBadPassword = src->OnBadPassword;
  OnBadCRC = src->OnBadCRC;
  OnInCompleteZip = src->OnInCompleteZip;
  OnGetNextDisk = src->OnGetNextDisk;
  OnUnZipComplete = src->OnUnZipComplete;
  OnGetNextBuffer = src->OnGetNextBuffer;
}

void TUnZip::SetZipName(const std::string& Value) {
  if (FDesigning) {
    FZipName = Value;
    return;
  }
  if (SameText(Value, FZipName)) return;
  std::string name = Value;
  if (!name.empty() && name.back() == '?') {
    const std::string folder = ExtractFilePath(name);
    const std::string initial = (!folder.empty() && sys::DirectoryExists(folder)) ? folder : "C:\\";
    std::string chosen;
    if (!sys::UiHooks().OpenFileDialog(LoadZipStr(IDS_OPENZIP_TITLE),
                                       LoadZipStr(IDS_OPENZIP_FILTER), initial, chosen))
      throw EUserCanceled(LoadZipStr(IDS_CANCEL_ZIPNAME));
    name = chosen;
  }
  FZipName = name;
  ForgetDirectory();
  ArchiveTime = 0;
  FEndRecord->Clear();
  FArchiveStream.reset();
  FScanMode = false;
}

void TUnZip::SetDestDir(const std::string& Value) {
  if (Value == "?") {
    std::string start = FDestDir;
    // FDestDir is held without its trailing backslash, so one is added for the test: "C:" alone
    // would mean the current folder of that drive, not its root.
    if (!sys::DirectoryExists(FDestDir + "\\")) start = sys::GetCurrentDir();
    std::string chosen;
    if (!sys::UiHooks().SelectDirectory(start, chosen))
      throw EUserCanceled(LoadZipStr(IDS_CANCEL_DESTDIR));
    FDestDir = chosen;
  } else {
    FDestDir = Value;
  }
  if (!FDestDir.empty() && FDestDir.back() == '\\') FDestDir.pop_back();
}

void TUnZip::SetRootDir(const std::string& Value) {
  FRootDir = Value;
  if (!FRootDir.empty() && FRootDir.back() != '\\') FRootDir += '\\';
}

int32_t TUnZip::Count() const {
  return FEntryList != nullptr ? FEntryList->Count() : 0;
}

// Count comes from the entry list while Entry reads the view; Sort keeps both equally long. With
// no directory loaded Count is 0, so every index throws.
void TUnZip::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= Count() || FSortedView == nullptr)
    throw EListError(Format(LoadZipStr(IDS_INDEX_RANGE).c_str(), Index));
}

TZipHeaderInfo& TUnZip::Entry(int32_t Index) const {
  CheckIndex(Index);
  return *FSortedView->Entry(Index);
}

std::string TUnZip::FileName(int32_t Index) const {
  return Entry(Index).FileName();
}

std::string TUnZip::ReadBytesAt(TStream& Stream, int64_t Offset, int32_t Length) {
  std::string bytes(static_cast<size_t>(Length > 0 ? Length : 0), '\0');
  Stream.Seek(Offset, soFromBeginning);
  int32_t got = 0;
  // Read may deliver less than asked, so it is repeated until Length bytes are in or the stream
  // ends; the result is then cut to what arrived. A negative Length gives an empty string.
  while (got < Length) {
    const int32_t n = Stream.Read(bytes.data() + got, Length - got);
    if (n <= 0) break;
    got += n;
  }
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

std::string TUnZip::FileComment(int32_t Index) {
  {
    // This reference must not outlive the block: OpenZip may reload the directory and delete the
    // entry behind it.
    const TZipHeaderInfo& e = Entry(Index);
    if (!e.HasComment()) return std::string();
    if (e.FileComment) return *e.FileComment;
  }
  OpenZip();
  try {
    // Opening may have reloaded a changed archive: look the entry up again.
    TZipHeaderInfo& e = Entry(Index);
    if (!e.HasComment()) {
      CloseZip();
      return std::string();
    }
    TStream& s = *FArchiveStream;
    const std::string fixed = ReadBytesAt(s, e.CentralHeaderOffset, 46);
    std::string text;
    if (fixed.size() == 46) {
      auto u16 = [&fixed](size_t at) {
        return static_cast<uint16_t>(static_cast<uint8_t>(fixed[at]) |
                                     (static_cast<uint8_t>(fixed[at + 1]) << 8));
      };
      // The comment follows the 46 fixed bytes, the name and the extra field, whose lengths stand
      // at 28 and 30. A header at 1000 with a 9-byte name and no extra field has its comment at
      // 1055.
      const int64_t at = static_cast<int64_t>(e.CentralHeaderOffset) + 46 + u16(28) + u16(30);
      text = ReadBytesAt(s, at, u16(32));
    }
    e.FileComment = text;
    CloseZip();
    return text;
  } catch (...) {
    CloseZip();
    throw;
  }
}

void TUnZip::SetFileComment(int32_t Index, const std::string& Value) {
  TZipHeaderInfo& e = Entry(Index);
  if (e.FileComment ? *e.FileComment == Value : Value.empty()) return;
  if (Value.empty())
    e.SetFileComment(std::nullopt);
  else
    e.SetFileComment(Value);
  FEndRecord->CommentsChanged = true;
}

std::string TUnZip::ZipComment() {
  if (FEndRecord->CommentLength == 0) return std::string();
  if (FEndRecord->ZipComment) return *FEndRecord->ZipComment;
  OpenZip();
  try {
    std::string text;
    // OpenZip may have reloaded a changed archive, so the length is tested again before it is
    // used.
    if (FEndRecord->CommentLength != 0)
      text = ReadBytesAt(*FArchiveStream, FEndRecord->CommentOffset, FEndRecord->CommentLength);
    FEndRecord->ZipComment = text;
    CloseZip();
    return text;
  } catch (...) {
    CloseZip();
    throw;
  }
}

void TUnZip::SetZipComment(const std::string& Value) {
  const auto& held = FEndRecord->ZipComment;
  if (held ? *held == Value : Value.empty()) return;
  FEndRecord->SetComment(Value);
  FEndRecord->CommentsChanged = true;
}
