// The unzip component's extract operation and its test mode, the part of the component
// that needs the decoders: UnZip extracts; TestUnZip decodes the same selection, checks
// every CRC and raises the same events, but writes nothing and creates nothing.
#pragma once

#include "archive/UnZip.h"

#include <cstdint>

// Extracts the selected entries; returns the number extracted.
int32_t UnZip(TUnZip& Zip);
// Returns the number of entries whose CRC matched plus the folder entries visited.
int32_t TestUnZip(TUnZip& Zip);
