// The main program of the setup: the application, the seven forms and the message loop.
#pragma once

#include "app/SetupRun.h"

#include <cstdint>

// One whole run with these options; returns the exit status. The forms stay with the
// application object until it is reset.
int32_t RunSetup(const TSetupOptions& options);
// The two halves around the message loop, for a test driver that runs the loop itself:
// the application and its forms made ready, and, after the loop, the exit status.
void PrepareSetup(const TSetupOptions& options);
int32_t CompleteSetup();

// The program's entry: the switches, the usage, the check that someone or something can
// answer the wizard, then RunSetup.
int SetupMain(int argc, char** argv);
