// The layer every decoder reads and writes through: the three work buffers of a run,
// the byte source, the bit readers, and the hand-over of decoded bytes to the output.
// The extraction driver supplies the two ends (FillInput, FlushOutput); tests, fuzzers
// and benchmarks use TMemoryDecoderIO.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

constexpr uint32_t WSIZE = 32768;              // sliding window and chunk size
constexpr uint32_t WINDOW_BUFFER_SIZE = 32780; // WSIZE + 12: what the older methods use
constexpr uint32_t IO_BUFFER_SIZE = 32769;     // input and output buffers
// Inflate keeps its 32 KiB of history and the new output side by side, moving the history
// to the front when the output reaches INFLATE_OUTPUT_END; behind that is room for one
// longest match and the word-wise copy's overrun.
constexpr uint32_t INFLATE_OUTPUT_END = 8 * WSIZE;
constexpr uint32_t INFLATE_WINDOW_SIZE = INFLATE_OUTPUT_END + 512;
constexpr uint32_t SLIDE_ALLOC_SIZE =
    INFLATE_WINDOW_SIZE > WINDOW_BUFFER_SIZE ? INFLATE_WINDOW_SIZE : WINDOW_BUFFER_SIZE;

// Entries of Inflate's decoding tables (literal/length and distance code, root tables
// and sub-tables), kept with the work buffers so that no entry allocates them.
constexpr uint32_t INFLATE_TABLE_ENTRIES = 6656 + 4352;

// One of the work buffers: where it lies in the run's block, and how long it is.
template <typename T> struct TWorkBuffer {
  T* Ptr;
  size_t Size;
  T* data() const { return Ptr; }
  size_t size() const { return Size; }
};

constexpr size_t WorkBufferAlign(size_t n) {
  return (n + 63) & ~size_t{63};
}

// The three work buffers (and Inflate's tables), allocated once per run as one zeroed block.
// The block comes from calloc, not from a vector: a fresh block that large comes straight
// from the system with zero pages that cost nothing until touched, where a vector would
// touch every page of it (about 90 of them) although a run of small entries uses a few.
class TWorkBuffers {
  static constexpr size_t TABLES_BYTES = WorkBufferAlign(INFLATE_TABLE_ENTRIES * sizeof(uint32_t));
  static constexpr size_t SLIDE_AT = TABLES_BYTES;
  static constexpr size_t IN_AT = SLIDE_AT + WorkBufferAlign(SLIDE_ALLOC_SIZE);
  static constexpr size_t OUT_AT = IN_AT + WorkBufferAlign(IO_BUFFER_SIZE);
  static constexpr size_t TOTAL = OUT_AT + WorkBufferAlign(IO_BUFFER_SIZE);

public:
  TWorkBuffers()
      : FBlock(Allocate()), Slide{FBlock + SLIDE_AT, SLIDE_ALLOC_SIZE}, InBuf{FBlock + IN_AT,
                                                                              IO_BUFFER_SIZE},
        OutBuf{FBlock + OUT_AT, IO_BUFFER_SIZE}, Tables{reinterpret_cast<uint32_t*>(FBlock),
                                                        INFLATE_TABLE_ENTRIES} {}
  ~TWorkBuffers() { std::free(FBlock); }
  TWorkBuffers(const TWorkBuffers&) = delete;
  TWorkBuffers& operator=(const TWorkBuffers&) = delete;

private:
  static uint8_t* Allocate() {
    auto* block = static_cast<uint8_t*>(std::calloc(TOTAL, 1));
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  uint8_t* const FBlock;

public:
  const TWorkBuffer<uint8_t> Slide;
  const TWorkBuffer<uint8_t> InBuf;
  const TWorkBuffer<uint8_t> OutBuf;
  const TWorkBuffer<uint32_t> Tables;
};

class TDecoderIO {
public:
  explicit TDecoderIO(TWorkBuffers& buffers)
      : Slide(buffers.Slide.data()), InBuf(buffers.InBuf.data()), OutBuf(buffers.OutBuf.data()),
        Tables(buffers.Tables.data()) {}
  virtual ~TDecoderIO() = default;

  uint8_t* const Slide;   // window buffer, SLIDE_ALLOC_SIZE bytes, never cleared
  uint8_t* const InBuf;   // compressed bytes, at most WSIZE per fill
  uint8_t* const OutBuf;  // decoded bytes waiting to be written
  uint32_t* const Tables; // Inflate's decoding tables

  // I/O state of the entry being decoded (ResetEntry sets it up).
  int64_t CompressedLeft = 0; // drops by one per byte asked of ReadByte, delivered or not
  int64_t UncompressedSize = 0;
  uint32_t BitBuf = 0; // shared bit buffer (Shrink, Reduce), least significant bit first
  uint32_t BitCount = 0;
  bool EndOfInput = false; // ReadBits' refill found no byte at all
  uint32_t InCount = 0;    // unread bytes at InPtr
  const uint8_t* InPtr = nullptr;
  uint32_t OutCount = 0; // bytes in OutBuf
  int64_t FileBytesDone = 0;
  uint32_t Crc = 0xFFFFFFFF; // running CRC-32, not yet inverted

