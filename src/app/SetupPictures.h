// The setup's own pictures, drawn by the program: the 32 x 32 icon of the start-up form
// and the 137 x 281 wizard picture of the pages.
#pragma once

#include "platform/forms/Graphics.h"

void SetupIcon(TPicture& picture);
void WizardPicture(TPicture& picture);
