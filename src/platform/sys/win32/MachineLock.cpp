#include "platform/sys/MachineLock.h"

#include <windows.h>

namespace sys {

TMachineLock::TMachineLock(std::string name) : FName(std::move(name)) {}

TMachineLock::~TMachineLock() {
  Release();
  if (FHandle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

bool TMachineLock::Acquire(uint32_t milliseconds) {
  if (FHeld) return true;
  if (FHandle == -1) {
    // Not inheritable: a program the holder starts does not keep the machine locked.
    const std::string name = "Global\\" + FName;
    HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) return false;
    FHandle = reinterpret_cast<intptr_t>(mutex);
  }
  // An abandoned mutex (its holder was killed) is ours now, as a free one would be.
  const DWORD r = ::WaitForSingleObject(reinterpret_cast<HANDLE>(FHandle), milliseconds);
  FHeld = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  return FHeld;
}

void TMachineLock::Release() {
  if (!FHeld) return;
  ::ReleaseMutex(reinterpret_cast<HANDLE>(FHandle));
  FHeld = false;
}

} // namespace sys
