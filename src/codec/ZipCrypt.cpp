/*
 * Runs a byte-wise stream cipher whose three 32-bit keys are first mixed with the password and
 * then advanced by each decrypted byte, so an entry's data must follow its header in order.
 */
#include "codec/ZipCrypt.h"

#include "codec/Crc32.h"

void TZipKeys::InitKeys(const std::string& password) {
  Key0 = 0x12345678;
  Key1 = 0x23456789;
  Key2 = 0x34567890;
  for (const char c : password)
    UpdateKeys(static_cast<uint8_t>(c));
}

void TZipKeys::UpdateKeys(uint8_t b) {
  Key0 = CrcByte(Key0, b);
  Key1 = (Key1 + (Key0 & 0xFF)) * 134775813u + 1u;
  Key2 = CrcByte(Key2, static_cast<uint8_t>(Key1 >> 24));
}

void TZipKeys::DecryptBuffer(uint8_t* data, size_t n) {
  // Kept in locals: the three keys form one serial chain per byte.
  uint32_t k0 = Key0, k1 = Key1, k2 = Key2;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t t = (k2 & 0xFFFF) | 2;
    const uint8_t plain = static_cast<uint8_t>(data[i] ^ (((t * (t ^ 1)) & 0xFFFF) >> 8));
    // The chain takes the decrypted byte, not the input byte, so plain must be known before the
    // keys can advance.
    k0 = CrcByte(k0, plain);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1u;
    k2 = CrcByte(k2, static_cast<uint8_t>(k1 >> 24));
    data[i] = plain;
  }
  Key0 = k0;
  Key1 = k1;
  Key2 = k2;
}

uint8_t TZipKeys::CheckHeader(const std::string& password, uint8_t* header) {
  InitKeys(password);
  DecryptBuffer(header, ENCRYPTION_HEADER_SIZE);
  return header[ENCRYPTION_HEADER_SIZE - 1];
}
