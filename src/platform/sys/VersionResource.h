// Reading version resources without the system's help: finds the version resource in a
// PE file (32- and 64-bit) and answers queries into a version block with the semantics
// of the Win32 version functions. Every offset and length is checked against the data,
// so hostile files are rejected, never followed.
#pragma once

#include "platform/sys/PeImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sys::version {

// The image readers of the PE layout code.
using pe::TByteSource;
using pe::TMemorySource;

// The raw version resource (type 16, name 1) of a PE image. Returns 0 on success, else
// the Win32 error code the version functions report (ERROR_RESOURCE_DATA_NOT_FOUND...).
uint32_t ReadVersionResource(TByteSource& source, std::vector<uint8_t>& resource);

// Bytes a caller's block needs for a resource of the given size: the resource itself
// followed by room for the 8-bit copies of its text values.
uint32_t BlockSizeFor(uint32_t resourceSize);

// Fills a caller's block (blockSize bytes) from the raw resource; false when it does not fit.
bool FillBlock(const std::vector<uint8_t>& resource, void* block, uint32_t blockSize);

// VerQueryValueA on a block made by FillBlock: text values are converted to code page
// 1252 into the block's spare room and *value points at that copy.
bool QueryBlock(void* block, const std::string& subBlock, void** value, uint32_t* length);

} // namespace sys::version
