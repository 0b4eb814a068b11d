/*
 * Computes number * numerator / denominator through a 64-bit product, rounding halves away from
 * zero and returning -1 for a zero denominator or an out-of-range result.
 */
#include "controls/MulDiv.h"

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return -1;
  const int64_t product = static_cast<int64_t>(number) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  const uint64_t p =
      product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
  const uint64_t d = denominator < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(denominator))
                                     : static_cast<uint64_t>(denominator);
  const uint64_t q = (p + d / 2) / d; // p < 2^62, so the sum cannot wrap
  if (negative) {
    // The negative side reaches one further, so a quotient of 0x80000000 passes as -2147483648.
    if (q > uint64_t{0x80000000}) return -1;
    return static_cast<int32_t>(0 - static_cast<int64_t>(q));
  }
  if (q > uint64_t{0x7FFFFFFF}) return -1;
  return static_cast<int32_t>(q);
}
