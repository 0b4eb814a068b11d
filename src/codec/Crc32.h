// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320): the table the traditional
// decryption shares, and a fast bulk update for the output of every entry.
#pragma once

#include <cstddef>
#include <cstdint>

// Entry i of the CRC table (entry 1 is 0x77073096).
uint32_t CrcTableEntry(uint8_t i);

// Continues a running CRC over n bytes; the running value starts at 0xFFFFFFFF and
// the final CRC is its complement.
uint32_t UpdateCrc(uint32_t crc, const uint8_t* data, size_t n);

// The portable table-driven update (also the reference the fast path is tested against).
uint32_t UpdateCrcPortable(uint32_t crc, const uint8_t* data, size_t n);

// One table step, as the traditional decryption uses it.
uint32_t CrcByte(uint32_t crc, uint8_t b);
