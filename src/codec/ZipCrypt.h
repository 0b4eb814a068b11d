// The traditional ZIP password encryption (PKWARE's APPNOTE): the three keys that the
// unzip component holds for the encrypted entry being extracted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t ENCRYPTION_HEADER_SIZE = 12;

struct TZipKeys {
  uint32_t Key0 = 0x12345678;
  uint32_t Key1 = 0x23456789;
  uint32_t Key2 = 0x34567890;

  // Start values, then every byte of the password as stored (no terminating zero).
  void InitKeys(const std::string& password);
  void UpdateKeys(uint8_t b);
  // Computed in unsigned 32-bit arithmetic: the 16-bit product overflows a signed int.
  uint8_t KeyByte() const {
    const uint32_t t = (Key2 & 0xFFFF) | 2;
    return static_cast<uint8_t>(((t * (t ^ 1)) & 0xFFFF) >> 8);
  }
  // Decrypts n bytes in place, continuing the key stream.
  void DecryptBuffer(uint8_t* data, size_t n);
  // Keys from the password over the 12-byte encryption header (decrypted in place);
  // returns its last byte, which the caller compares with the entry's check byte.
  uint8_t CheckHeader(const std::string& password, uint8_t* header);
};

// The byte an entry's encryption header must end with: the high byte of the DOS time when
// sizes and CRC come in a data descriptor (flags bit 3), else the high byte of the CRC.
inline uint8_t PasswordCheckByte(uint16_t flags, uint32_t fileDateTime, uint32_t crc32) {
  return (flags & 8) ? static_cast<uint8_t>((fileDateTime >> 8) & 0xFF)
                     : static_cast<uint8_t>(crc32 >> 24);
}
