// The unzip component's extract operation and its test mode. TUnZip::UnZip (declared in
// archive/UnZip.h) extracts; TestUnZip decodes the same selection, checks every CRC and
// raises the same events, but writes nothing and creates nothing.
#pragma once

#include "archive/UnZip.h"

#include <cstdint>

// Returns the number of entries whose CRC matched plus the folder entries visited.
int32_t TestUnZip(TUnZip& Zip);
