// A large file's entry written in chunks, so that the builder's memory stays flat in the
// file's size: each round reads a chunk per core, the cores deflate their chunks side by
// side, and the results are written in order. Every chunk but the file's last ends with a
// sync flush (its blocks end at a byte boundary, behind an empty stored block, none of
// them final), so the chunks' outputs joined are one Deflate stream; a chunk starts with
// the previous chunk's last 32 KiB as its dictionary, so little ratio is lost at the
// seams. The CRC-32 of the file is combined from the chunks' CRCs. libdeflate, used for
// the small files, has no flush that leaves a stream open; zlib has.
#include "Pack.h"

#include "archive/ZipWriter.h"
#include "codec/Crc32.h"
#include "codec/ZipCrypt.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace pack {

namespace {

constexpr size_t kChunk = 4 << 20;
constexpr size_t kDictionary = 32 << 10;

class THostFile {
public:
  explicit THostFile(const std::string& path) : FPath(path), FFile(std::fopen(path.c_str(), "rb")) {
    if (!FFile) throw Exception(Format("cannot read %s: %s", path.c_str(), std::strerror(errno)));
  }
  ~THostFile() { std::fclose(FFile); }
  THostFile(const THostFile&) = delete;
  THostFile& operator=(const THostFile&) = delete;
  // Fills n bytes; fewer only at the end of the file.
  size_t Read(uint8_t* to, size_t n) {
    const size_t got = std::fread(to, 1, n, FFile);
    if (got < n && std::ferror(FFile))
      throw Exception(Format("cannot read %s: %s", FPath.c_str(), std::strerror(errno)));
    return got;
  }
  void Rewind() {
    if (std::fseek(FFile, 0, SEEK_SET) != 0)
      throw Exception(Format("cannot read %s again", FPath.c_str()));
  }

private:
  std::string FPath;
  std::FILE* FFile;
};

struct TChunk {
  std::vector<uint8_t> In, Out;
  size_t InSize = 0, OutSize = 0;
  uint32_t Crc = 0;
  bool Last = false;
  const uint8_t* Dictionary = nullptr; // the previous chunk's tail
  size_t DictionarySize = 0;
};

struct TDeflateStream {
  z_stream Z{};
  bool Open = false;
  ~TDeflateStream() {
    if (Open) deflateEnd(&Z);
  }
};

void Compress(TDeflateStream& s, int level, TChunk& c) {
  if (!s.Open) {
    if (deflateInit2(&s.Z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
      throw Exception("cannot set up the Deflate compressor");
    s.Open = true;
  } else {
    deflateReset(&s.Z);
  }
  if (c.DictionarySize > 0)
    deflateSetDictionary(&s.Z, c.Dictionary, static_cast<uInt>(c.DictionarySize));
  const size_t bound = deflateBound(&s.Z, static_cast<uLong>(c.InSize)) + 16;
  if (c.Out.size() < bound) c.Out.resize(bound);
  s.Z.next_in = c.In.data();
  s.Z.avail_in = static_cast<uInt>(c.InSize);
  s.Z.next_out = c.Out.data();
  s.Z.avail_out = static_cast<uInt>(c.Out.size());
  const int r = deflate(&s.Z, c.Last ? Z_FINISH : Z_SYNC_FLUSH);
  if ((c.Last && r != Z_STREAM_END) || (!c.Last && r != Z_OK) || s.Z.avail_in != 0)
    throw Exception("the Deflate compressor failed on a chunk");
  c.OutSize = c.Out.size() - s.Z.avail_out;
  c.Crc = ~UpdateCrc(0xFFFFFFFFu, c.In.data(), c.InSize);
}

} // namespace

void WriteStreamedEntry(TZipWriter& Writer, const TStreamedFile& File, int Level, unsigned Threads,
                        const std::string& Password, const TZipRandomFill& RandomFill,
                        const std::function<void(uint64_t)>& Progress) {
  THostFile in(File.HostPath);
  const bool encrypt = !Password.empty();
  const uint64_t head = encrypt ? ENCRYPTION_HEADER_SIZE : 0;
  const uint64_t size = File.Size;
  auto shortRead = [&File]() {
    return Exception(Format("%s changed while it was packed", File.HostPath.c_str()));
  };
  std::vector<TChunk> chunks(std::max(1u, Threads));
  TZipKeys keys;
  uint32_t crc = 0;
  // The encryption header carries the CRC's top byte: an encrypted file is read for its
  // CRC first.
  if (encrypt) {
    TChunk& c = chunks[0];
    c.In.resize(kChunk);
    uint32_t running = 0xFFFFFFFFu;
    uint64_t total = 0;
    for (size_t n; (n = in.Read(c.In.data(), kChunk)) > 0; total += n)
      running = UpdateCrc(running, c.In.data(), n);
    if (total != size) throw shortRead();
    crc = ~running;
    in.Rewind();
  }
  std::vector<uint8_t> sealed;
  auto put = [&](const uint8_t* data, size_t n) {
    if (!encrypt) return Writer.PutData(data, n);
    sealed.resize(n);
    for (size_t i = 0; i < n; ++i) {
      sealed[i] = static_cast<uint8_t>(data[i] ^ keys.KeyByte());
      keys.UpdateKeys(data[i]);
    }
    Writer.PutData(sealed.data(), n);
  };
  auto startData = [&]() {
    if (!encrypt) return;
    uint8_t header[ENCRYPTION_HEADER_SIZE];
    if (!RandomFill) throw Exception("no random source for the encryption headers");
    RandomFill(header, ENCRYPTION_HEADER_SIZE - 1);
    header[ENCRYPTION_HEADER_SIZE - 1] = static_cast<uint8_t>(crc >> 24);
    keys.InitKeys(Password);
    put(header, ENCRYPTION_HEADER_SIZE);
  };

  Writer.BeginEntry(File.OemName, size, size + head, File.DosTime, File.Attributes);
  bool deflated = Level > 0;
  if (deflated) {
    startData();
    std::vector<TDeflateStream> streams(chunks.size());
    std::vector<uint8_t> tail; // the last chunk's end, the next round's first dictionary
    uint64_t done = 0;
    uint32_t combined = 0;
    while (deflated && done < size) {
      size_t used = 0;
      for (; used < chunks.size() && done < size; ++used) {
        TChunk& c = chunks[used];
        c.In.resize(kChunk);
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size - done));
        c.InSize = in.Read(c.In.data(), want);
        if (c.InSize != want) throw shortRead();
        done += want;
        c.Last = done == size;
        const uint8_t* prev = used > 0 ? chunks[used - 1].In.data() : tail.data();
        const size_t prevSize = used > 0 ? chunks[used - 1].InSize : tail.size();
        c.DictionarySize = std::min(prevSize, kDictionary);
        c.Dictionary = prev + prevSize - c.DictionarySize;
      }
      std::vector<std::exception_ptr> failures(used);
      auto work = [&](size_t i) {
        try {
          Compress(streams[i], std::clamp(Level, 1, 9), chunks[i]);
        } catch (...) {
          failures[i] = std::current_exception();
        }
      };
      std::vector<std::thread> helpers;
      for (size_t i = 1; i < used; ++i)
        helpers.emplace_back(work, i);
      work(0);
      for (std::thread& t : helpers)
        t.join();
      for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
      for (size_t i = 0; i < used; ++i) {
        const TChunk& c = chunks[i];
        combined = crc32_combine(combined, c.Crc, static_cast<z_off_t>(c.InSize));
        // Deflated data must come out strictly smaller than the file, else it is stored.
        if (Writer.DataWritten() + c.OutSize >= size + head) {
          deflated = false;
          break;
        }
        put(c.Out.data(), c.OutSize);
      }
      const TChunk& last = chunks[used - 1];
      const size_t keep = std::min(last.InSize, kDictionary);
      tail.assign(last.In.data() + last.InSize - keep, last.In.data() + last.InSize);
      if (Progress) Progress(done);
    }
    if (deflated) {
      if (encrypt && combined != crc) throw shortRead();
      crc = combined;
    }
  }
  if (!deflated) {
    // Stored: the file again from its start, over whatever was written.
    if (Level > 0) {
      Writer.RewindData();
      in.Rewind();
    }
    startData();
    TChunk& c = chunks[0];
    c.In.resize(kChunk);
    uint32_t running = 0xFFFFFFFFu;
    uint64_t total = 0;
    for (size_t n; total < size && (n = in.Read(c.In.data(), static_cast<size_t>(std::min<uint64_t>(
                                                                  kChunk, size - total)))) > 0;) {
      running = UpdateCrc(running, c.In.data(), n);
      put(c.In.data(), n);
      total += n;
      if (Progress) Progress(total);
    }
    if (total != size || (encrypt && ~running != crc)) throw shortRead();
    crc = ~running;
  }
  uint16_t flags = encrypt ? 1 : 0;
  if (deflated && Level >= 8) flags |= 2;
  Writer.EndEntry(deflated ? 8 : 0, flags, crc);
}

} // namespace pack
