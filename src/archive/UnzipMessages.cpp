/*
 * Looks up fixed English texts by message number in a single switch, with no shared state. Some
 * texts are printf patterns with one %d, so a caller's argument must be an int.
 */
#include "archive/UnzipMessages.h"

std::string LoadZipStr(int32_t Id) {
  switch (Id) {
  case IDS_OPENZIP_TITLE:
    return "Open a Zip File";
  case IDS_OPENZIP_FILTER:
    // Pairs of label and pattern, split by "|"; each label needs its pattern right after it, or
    // the later pairs shift.
    return "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files "
           "(*.*)|*.*";
  case IDS_CANCEL_DESTDIR:
    return "User canceled Set Desination Directory";
  case IDS_INDEX_RANGE:
    return "Index %d is out of range";
  case IDS_INCOMPLETE_ZIP:
    return "Incomplete Zip File";
  case IDS_INVALID_ZIP:
    return "Not a valid zip file!";
  case IDS_INSERT_DISK:
    return "Please insert disk ";
  case IDS_OF_MULTIDISK:
    return " of the multi-disk set.";
  case IDS_CANCEL_ZIPNAME:
    return "User canceled setting zip file name.";
  case IDS_CANCEL_NEWDISK:
    return "User canceled loading new disk.";
  case IDS_SEEK_ERROR:
    return "\nSeek error";
  case IDS_SEEK_ORIGIN:
    return "Invalid seek origin (%d)";
  case IDS_PUTBACK_OVERFLOW:
    return "Putback overflow";
  case IDS_PREMATURE_EOF:
    return "Premature end of file reached";
  case IDS_UNKNOWN_METHOD:
    return "Unknown Compression Method";
  case IDS_ZIP_ERROR:
    return "Zip Error";
  case IDS_BIGGER_THAN_UNCOMPRESSED:
    return "File is larger than uncompressed size!";
  case IDS_CANT_WRITE_UCF:
    return "Cant write uncompressed file";
  default:
    // An unlisted number, for example 180, gives an empty text and raises no error, so a caller
    // must check for it.
    return std::string();
  }
}
