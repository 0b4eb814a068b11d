// The unzip component's message table: its texts, addressed by number.
#pragma once

#include <cstdint>
#include <string>

enum : int32_t {
  IDS_OPENZIP_TITLE = 176,
  IDS_OPENZIP_FILTER = 177,
  IDS_CANCEL_DESTDIR = 178,
  IDS_INDEX_RANGE = 179,
  IDS_INCOMPLETE_ZIP = 182,
  IDS_INVALID_ZIP = 183,
  IDS_INSERT_DISK = 184,
  IDS_OF_MULTIDISK = 185,
  IDS_CANCEL_ZIPNAME = 186,
  IDS_CANCEL_NEWDISK = 187,
  IDS_SEEK_ERROR = 190,
  IDS_SEEK_ORIGIN = 191,
  IDS_PUTBACK_OVERFLOW = 192,
  IDS_PREMATURE_EOF = 194,
  IDS_UNKNOWN_METHOD = 197,
  IDS_ZIP_ERROR = 198,
  IDS_BIGGER_THAN_UNCOMPRESSED = 199,
  IDS_CANT_WRITE_UCF = 207,
};

// The text of message Id; empty for a number the table does not hold.
std::string LoadZipStr(int32_t Id);
