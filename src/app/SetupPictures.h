// The setup's own pictures, drawn by the program: the 32 x 32 icon of the start-up form
// and the 137 x 281 wizard picture of the pages.
#pragma once

#include "platform/forms/Graphics.h"

#include <string>

void SetupIcon(TPicture& picture);
// The icon as an .ico file (one 32 x 32 image, 32 bits per pixel), for the Windows
// builds' program icon.
std::string SetupIconFile();
void WizardPicture(TPicture& picture);
