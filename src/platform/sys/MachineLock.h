// One holder at a time on a machine: the setup takes this lock for its whole run so that
// two setups never stage, place or register at once. On Windows a named mutex in the
// global namespace; on the emulated machine an advisory lock on a file in its root.
// Programs the holder starts do not inherit it.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

class TMachineLock {
public:
  explicit TMachineLock(std::string name);
  ~TMachineLock();
  TMachineLock(const TMachineLock&) = delete;
  TMachineLock& operator=(const TMachineLock&) = delete;

  // Takes the lock, waiting up to `milliseconds` for another holder to let go (0: only
  // tries). True when this process holds it, also when it held it already.
  bool Acquire(uint32_t milliseconds);
  void Release();
  bool Held() const { return FHeld; }

private:
  std::string FName;
  intptr_t FHandle = -1; // the mutex or the lock file; -1 before the first Acquire
  bool FHeld = false;
};

} // namespace sys
