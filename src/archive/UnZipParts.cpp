// The parts of spanned archives: asking for the next part and opening it.
#include "archive/UnZip.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/UiHooks.h"

#include <string>

void TUnZip::DefaultGetNextDisk(TUnZip* /*Sender*/, int32_t NextDisk, std::string& FName) {
  if (DiskSetKind() == dsRemovableDisks) {
    sys::UiHooks().SetCursor(sys::TCursorKind::crDefault);
    const std::string text =
        LoadZipStr(IDS_INSERT_DISK) + std::to_string(NextDisk) + LoadZipStr(IDS_OF_MULTIDISK);
    if (sys::UiHooks().MessageBox(text, std::string(), sys::MB_OKCANCEL) != sys::IDOK)
      FName.clear();
    sys::UiHooks().SetCursor(sys::TCursorKind::crHourGlass);
    return;
  }
  FName = ChangeFileExt(FName, Format(".%3.3d", NextDisk));
}

TLFNFileStream* TUnZip::OpenPart(int32_t N) {
  FArchiveStream.reset();
  FLoadStream = nullptr;
  std::string candidate = FZipName;
  std::string missing; // a part file asked for and not found
  for (;;) {
    if (OnGetNextDisk)
      OnGetNextDisk(this, N, candidate);
    else
      candidate.clear();
    if (CheckDiskLabels() && !candidate.empty() && DiskSetKind() == dsRemovableDisks) {
      std::string label;
      sys::GetVolumeLabel(UpperCase(FZipName.substr(0, 3)), label);
      if (label.size() > 11) label.resize(11);
      const std::string tail = label.size() > 3 ? label.substr(label.size() - 3) : label;
      if (tail != Format("%3.3d", N)) continue;
    }
    if (candidate.empty()) throw EUserCanceled(LoadZipStr(IDS_CANCEL_NEWDISK));
    if (sys::FileExists(candidate)) break;
    // On fixed drives nobody can make a missing part appear: the same answer twice
    // means the part is not there, and asking on would never end.
    if (DiskSetKind() != dsRemovableDisks && SameText(candidate, missing))
      throw EUserCanceled(LoadZipStr(IDS_CANCEL_NEWDISK));
    missing = candidate;
  }
  FArchiveStream = std::make_unique<TLFNFileStream>(candidate, fmOpenRead, false, BufferSize);
  CurrentDisk = N - 1;
  ArchiveTime = FArchiveStream->File().LastWriteTime();
  FZipName = candidate;
  FLoadStream = FArchiveStream.get();
  return FArchiveStream.get();
}
