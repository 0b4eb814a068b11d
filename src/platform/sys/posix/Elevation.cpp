/*
 * Reports the process as already elevated and refuses to start an elevated child.
 */
#include "platform/sys/Elevation.h"

#include "platform/sys/LastError.h"

namespace sys {

bool RunningElevated() {
  return true;
}

bool RunElevatedAndWait(const std::string&, const std::string&, uint32_t&) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return false;
}

} // namespace sys
