// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320).
#pragma once

#include <cstddef>
#include <cstdint>

// Continues a running CRC over n bytes; the running value starts at 0xFFFFFFFF and
// the final CRC is its complement.
uint32_t UpdateCrc(uint32_t crc, const uint8_t* data, size_t n);

// One table step, as the traditional decryption uses it.
uint32_t CrcByte(uint32_t crc, uint8_t b);
