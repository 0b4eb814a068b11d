// The objects behind the emulated handles (processes, threads, access tokens), and the
// table that tells live handles from stale or made-up ones.
#pragma once

#include "platform/sys/Process.h"

#include <sys/types.h>

namespace sys::handles {

class TObject {
public:
  virtual ~TObject() = default;
};

class TProcess : public TObject {
public:
  explicit TProcess(pid_t pid) : Pid(pid) {}
  // Collects the exit status without blocking (or blocking when wait is set);
  // true once the process has ended.
  bool Reap(bool wait);
  pid_t Pid;
  bool Ended = false;
  uint32_t ExitCode = 0;
};

class TThread : public TObject {};

// Adds an object to the table and returns its handle.
HANDLE Open(TObject* object);
// The live object of a handle, or nullptr.
TObject* Lookup(HANDLE handle);
template <class T> T* Get(HANDLE handle) {
  return dynamic_cast<T*>(Lookup(handle));
}
bool Close(HANDLE handle);

} // namespace sys::handles
