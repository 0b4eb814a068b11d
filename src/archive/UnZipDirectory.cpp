// Loading an archive's directory: end record, central directory, the local-header scan
// behind leading bytes, the configuration file, and the sorted view.
#include "archive/UnZip.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/UiHooks.h"

#include <algorithm>
#include <vector>

namespace {

// Restores the default cursor when an operation that showed the hourglass ends.
class TBusyCursor {
public:
  TBusyCursor() { sys::UiHooks().SetCursor(sys::TCursorKind::crHourGlass); }
  ~TBusyCursor() { sys::UiHooks().SetCursor(sys::TCursorKind::crDefault); }
};

// Both parts of the path must match exactly, including case.
bool SameName(const TZipHeaderInfo& a, const TZipHeaderInfo& b) {
  return a.Directory() == b.Directory() && a.FileName() == b.FileName();
}

} // namespace

// The view is deleted only when it is an object of its own; when it is the entry list itself, a
// second delete would free the same object twice. Both pointers end as null, so repeated calls do
// no harm.
void TUnZip::ForgetDirectory() {
  if (FSortedView != nullptr && FSortedView != FEntryList) delete FSortedView;
  FSortedView = nullptr;
  delete FEntryList;
  FEntryList = nullptr;
}

// Starts an empty list that owns its entries and refuses duplicates. The view points at the list
// itself until Sort builds another, so index lookups work at once.
void TUnZip::NewEntryList() {
  ForgetDirectory();
  FEntryList = new TSortedZip(RejectDuplicates);
  FEntryList->SortMode = ByNone;
  FEntryList->OwnsItems = true;
  FSortedView = FEntryList;
}

// The time of the open file comes first; for another kind of stream the file called FZipName is
// asked, and 0 means that no time is known.
TDateTime TUnZip::FileTimeOf(TStream& Stream) const {
  if (auto* lfn = dynamic_cast<TLFNFileStream*>(&Stream)) return lfn->File().LastWriteTime();
  if (auto* file = dynamic_cast<TFileStream*>(&Stream)) return file->LastWriteTime();
  TDateTime t = 0;
  if (!FZipName.empty() && sys::FileAgeDateTime(FZipName, t)) return t;
  return 0;
}

void TUnZip::ReadZip() {
  for (;;) {
    TBusyCursor busy;
    try {
      OpenZip();
    } catch (const EIncompleteZip&) {
      // The stream goes even when KeepZipOpen is set. An incomplete archive is not reported to the
      // caller as an exception: the call returns with no entries listed.
      FArchiveStream.reset();
      // A handler that leaves the mode at izAssumeMulti would get the same answer
      // again: only a changed mode is worth another attempt.
      if (OnInCompleteZip && IncompleteZipMode != izAssumeMulti) continue;
      return;
    } catch (...) {
      // Every other failure resets the component, ZipName included, before the exception goes on.
      ClearZip();
      throw;
    }
    CloseZip();
    return;
  }
}

// Reuses an open stream and a loaded directory, and reloads when the file time differs from
// ArchiveTime. A reload deletes all entries, so callers must fetch their entry references again
// afterwards.
void TUnZip::OpenZip() {
  if (!FArchiveStream)
    FArchiveStream = std::make_unique<TLFNFileStream>(FZipName, fmOpenRead | fmShareDenyWrite,
                                                      FlushFilesOnClose, BufferSize);
  if (FEntryList == nullptr || FileTimeOf(*FArchiveStream) != ArchiveTime)
    LoadDirectory(*FArchiveStream);
}

// Only the file is closed; the directory stays in memory for later lookups.
void TUnZip::CloseZip() {
  if (!KeepZipOpen) FArchiveStream.reset();
}

void TUnZip::ClearZip() {
  FArchiveStream.reset();
  FLoadStream = nullptr;
  ForgetDirectory();
  FEndRecord->Clear();
  FScanMode = false;
  ArchiveTime = 0;
  DiskCount = 1;
  FDiskSetKind = dsSingleFile;
  FZipName.clear();
}

