// The functions ResetMachine calls after forgetting the target's own machine state.
#pragma once

namespace sys {

// Calls every handler of AddMachineResetHandler, in the order they were added.
void CallMachineResetHandlers();

} // namespace sys
