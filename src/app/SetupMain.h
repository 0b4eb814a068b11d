// The main program of the setup: the application, the seven forms and the message loop.
#pragma once

#include "app/SetupRun.h"

#include <cstdint>

// One whole run with these options; returns the exit status. The forms stay with the
// application object until it is reset.
int32_t RunSetup(const TSetupOptions& options);

// The program's entry: the switches, the usage, the check that someone or something can
// answer the wizard, then RunSetup.
int SetupMain(int argc, char** argv);