void TUnZip::LoadDirectory(TStream& Stream) {
  // OpenPart destroys the stream passed in here and puts the new part in FLoadStream, so later
  // steps read through FLoadStream and not through Stream.
  FLoadStream = &Stream;
  ArchiveTime = FileTimeOf(Stream);
  ForgetDirectory();
  // A reload reads the changed file afresh, from its end record on.
  FScanMode = false;
  FEndRecord->Clear();
  TEndCentral& end = *FEndRecord;

  bool found = end.FindEndRecord(Stream);
  std::unique_ptr<TFileStream> config;
  if (!found && !FZipName.empty()) {
    // With no end record in the archive, a file beside it can supply the directory: for
    // "backup.zip" that is "backup.zfc".
    const std::string configName = ChangeFileExt(FZipName, ".zfc");
    if (sys::FileExists(configName)) {
      config = std::make_unique<TFileStream>(configName, fmOpenRead);
      if (end.FindEndRecord(*config))
        found = true;
      else
        config.reset();
    }
  }
  const bool configMode = config != nullptr;

  if (found) {
    CurrentDisk = configMode ? 0 : end.DiskNumber;
    if (end.DiskNumber == 0) {
      FDiskSetKind = dsSingleFile;
    } else {
      // Without a drive letter, as in "\\server\a.zip" or a relative name, the parts are taken as
      // numbered files; only a removable drive leads to disk prompts.
      const std::string root = UpperCase(FZipName.substr(0, 3));
      if (root.size() < 2 || root[1] != ':')
        FDiskSetKind = dsNumberedParts;
      else if (sys::GetDriveTypeA(root.substr(0, 2) + "\\") == sys::DRIVE_REMOVABLE)
        FDiskSetKind = dsRemovableDisks;
      else
        FDiskSetKind = dsNumberedParts;
    }
    if (end.TotalEntries > 0) {
      if (configMode) {
        config->Seek(0, soFromBeginning);
      } else {
        // Disk numbers in the end record count from 0 and OpenPart counts from 1: a central
        // directory that starts on disk 2 is in part 3.
        if (FDiskSetKind != dsSingleFile && end.CentralDiskNumber != CurrentDisk)
          OpenPart(end.CentralDiskNumber + 1);
        FLoadStream->Seek(static_cast<int64_t>(end.CentralOffset), soFromBeginning);
      }
    }
  } else {
    // The handler gets the mode by reference, so its choice already decides the switch below.
    if (OnInCompleteZip) OnInCompleteZip(this, IncompleteZipMode);
    switch (IncompleteZipMode) {
    case izAssumeNotAZip:
      throw ENotAZipFile(LoadZipStr(IDS_INVALID_ZIP));
    case izAssumeBad:
      if (!ScanLocalHeaders()) {
        sys::UiHooks().SetCursor(sys::TCursorKind::crDefault);
        ClearZip();
        throw EBadZipFile(LoadZipStr(IDS_INVALID_ZIP));
      }
      break;
    case izAssumeMulti:
    default:
      throw EIncompleteZip(LoadZipStr(IDS_INCOMPLETE_ZIP));
    }
  }

  // Only a scan can have filled the list by now, and its entries must be kept for the merge below.
  if (Count() == 0) NewEntryList();

  TStream* stream = configMode ? config.get() : FLoadStream;
  bool diskChanged = false;
  const TNextDiskFunc nextDisk = [this, &diskChanged]() -> TStream* {
    // CurrentDisk counts from 0, so the part being read is CurrentDisk + 1 and the next one
    // CurrentDisk + 2: from disk 0 this opens part 2.
    OpenPart(CurrentDisk + 2);
    diskChanged = true;
    return FArchiveStream.get();
  };
  auto fail = [this]() {
    ClearZip();
    throw EBadZipFile(LoadZipStr(IDS_INVALID_ZIP));
  };
  // The scan leaves the stream where the local headers end: the central directory, if
  // any, is read from there, in the scanned file.
  auto restartAfterScan = [this, &stream](int64_t& i) {
    stream = FLoadStream;
    // The loop's ++i turns -1 into 0, so the second pass starts afresh, now bounded by the
    // TotalEntries that the scan has stored.
    i = -1;
  };

  // TotalEntries is as stored (up to Zip64's 2^62): reading stops at the first header
  // that is not there.
  for (int64_t i = 0; static_cast<uint64_t>(i) < end.TotalEntries; ++i) {
    auto entry = std::make_unique<TZipHeaderInfo>();
    const bool multi = !FScanMode && FDiskSetKind != dsSingleFile;
    const bool read = entry->ReadCentralHeader(*stream, multi ? nextDisk : TNextDiskFunc());
    // The header reader went on to the next part, which destroyed the stream held here; the
    // following reads need the new one.
    if (diskChanged) {
      stream = FArchiveStream.get();
      diskChanged = false;
    }
    if (read && FScanMode) {
      // A stored offset can equal the real position of another entry when the
      // archive stands behind leading bytes: only the header of the same name merges.
      int32_t index = 0;
      if (FEntryList->Find(entry.get(), index)) {
        TZipHeaderInfo* listed = FEntryList->Entry(index);
        if (SameName(*listed, *entry)) {
          // The scan found this header at its real position, which must survive the Assign; the
          // offset in the central directory may not count leading bytes.
          const uint64_t offset = listed->LocalHeaderOffset;
          listed->Assign(*entry);
          listed->LocalHeaderOffset = offset;
        }
      }
      continue;
    }
    if (read) {
      try {
        // The list takes ownership only once Add has succeeded. If it throws, the unique_ptr still
        // frees the entry, and a scan of the local headers replaces the whole list.
        FEntryList->Add(entry.get());
      } catch (const EListError&) {
        if (!ScanLocalHeaders()) fail();
        restartAfterScan(i);
        continue;
      }
      TZipHeaderInfo* added = entry.release();
      // In a spanned set the header may lie in a part that is closed later, so the comment is read
      // now. The position is put back because the next header follows there.
      if (end.DiskNumber != 0 && added->HasComment()) {
        const int64_t back = stream->Position();
        const int64_t at = static_cast<int64_t>(added->CentralHeaderOffset) + 46 +
                           added->FileNameLength + added->CentralExtraLength;
        added->FileComment = ReadBytesAt(*stream, at, added->FileCommentLength);
        stream->Seek(back, soFromBeginning);
      }
      continue;
    }
    // After a scan the list is already filled, so a missing central header merely ends the merge.
    // Without one, a single file gets a scan, while a spanned set fails.
    if (FScanMode) break;
    if (FDiskSetKind != dsSingleFile || !ScanLocalHeaders()) fail();
    restartAfterScan(i);
  }

  if (end.DiskNumber != 0 && end.HasComment()) {
    if (configMode) {
      end.ZipComment = ReadBytesAt(*config, end.CommentOffset, end.CommentLength);
      end.CommentsChanged = false;
    } else {
      // The archive comment belongs to the end record, which is in the last part.
      if (CurrentDisk != end.DiskNumber) OpenPart(end.DiskNumber + 1);
      end.ZipComment = ReadBytesAt(*FLoadStream, end.CommentOffset, end.CommentLength);
    }
  }
  DiskCount = end.DiskNumber + 1;
  CurrentDisk = configMode ? 0 : end.DiskNumber;
  // Comes last because the view copies the entry pointers and would lack anything added later.
  Sort(SortMode);
}

