// The buffered stream in front of another stream.
#include "archive/BufferStream.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Byte i is i * 7 + 1 modulo 256. As 7 is odd, 256 neighbouring bytes all differ, so a read from a
// slightly wrong position shows up. The value depends only on the index: Counting(100)[5] and
// Counting(1000)[5] are both 36.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>(i * 7 + 1);
  return v;
}

// Counts the wrapped stream's reads and writes.
class TCountingStream : public TMemoryStream {
public:
  using TMemoryStream::TMemoryStream;
  int32_t Read(void* b, int32_t n) override {
    ++Reads;
    return TMemoryStream::Read(b, n);
  }
  int32_t Write(const void* b, int32_t n) override {
    Writes.push_back(n);
    return TMemoryStream::Write(b, n);
  }
  // Counts calls, not bytes, which shows how often the buffer had to go to the wrapped stream.
  int Reads = 0;
  std::vector<int32_t> Writes;
};

} // namespace

TEST(BufferStream, ReadsAreBufferedAndStopAtTheEnd) {
  TMemoryStream five(Counting(5));
  TS_BufferStream s(&five, 131072);
  uint8_t buf[10];
  EXPECT_EQ(s.Read(buf, 10), 5);
  EXPECT_EQ(buf[4], Counting(5)[4]);
  EXPECT_EQ(s.Read(buf, 10), 0);

  const auto expected = Counting(300000);
  TCountingStream big(expected);
  TS_BufferStream b(&big, 131072);
  // Two fills of 131,072 bytes cover 262,144, enough for 200,000 single reads; the source is
  // longer, so the second block is full too.
  for (int i = 0; i < 200000; ++i)
    ASSERT_EQ(b.ReadByte(), expected[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(big.Reads, 2); // two blocks for 200,000 single bytes
  EXPECT_EQ(b.Position(), 200000);
}

// An offset from the end counts backwards whatever its sign: in 100 bytes both -22 and 22 give 78.
TEST(BufferStream, SeekFromTheEndCountsBackEitherWayAndRejectsUnknownOrigins) {
  TMemoryStream m(Counting(100));
  TS_BufferStream s(&m, 16);
  EXPECT_EQ(s.Seek(-22, soFromEnd), 78);
  EXPECT_EQ(s.Seek(22, soFromEnd), 78);
  EXPECT_EQ(s.ReadByte(), Counting(100)[78]);
  try {
    s.Seek(0, 3);
    FAIL() << "origin 3 accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid seek origin (3)");
  }
}

TEST(BufferStream, SeeksInsideTheReadAheadKeepTheBufferAndRereadCorrectly) {
  TCountingStream m(Counting(1000));
  TS_BufferStream s(&m, 256);
  uint8_t b[4];
  s.Read(b, 4);
  // The first read fetched bytes 0 to 255, so 100 and then 101 - 50 = 51 both lie in the buffer
  // and the wrapped stream is read just once.
  EXPECT_EQ(s.Seek(100, soFromBeginning), 100);
  EXPECT_EQ(s.ReadByte(), Counting(1000)[100]);
  EXPECT_EQ(s.Seek(-50, soFromCurrent), 51);
  EXPECT_EQ(s.ReadByte(), Counting(1000)[51]);
  EXPECT_EQ(m.Reads, 1);
  EXPECT_EQ(s.Seek(700, soFromBeginning), 700); // outside: the stream moves
  EXPECT_EQ(s.ReadByte(), Counting(1000)[700]);
  EXPECT_EQ(s.Position(), 701);
}

TEST(BufferStream, WritesGoOutInFullBlocksAndTheRestOnSeekOrDestruction) {
  const auto data = Counting(200000);
  TCountingStream m;
  {
    TS_BufferStream s(&m, 131072);
    // One full block of 131,072 goes out during the write and 68,928 bytes stay pending. Position
    // counts them already; the inner scope ends so that the destructor writes them.
    EXPECT_EQ(s.Write(data.data(), 200000), 200000);
    EXPECT_EQ(m.Writes, std::vector<int32_t>({131072}));
    EXPECT_EQ(s.Position(), 200000);
  }
  EXPECT_EQ(m.Writes, std::vector<int32_t>({131072, 200000 - 131072}));
  EXPECT_EQ(m.Data(), data);

  // The wrapped stream is declared first so that it outlives the buffer, whose destructor may
  // still write to it.
  TCountingStream m2;
  TS_BufferStream s2(&m2, 64);
  s2.Write(data.data(), 10);
  EXPECT_EQ(s2.Seek(0, soFromBeginning), 0);
  EXPECT_EQ(m2.Writes, std::vector<int32_t>({10}));
}

TEST(BufferStream, ReadAfterWriteReadsTheFileBehindTheWrittenBytes) {
  // Once after a write that left bytes pending, once after one that ended in a
  // full-buffer flush: never the written bytes a second time.
  for (int32_t written : {5, 16}) {
    TMemoryStream m(Counting(100));
    TS_BufferStream s(&m, 16);
    const std::vector<uint8_t> mark(static_cast<size_t>(written), 0xEE);
    s.Write(mark.data(), written);
    uint8_t b = 0;
    ASSERT_EQ(s.Read(&b, 1), 1);
    EXPECT_EQ(b, Counting(100)[static_cast<size_t>(written)]) << written;
    EXPECT_EQ(m.Data()[0], 0xEE);
  }
}

TEST(BufferStream, WriteAfterReadContinuesWhereTheReaderStopped) {
  TMemoryStream m(Counting(100));
  TS_BufferStream s(&m, 32);
  uint8_t b[3];
  s.Read(b, 3);
  const uint8_t x[2] = {0xAA, 0xBB};
  // The buffer has read ahead 32 bytes but only 3 were consumed, so the write must land at offset
  // 3, not 32.
  s.Write(x, 2);
  EXPECT_EQ(s.Position(), 5);
  s.Seek(0, soFromBeginning);
  uint8_t all[6];
  s.Read(all, 6);
  EXPECT_EQ(all[3], 0xAA);
  EXPECT_EQ(all[4], 0xBB);
  EXPECT_EQ(all[5], Counting(100)[5]);
}

TEST(BufferStream, PutbackNeedsAByteReadSinceTheLastFillOrSeek) {
  TMemoryStream m(Counting(100));
  TS_BufferStream s(&m, 32);
  EXPECT_THROW(s.Putback(1), EStreamError); // after creation
  uint8_t b[2];
  s.Read(b, 2);
  s.Putback(0x42);
  EXPECT_EQ(s.ReadByte(), 0x42);
  s.Seek(10, soFromBeginning);
  try {
    s.Putback(1); // after a seek, even inside the buffer
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Putback overflow");
  }
  s.ReadByte();
  s.Putback(9);
  // One byte was read since the seek and the first Putback used it up, so a second has no room.
  EXPECT_THROW(s.Putback(8), EStreamError);
  const uint8_t w = 1;
  s.Write(&w, 1);
  EXPECT_THROW(s.Putback(1), EStreamError); // while writing
}

TEST(BufferStream, NotificationHooksFollowFillsAndFlushes) {
  TMemoryStream m(Counting(40));
  TS_BufferStream s(&m, 16);
  int fills = 0, flushes = 0;
  s.OnAfterFill = [&](TS_BufferStream&) { ++fills; };
  s.OnAfterFlush = [&](TS_BufferStream&) { ++flushes; };
  uint8_t b[40];
  EXPECT_EQ(s.Read(b, 40), 40);
  // Forty bytes through a 16-byte buffer take fills of 16, 16 and 8. The write of 16 then fills
  // the buffer exactly and causes one flush.
  EXPECT_EQ(fills, 3);
  s.Write(b, 16);
  EXPECT_EQ(flushes, 1);
}

TEST(BufferStream, SeekingBackOverAPushedBackByteRereadsTheFile) {
  TMemoryStream m(Counting(100));
  TS_BufferStream s(&m, 32);
  uint8_t b[4];
  s.Read(b, 4);
  s.Putback(0x99);
  // Position 0 is still within the read-ahead, yet the pushed-back 0x99 must not come back: byte 3
  // has to be the file's 22 again.
  s.Seek(0, soFromBeginning);
  s.Read(b, 4);
  EXPECT_EQ(b[3], Counting(100)[3]);
}
