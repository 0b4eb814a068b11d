// Decoding tables for Implode's Shannon-Fano trees: a root table indexed by the next
// bits of the stream and second-level tables for the codes longer than the root.
#pragma once

#include "extract/DecoderIO.h"

#include <cstdint>

struct TShannonFanoSlot {
  uint16_t Value;  // symbol, or the first slot of the second-level table
  uint8_t Bits;    // bits this slot accounts for
  uint8_t SubBits; // 0: a symbol; else the index bits of the second-level table
};

class TShannonFanoTable {
public:
  // Room for the worst complete tree of 256 codes up to 16 bits under a 9-bit root, as if
  // every root slot could lead to a table of its own (and of 64 codes under a 7- or 8-bit
  // root). Canonical codes, as built here, gather their longest codes under a few root
  // slots, so they need far less; a 10-bit root halves each second-level table and adds
  // 512 root slots, well within the room.
  static constexpr uint32_t CAPACITY = 512 + 32 * 128;

  // Builds the table for code lengths 1..16 of n symbols, looked up with rootBits (at most
  // 10; widened to the shortest code, which a complete code of n <= 256 never needs). Implode
  // assigns the bitwise complement of the canonical codes for these lengths. False when the lengths
  // do not form a complete code.
  bool Build(const uint8_t* lengths, uint32_t n, uint32_t rootBits);

  // The next symbol; the bit buffer must hold at least 16 bits.
  uint32_t Decode(uint64_t& bitBuf, uint32_t& bitCount) const {
    return View().Decode(bitBuf, bitCount);
  }

  // The table with its root size in plain values, for decoding loops that keep them in
  // registers across stores to the window.
  struct TView {
    const TShannonFanoSlot* Slots;
    uint32_t RootBits;
    uint32_t RootMask;
    uint32_t Decode(uint64_t& bitBuf, uint32_t& bitCount) const {
      TShannonFanoSlot s = Slots[bitBuf & RootMask];
      if (s.SubBits != 0) {
        bitBuf >>= RootBits;
        bitCount -= RootBits;
        s = Slots[s.Value + (static_cast<uint32_t>(bitBuf) & ((1u << s.SubBits) - 1))];
      }
      bitBuf >>= s.Bits;
      bitCount -= s.Bits;
      return s.Value;
    }
  };
  TView View() const { return {FSlots, FRootBits, FRootMask}; }

  // The same with the root size fixed at compile time; Root must be what Build was asked for.
  template <uint32_t Root> struct TFixedView {
    const TShannonFanoSlot* Slots;
    uint32_t Decode(uint64_t& bitBuf, uint32_t& bitCount) const {
      TShannonFanoSlot s = Slots[bitBuf & ((1u << Root) - 1)];
      if (s.SubBits != 0) {
        bitBuf >>= Root;
        bitCount -= Root;
        s = Slots[s.Value + (static_cast<uint32_t>(bitBuf) & ((1u << s.SubBits) - 1))];
      }
      bitBuf >>= s.Bits;
      bitCount -= s.Bits;
      return s.Value;
    }
  };
  template <uint32_t Root> TFixedView<Root> FixedView() const { return {FSlots}; }

private:
  uint32_t FRootBits = 0;
  uint32_t FRootMask = 0;
  TShannonFanoSlot FSlots[CAPACITY];
};

// Reads a tree description (a count byte, then bytes of (count - 1) << 4 | (length - 1))
// into n code lengths. False when the input ends or the lengths do not add up to n.
bool ReadImplodeTree(TDecoderIO& io, uint8_t* lengths, uint32_t n);
