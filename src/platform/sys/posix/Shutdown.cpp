/*
 * Emulates the token privileges behind a Windows shutdown request. The usual path is to open the
 * process token, look up a privilege's identifier, enable it with AdjustTokenPrivileges and then
 * call ExitWindowsEx. The enabled privileges live in one set shared by every token handle and
 * guarded by tokenLock. ExitWindowsEx consults that set, records the request in shutdown.log and
 * reports it as accepted or refused, without stopping anything.
 */
#include "platform/sys/Shutdown.h"

#include "platform/sys/LastError.h"
#include "platform/sys/Machine.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/posix/Handles.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

namespace sys {
namespace {

// The privileges a desktop user holds (all disabled until adjusted), with the
// identifiers Windows gives them.
struct TPrivilege {
  const char* Name;
  uint32_t Id;
};
const TPrivilege kHeld[] = {
    {"SeShutdownPrivilege", 19}, {"SeChangeNotifyPrivilege", 23},
    {"SeUndockPrivilege", 25},   {"SeIncreaseWorkingSetPrivilege", 33},
    {"SeTimeZonePrivilege", 34},
};
// Lookup succeeds for these names, but the token does not hold them, so trying to adjust one ends
// in ERROR_NOT_ALL_ASSIGNED.
const TPrivilege kKnown[] = {
    {"SeCreateTokenPrivilege", 2}, {"SeLockMemoryPrivilege", 4},      {"SeSecurityPrivilege", 8},
    {"SeSystemtimePrivilege", 12}, {"SeBackupPrivilege", 17},         {"SeRestorePrivilege", 18},
    {"SeDebugPrivilege", 20},      {"SeRemoteShutdownPrivilege", 24},
};
// Must equal the identifier of SeShutdownPrivilege in kHeld, or enabling that privilege would not
// permit a shutdown.
constexpr uint32_t kShutdownPrivilege = 19;

// The process token's state: which held privileges are enabled.
std::mutex tokenLock;
std::set<uint32_t> enabled;

bool Held(uint32_t id) {
  for (const TPrivilege& p : kHeld)
    if (p.Id == id) return true;
  return false;
}

// Carries only the access rights asked for at opening, which AdjustTokenPrivileges checks; the
// privilege state itself is not kept per token.
class TToken : public handles::TObject {
public:
  explicit TToken(uint32_t access) : Access(access) {}
  uint32_t Access;
};

} // namespace

bool OpenProcessToken(HANDLE process, uint32_t desiredAccess, HANDLE* token) {
  // The process handle is only validated. Whichever process it names, the token acts on the same
  // shared set.
  if (token == nullptr ||
      (process != GetCurrentProcess() && handles::Get<handles::TProcess>(process) == nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  *token = handles::Open(new TToken(desiredAccess));
  return true;
}

bool LookupPrivilegeValueA(const char* systemName, const char* name, LUID* luid) {
  if (name == nullptr || luid == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (systemName != nullptr && *systemName != 0) {
    SetLastError(ERROR_INVALID_PARAMETER); // no other machines on this network
    return false;
  }
  for (const auto* table : {kHeld, kKnown}) {
    // In the list above the arrays have decayed to pointers, so the length is found by comparing
    // the pointer.
    const size_t count = table == kHeld ? std::size(kHeld) : std::size(kKnown);
    for (size_t i = 0; i < count; ++i) {
      if (SameText(table[i].Name, name)) {
        *luid = {table[i].Id, 0};
        return true;
      }
    }
  }
  SetLastError(ERROR_NO_SUCH_PRIVILEGE);
  return false;
}

bool AdjustTokenPrivileges(HANDLE token, bool disableAllPrivileges, TOKEN_PRIVILEGES* newState,
                           uint32_t bufferLength, TOKEN_PRIVILEGES* previousState,
                           uint32_t* returnLength) {
  auto* t = handles::Get<TToken>(token);
  if (t == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Asking for the previous state reads the token, so it needs TOKEN_QUERY on top of the right to
  // adjust.
  if ((t->Access & TOKEN_ADJUST_PRIVILEGES) == 0 ||
      (previousState != nullptr && (t->Access & TOKEN_QUERY) == 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (!disableAllPrivileges && newState == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Held until the return, so that comparing the old state and storing the new one form a single
  // step.
  std::lock_guard<std::mutex> lock(tokenLock);
  // Work out the changes first: the previous state lists exactly the changed ones.
  std::set<uint32_t> after = enabled;
  bool allAssigned = true;
  if (disableAllPrivileges) {
    after.clear();
  } else {
    for (uint32_t i = 0; i < newState->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& p = newState->Privileges[i];
      // A privilege that is not held is skipped while the others still take effect.
      if (p.Luid.HighPart != 0 || !Held(p.Luid.LowPart)) {
        allAssigned = false;
        continue;
      }
      if ((p.Attributes & SE_PRIVILEGE_ENABLED) != 0) {
        after.insert(p.Luid.LowPart);
      } else {
        after.erase(p.Luid.LowPart);
      }
    }
  }
  std::vector<uint32_t> changed;
  // Going through kHeld is enough, since only held identifiers get into either set. Enabling a
  // privilege that is already enabled is no change and is not listed.
  for (const TPrivilege& p : kHeld)
    if ((enabled.count(p.Id) != 0) != (after.count(p.Id) != 0)) changed.push_back(p.Id);
  // A 4-byte count, then 12 bytes per entry (8 for the LUID, 4 for the attributes): 4 bytes for no
  // change, 16 for one, 28 for two.
  const auto needed = static_cast<uint32_t>(4 + 12 * changed.size());
  if (previousState != nullptr) {
    if (returnLength != nullptr) *returnLength = needed;
    // Leaves before the new state is stored, so a buffer that is too small changes nothing and the
    // caller can retry with the returned length.
    if (bufferLength < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return false;
    }
    // The caller's buffer holds as many entries as its length says, past the one declared.
    auto* bytes = reinterpret_cast<uint8_t*>(previousState);
    const auto count = static_cast<uint32_t>(changed.size());
    std::memcpy(bytes, &count, 4);
    for (size_t i = 0; i < changed.size(); ++i) {
      // Records the state before the change, so passing this buffer back as the new state undoes
      // the adjustment.
      const LUID_AND_ATTRIBUTES entry{{changed[i], 0},
                                      enabled.count(changed[i]) != 0 ? SE_PRIVILEGE_ENABLED : 0u};
      std::memcpy(bytes + 4 + 12 * i, &entry, 12);
    }
  }
  enabled = after;
  // The call returns true even when some privileges were skipped, so callers must read the last
  // error to tell; it is set on full success too, which clears an older value.
  SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
  return true;
}

bool ExitWindowsEx(uint32_t flags, uint32_t reason) {
  bool privileged;
  {
    // The lock covers only this read and is released before the log file is written.
    std::lock_guard<std::mutex> lock(tokenLock);
    privileged = enabled.count(kShutdownPrivilege) != 0;
  }
  // Logging off needs no privilege; shutting down and restarting do.
  const bool needsPrivilege = (flags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) != 0;
  const bool accepted = privileged || !needsPrivilege;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::error_code ec;
  std::filesystem::create_directories(MachineRoot(), ec);
  std::ofstream log(MachineRoot() + "/shutdown.log", std::ios::app);
  // Refused requests are logged as well, which is why the refusal is returned only afterwards.
  log << Format("ExitWindowsEx flags=0x%08X reason=0x%08X privilege=%s time=%s result=%s\n", flags,
                reason, privileged ? "enabled" : "disabled", stamp,
                accepted ? "accepted" : "refused");
  if (!accepted) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return false;
  }
  return true;
}

} // namespace sys
