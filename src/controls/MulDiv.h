// Multiply and divide with a 64-bit intermediate, as the Windows function does it on
// every target: the quotient rounded to the nearest integer with halves away from zero;
// -1 for a zero divisor or a result beyond 32 bits.
#pragma once

#include <cstdint>

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);