  void ResetEntry(int64_t compressedSize, int64_t uncompressedSize) {
    CompressedLeft = compressedSize;
    UncompressedSize = uncompressedSize;
    BitBuf = 0;
    BitCount = 0;
    EndOfInput = false;
    InCount = 0;
    InPtr = InBuf;
    OutCount = 0;
    FileBytesDone = 0;
    Crc = 0xFFFFFFFF;
  }

  // The next compressed byte; false when the entry's compressed bytes are used up.
  bool ReadByte(uint8_t& b) {
    if (CompressedLeft-- <= 0) return false;
    if (InCount == 0) {
      InCount = FillInput();
      InPtr = InBuf;
      if (InCount == 0) return false;
    }
    --InCount;
    b = *InPtr++;
    return true;
  }

  // Makes (bitBuf, bitCount) hold at least n <= 16 bits; a missing byte adds 8 zero bits.
  void NeedBits(uint32_t& bitBuf, uint32_t& bitCount, uint32_t n) {
    while (bitCount < n) {
      uint8_t b = 0;
      if (ReadByte(b)) bitBuf |= static_cast<uint32_t>(b) << bitCount;
      bitCount += 8;
    }
  }
  static void DropBits(uint32_t& bitBuf, uint32_t& bitCount, uint32_t n) {
    bitBuf >>= n;
    bitCount = bitCount >= n ? bitCount - n : 0;
  }

  // n <= 16 bits from the shared bit buffer (Shrink and Reduce); missing bits read as 0.
  uint32_t ReadBits(uint32_t n) {
    if (BitCount < n) {
      EndOfInput = true;
      uint8_t b;
      while (BitCount < 25 && ReadByte(b)) {
        BitBuf |= static_cast<uint32_t>(b) << BitCount;
        BitCount += 8;
        EndOfInput = false;
      }
    }
    const uint32_t value = BitBuf & ((1u << n) - 1u);
    DropBits(BitBuf, BitCount, n);
    return value;
  }

  void PutByte(uint8_t b) {
    OutBuf[OutCount++] = b;
    if (OutCount == WSIZE) FlushOutput();
  }

  // Copies the first n bytes of the window buffer to the output, flushing each full buffer.
  void FlushWindow(uint32_t n);

  // Writes the output buffer (size check, write, CRC, percentage events); empties it.
  virtual void FlushOutput() = 0;

  // Hands n decoded bytes held elsewhere to the output exactly as if they had passed
  // through OutBuf. A whole buffer's worth arriving while OutBuf is empty may be written
  // without copying (Inflate hands its output over that way).
  virtual void FlushFrom(const uint8_t* data, uint32_t n);

protected:
  // Reads the next chunk of at most WSIZE compressed bytes into InBuf (decrypted);
  // returns the number of bytes placed there, 0 when none came.
  virtual uint32_t FillInput() = 0;
};

// A decoder I/O whose output end takes decoded bytes from wherever they lie (WriteChunk),
// so a whole buffer's worth handed over while OutBuf is empty skips the copy into OutBuf.
class TChunkDecoderIO : public TDecoderIO {
public:
  using TDecoderIO::TDecoderIO;
  void FlushOutput() final {
    if (OutCount == 0) return;
    WriteChunk(OutBuf, OutCount);
    OutCount = 0;
  }
  void FlushFrom(const uint8_t* data, uint32_t n) final {
    if (OutCount == 0 && n == WSIZE)
      WriteChunk(data, n);
    else
      TDecoderIO::FlushFrom(data, n);
  }

protected:
  virtual void WriteChunk(const uint8_t* data, uint32_t n) = 0;
};

// A decoder I/O over bytes in memory, collecting the output (tests, fuzzers, benchmarks).
// Output past UncompressedSize raises EBiggerThanUncompressed, as in a real run.
class TMemoryDecoderIO : public TChunkDecoderIO {
public:
  TMemoryDecoderIO(TWorkBuffers& buffers, const uint8_t* data, size_t size)
      : TChunkDecoderIO(buffers), FData(data), FSize(size) {}
  // Starts an entry over the whole input.
  void Start(int64_t uncompressedSize) {
    FPos = 0;
    Output.clear();
    ResetEntry(static_cast<int64_t>(FSize), uncompressedSize);
  }
  std::vector<uint8_t> Output;
  uint32_t FinalCrc() const { return ~Crc; }

protected:
  uint32_t FillInput() override;
  void WriteChunk(const uint8_t* data, uint32_t n) override;

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};
