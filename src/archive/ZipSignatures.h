// The process-wide record signatures of the archive reader, and the byte copies the
// byte-wise scans compare against.
#pragma once

#include <cstdint>

constexpr uint32_t DefaultCentralSignature = 0x02014B50;
constexpr uint32_t DefaultLocalSignature = 0x04034B50;
constexpr uint32_t DefaultEndSignature = 0x06054B50;

// The Zip64 end record and its locator keep their standard signatures under every
// signature set: they are only looked for right in front of the classic end record.
constexpr uint32_t Zip64EndSignature = 0x06064B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;

extern uint32_t CentralSignature;
extern uint32_t LocalSignature;
extern uint32_t EndSignature;
// The four bytes of LocalSignature, lowest first: the local-header scan's pattern.
extern uint8_t LocalSignatureBytes[4];
// Lowest byte of EndSignature: the end-record search's one-byte pre-test.
extern uint8_t EndSignatureLowByte;

// Sets the three signatures; 0 selects the standard signature of that record kind.
void SetZipSignatures(uint32_t Central, uint32_t Local, uint32_t End);
