// The file version reader: a file's version block, its fixed info, the names of the
// file flags that are set, and the standard strings of the block's first language.
#pragma once

#include "platform/sys/Classes.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/VersionInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

TESSALY_EXCEPTION_CLASS(ENoVerInfoError, Exception); // "No Version Info Available."
TESSALY_EXCEPTION_CLASS(EVerInfoError, Exception);   // block unreadable / no language info
TESSALY_EXCEPTION_CLASS(eNoFixeVerInfo, Exception);  // "No fixed file info"

// Indexes into the string-name table (GetString).
enum : int32_t {
  viCompanyName = 0,
  viFileDescription,
  viFileVersion,
  viInternalName,
  viLegalCopyright,
  viLegalTrademarks,
  viOriginalFilename,
  viProductName,
  viProductVersion,
  viComments,
};

// The ten standard string names, at most 20 characters each.
extern const char* const VerNameArray[10];

// The file-flag bits with the names FlagNames lists, in the order they are tested.
struct TVerFlagName {
  uint32_t Bit;
  const char* Name;
};
extern const TVerFlagName VerFlagNames[4];

class TVerInfoRes {
public:
  // Reads everything at once; raises ENoVerInfoError, EVerInfoError or eNoFixeVerInfo.
  explicit TVerInfoRes(const std::string& path);
  virtual ~TVerInfoRes();
  TVerInfoRes(const TVerInfoRes&) = delete;
  TVerInfoRes& operator=(const TVerInfoRes&) = delete;

  // The string named by VerNameArray[index] (0 to 9) in the first translation's table;
  // empty when the block has no such string.
  std::string GetString(int32_t index);
  const TStringList& FlagNames() const { return *FFlagNames; }

  uint32_t InfoHandle = 0;
  int32_t InfoSize = 0;
  std::vector<uint8_t> InfoData;
  const uint32_t* Translation = nullptr;            // into InfoData
  const sys::VS_FIXEDFILEINFO* FixedInfo = nullptr; // into InfoData
  std::string FilePath;

private:
  std::unique_ptr<TStringList> FFlagNames;
};

// The "InternalName" string of a file's version block; the reader's errors pass through.
std::string GetInternalName(const std::string& path);
