/*
 * Holds the current record signatures and keeps the byte copies in step with them; the initial
 * bytes match the defaults.
 */
#include "archive/ZipSignatures.h"

uint32_t CentralSignature = DefaultCentralSignature;
uint32_t LocalSignature = DefaultLocalSignature;
uint32_t EndSignature = DefaultEndSignature;
uint8_t LocalSignatureBytes[4] = {0x50, 0x4B, 0x03, 0x04};
uint8_t EndSignatureLowByte = 0x50;

void SetZipSignatures(uint32_t Central, uint32_t Local, uint32_t End) {
  CentralSignature = Central != 0 ? Central : DefaultCentralSignature;
  LocalSignature = Local != 0 ? Local : DefaultLocalSignature;
  EndSignature = End != 0 ? End : DefaultEndSignature;
  // Shifts out the lowest byte first, as in the file: 0x04034B50 gives 50 4B 03 04.
  for (int i = 0; i < 4; ++i)
    LocalSignatureBytes[i] = static_cast<uint8_t>(LocalSignature >> (8 * i));
  EndSignatureLowByte = static_cast<uint8_t>(EndSignature);
}