bool TUnZip::ScanLocalHeaders() {
  // One scan per load: a second request returns false, which keeps LoadDirectory from restarting
  // for ever. LoadDirectory resets the flag.
  if (FScanMode) return false;
  FScanMode = true;
  ForgetDirectory();
  if (FLoadStream == nullptr) FLoadStream = FArchiveStream.get();
  if (FLoadStream == nullptr) return false;
  TStream& s = *FLoadStream;
  auto* buffered = dynamic_cast<TS_BufferStream*>(&s);
  auto next = [&s, buffered]() -> int {
    if (buffered != nullptr) return buffered->ReadByte();
    uint8_t b;
    return s.Read(&b, 1) == 1 ? b : -1;
  };

  s.Seek(SameText(ExtractFileExt(FZipName), ".EXE") ? 14000 : 0, soFromBeginning);
  const uint8_t* sig = LocalSignatureBytes;
  int matched = 0;
  int32_t quiet = 0;
  for (;;) {
    const int b = next();
    if (b < 0) return false;
    if (b != sig[0] && ++quiet == 10240) {
      quiet = 0;
      if (DoProcessMessages) sys::UiHooks().ProcessMessages();
    }
    if (b == sig[matched]) {
      if (++matched < 4) continue;
      matched = 0;
      const int v0 = next();
      const int v1 = v0 < 0 ? -1 : next();
      if (v1 < 0) return false;
      // The two bytes after the signature are the version needed, low byte first. A high byte of
      // 10 or more means the four bytes matched by chance, and the search goes on.
      if (v1 >= 10) continue; // not a version a header can carry
      // Four signature and two version bytes have been consumed; going back 6 puts ReadLocalHeader
      // at the start of the header.
      s.Seek(-6, soFromCurrent);
      break;
    }
    // A byte that breaks a match may itself begin one: in "PPK" the second P fails as the second
    // byte but counts as a new first byte.
    matched = b == sig[0] ? 1 : 0;
  }

  NewEntryList();
  int64_t found = 0;
  for (;;) {
    auto entry = std::make_unique<TZipHeaderInfo>();
    // Entries are expected back to back, so the first position without a local header ends the
    // list.
    if (!entry->ReadLocalHeader(s)) break;
    try {
      FEntryList->Add(entry.get());
    } catch (const EListError&) {
      throw EBadZipFile(Format("The archive holds more entries than this reader can list "
                               "(at most %d)",
                               FEntryList->Count()));
    }
    const TZipHeaderInfo* e = entry.release();
    ++found;
    // The next header lies behind the extra field, the packed data and any data descriptor: 20
    // extra and 500 packed bytes without a descriptor make a seek of 520.
    const int64_t skip = static_cast<int64_t>(e->LocalExtraLength) +
                         static_cast<int64_t>(e->CompressedSize) +
                         (e->HasDataDescriptor() ? 16 : 0);
    s.Seek(skip, soFromCurrent);
  }
  TEndCentral& end = *FEndRecord;
  // The end record is rewritten to describe one file with the entries just found, and
  // LoadDirectory's loop then runs on these values.
  end.DiskNumber = 0;
  CurrentDisk = 0;
  end.CentralOffset = static_cast<uint64_t>(s.Position());
  end.TotalEntries = static_cast<uint64_t>(found);
  DiskCount = 1;
  return true;
}

