// Where the payload stands in a setup executable and how its zip records are marked: the
// builder writes it so, the setup copies and reads it so.
#pragma once

#include <cstdint>

namespace PayloadLayout {
// The setup copies its own file from this offset on into "backup.zip"; the builder pads a
// shorter program image up to it.
inline constexpr int64_t CopyOffset = 260096;
// The signatures of the payload's central, local and end records, in place of a plain
// zip's "PK" ones.
inline constexpr uint32_t CentralSignature = 0x3E9; // 1001
inline constexpr uint32_t LocalSignature = 0x59DB;
inline constexpr uint32_t EndSignature = 0x5DC0;
} // namespace PayloadLayout
