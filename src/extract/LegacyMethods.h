// Decoders of the older ZIP methods: Shrink (1), Reduce (2 to 5) and Implode (6).
// Each decodes the whole entry through the decoder I/O layer and returns nothing:
// bad data ends decoding quietly and the CRC verdict reports the entry.
#pragma once

#include "extract/DecoderIO.h"

#include <cstdint>

void Unshrink(TDecoderIO& io);
// factor = method - 1, 1 to 4.
void Unreduce(TDecoderIO& io, int factor);
// flags: the entry's general-purpose flags (bit 1: 8K dictionary, bit 2: three trees).
void Explode(TDecoderIO& io, uint16_t flags);
