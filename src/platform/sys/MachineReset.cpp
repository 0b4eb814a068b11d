/*
 * Keeps the list of functions to run when the machine is reset.
 */
#include "platform/sys/MachineReset.h"

#include "platform/sys/Machine.h"

#include <vector>

namespace sys {
namespace {

// A local static, so that handlers can register during static initialisation.
std::vector<void (*)()>& ResetHandlers() {
  static std::vector<void (*)()> handlers;
  return handlers;
}

} // namespace

void CallMachineResetHandlers() {
  // A handler must not add a new one here: growing the list would invalidate the loop.
  for (auto handler : ResetHandlers())
    handler();
}

void AddMachineResetHandler(void (*handler)()) {
  // A repeated handler keeps its first place and runs once.
  for (auto h : ResetHandlers())
    if (h == handler) return;
  ResetHandlers().push_back(handler);
}

} // namespace sys