void TUnZip::Sort(TZipSortMode Mode) {
  if (FSortedView != nullptr && FSortedView != FEntryList) delete FSortedView;
  FSortedView = FEntryList;
  if (Mode != ByNone && FEntryList != nullptr) {
    // The view borrows its entries from the list and must accept equal keys, since two files may
    // share a date or a size. Until release, FSortedView is the list itself, so an exception here
    // leaves a usable view.
    auto view = std::make_unique<TSortedZip>(AcceptDuplicates);
    view->SortMode = Mode;
    view->OwnsItems = false;
    const int32_t n = FEntryList->Count();
    if (Mode == ByCompressedSize || Mode == ByUnCompressedSize) {
      // Wrapping differences make no consistent order: insert one by one.
      for (int32_t i = 0; i < n; ++i)
        view->Add(FEntryList->Get(i));
    } else {
      // The same order as inserting one by one (an equal entry goes in front of the
      // equal ones; ByDate never finds two equal, so equal times keep archive order),
      // without moving the whole view for every entry.
      std::vector<TObject*> items(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i)
        items[static_cast<size_t>(i)] = FEntryList->Get(i);
      // Inserting equal entries A, B, C one by one, each in front, gives C, B, A; reversing first
      // lets the stable sort arrive at the same order.
      if (Mode != ByDate) std::reverse(items.begin(), items.end());
      const TSortedZip* order = view.get();
      const bool byDate = Mode == ByDate; // its comparison never answers "equal"
      std::stable_sort(items.begin(), items.end(), [order, byDate](TObject* a, TObject* b) {
        // std::stable_sort needs a test that is false both ways for equal items. ByDate has no
        // "equal" answer, so it is asked in the opposite direction.
        return byDate ? order->Compare(b, a) > 0 : order->Compare(a, b) < 0;
      });
      view->SetCapacity(n);
      // The items are already in order, so the base class Add appends them without another search
      // for each.
      for (TObject* item : items)
        view->TObjectList::Add(item);
    }
    FSortedView = view.release();
  }
  // Kept even when no directory is loaded, so that the next LoadDirectory sorts by it.
  SortMode = Mode;
}
