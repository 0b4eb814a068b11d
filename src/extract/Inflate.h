// The Deflate decoder (RFC 1951) of compression method 8. It reads the entry's
// compressed bytes and hands the decoded bytes on through the decoder I/O layer.
#pragma once

#include "extract/DecoderIO.h"

// Decodes the whole entry. Bad data ends decoding quietly (what was handed on stays
// handed on) and the CRC verdict reports the entry; so do errors of the layers below
// while a block is decoded, except a refused part request (EUserCanceled), which passes
// on. Exceptions of the final hand-over pass on too.
void Inflate(TDecoderIO& io);
