// tzip -l and -v: the directory of an archive, as the unzip component loads it.
#include "Console.h"
#include "Tzip.h"

#include "archive/UnZip.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

// Methods 2 to 5 are the four Reduced factors, hence the minus one: method 2 shows as Reduced1,
// method 5 as Reduced4. A number without a name here, such as 9, shows as Unk:009.
std::string MethodName(uint16_t method) {
  switch (method) {
  case 0:
    return "Stored";
  case 1:
    return "Shrunk";
  case 2:
  case 3:
  case 4:
  case 5:
    return "Reduced" + std::to_string(method - 1);
  case 6:
    return "Imploded";
  case 8:
    return "Deflated";
  default: {
    char buf[16];
    std::snprintf(buf, sizeof buf, "Unk:%03u", static_cast<unsigned>(method));
    return buf;
  }
  }
}

// Space saved, in whole percent, as unzip reports it.
int32_t SavedPercent(uint64_t csize, uint64_t usize) {
  // An empty entry has nothing to save, and the division below needs a size other than zero.
  if (usize == 0) return 0;
  // The subtraction is done in double because an entry can grow when packed, and the unsigned
  // difference would then wrap around.
  const double saved = (static_cast<double>(usize) - static_cast<double>(csize)) * 100.0 /
                       static_cast<double>(usize);
  // The cast drops the fraction, so half is added away from zero first: 300 bytes packed to 100
  // save 66.67, shown as 67, and 100 packed to 112 give -12.
  return static_cast<int32_t>(saved < 0 ? saved - 0.5 : saved + 0.5);
}

// Each DOS attribute bit has a fixed place, so the column stays five wide: 0x21 gives "r---a".
// Higher bits of the field are ignored.
std::string Attributes(uint32_t external) {
  std::string s = "-----";
  if (external & 0x01) s[0] = 'r';
  if (external & 0x02) s[1] = 'h';
  if (external & 0x04) s[2] = 's';
  if (external & 0x10) s[3] = 'd';
  if (external & 0x20) s[4] = 'a';
  return s;
}

// The high byte is the host system and the low byte the version times ten: 0x0314 is host 3 and
// level 20, shown as "2.0-Unix". A host past the end of the table shows as its number, 20 as
// "h20".
std::string MadeBy(uint16_t v) {
  static const char* const kHosts[] = {
      "FAT",  "Amiga", "VMS", "Unix",  "VM/CMS", "AtariST", "HPFS", "Mac",    "ZSys",  "CP/M",
      "NTFS", "MVS",   "VSE", "Acorn", "VFAT",   "MVS",     "BeOS", "Tandem", "OS400", "OSX"};
  const unsigned host = v >> 8, level = v & 0xFF;
  char buf[32];
  if (host < sizeof kHosts / sizeof kHosts[0])
    std::snprintf(buf, sizeof buf, "%u.%u-%s", level / 10, level % 10, kHosts[host]);
  else
    std::snprintf(buf, sizeof buf, "%u.%u-h%u", level / 10, level % 10, host);
  return buf;
}

void PrintComment(const std::string& text, const char* indent) {
  // Comments end their lines with CR LF or LF; each line is shown indented.
  std::string line;
  auto flush = [&]() {
    std::printf("%s%s\n", indent, Shown(line, true).c_str());
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Dropping every CR makes CR LF and LF end a line alike, and keeps Shown from printing it as
    // ^M.
    if (c == '\r') continue;
    if (c == '\n')
      flush();
    else
      line += c;
  }
  // A last line without a line end is still printed, while a text that ends in LF gets no extra
  // blank line.
  if (!line.empty()) flush();
}

// Right-aligned (or, with a negative width, left-aligned) text in a column.
void Pad(std::string& out, const char* text, size_t len, int width) {
  // The width is a minimum: longer text is never cut but pushes the rest of the row to the right.
  const size_t w = static_cast<size_t>(width < 0 ? -width : width);
  if (width > 0 && len < w) out.append(w - len, ' ');
  out.append(text, len);
  if (width < 0 && len < w) out.append(w - len, ' ');
}
void Pad(std::string& out, const std::string& text, int width) {
  Pad(out, text.data(), text.size(), width);
}
// Digits are written backwards from the end of the buffer. The loop runs at least once, so 0
// prints as "0", and the largest value takes 20 of the 24 characters.
void Number(std::string& out, uint64_t v, int width) {
  char buf[24];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  Pad(out, p, static_cast<size_t>(buf + sizeof buf - p), width);
}
// Goes from the highest digit down and keeps leading zeros: 0x1A2B in 8 digits is "00001a2b".
void Hex(std::string& out, uint32_t v, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i)
    out += kDigits[(v >> (4 * i)) & 15];
}
void Percent(std::string& out, int32_t v) {
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%3d%%", v);
  out.append(buf, static_cast<size_t>(n));
}
void Two(std::string& out, uint32_t v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}
// Unpacks the DOS form: 7 bits of years since 1980, 4 of month, 5 of day, 5 of hour, 6 of minute.
// 0x58215A80 gives 2024-01-01 11:20. The low five bits, the seconds, are not shown, and the fields
// are not checked, so 0 prints as 1980-00-00 00:00.
void DosDateTime(std::string& out, uint32_t v) {
  Number(out, 1980 + ((v >> 25) & 0x7F), 4);
  out += '-';
  Two(out, (v >> 21) & 0x0F);
  out += '-';
  Two(out, (v >> 16) & 0x1F);
  out += ' ';
  Two(out, (v >> 11) & 0x1F);
  out += ':';
  Two(out, (v >> 5) & 0x3F);
}

} // namespace

int RunList(const TzipOptions& o) {
  const bool verbose = o.Command == TzipCommand::Verbose;
  SetZipSignatures(o.Signatures[0], o.Signatures[1], o.Signatures[2]);
  TUnZip unzip;
  unzip.KeepZipOpen = true; // comments are read from the open archive, not by reopening it
  unzip.SortMode = o.Sort;
  std::string out;
  auto emit = [&out](bool force) {
    // Rows collect in one string and go out in large blocks; a forced call writes whatever is
    // there.
    if (force || out.size() > 60000) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  };
  try {
    unzip.SetZipName(o.Archive);
    unzip.ReadZip();
    // A missing entry list is turned into an exception, so it is reported by the handler below
    // like a read error.
    if (unzip.EntryList() == nullptr) throw EIncompleteZip(LoadZipStr(IDS_INCOMPLETE_ZIP));
    std::printf("Archive:  %s\n", ShownArchive(o).c_str());
    if (verbose) {
      const std::string comment = unzip.ZipComment();
      if (!comment.empty()) PrintComment(comment, "");
      std::printf(" Length   Method      Size  Cmpr    Date    Time    CRC-32   Attr   "
                  "Made         Need  Flags     Offset    Central  Name\n"
                  "--------  --------  -------- ----  ---------- -----  --------  -----  "
                  "-----------  ----  -----  --------  ---------  ----\n");
    } else {
      std::printf(" Length   Method      Size  Cmpr    Date    Time    CRC-32   Attr   Name\n"
                  "--------  --------  -------- ----  ---------- -----  --------  -----  "
                  "----\n");
    }
    uint64_t totalU = 0, totalC = 0;
    const int32_t count = unzip.Count();
    for (int32_t i = 0; i < count; ++i) {
      const TZipHeaderInfo& e = unzip.Entry(i);
      totalU += e.UncompressedSize;
      totalC += e.CompressedSize;
      Number(out, e.UncompressedSize, 8);
      out += "  ";
      Pad(out, MethodName(e.CompressionMethod), -8);
      out += "  ";
      Number(out, e.CompressedSize, 8);
      out += ' ';
      Percent(out, SavedPercent(e.CompressedSize, e.UncompressedSize));
      out += "  ";
      DosDateTime(out, e.FileDateTime);
      out += "  ";
      Hex(out, e.CRC32, 8);
      out += "  ";
      out += Attributes(e.ExternalAttributes);
      out += "  ";
      if (verbose) {
        char buf[96];
        const int n = std::snprintf(
            buf, sizeof buf, "%-11s  %4.1f  %04x  %8" PRIu64 "  %9" PRIu64 "  ",
            MadeBy(e.VersionMadeBy).c_str(), e.VersionNeeded / 10.0, static_cast<unsigned>(e.Flags),
            e.LocalHeaderOffset, e.CentralHeaderOffset);
        out.append(buf, static_cast<size_t>(n));
      }
      out += Shown(e.Directory() + e.FileName());
      out += '\n';
      if (verbose && e.HasComment()) {
        // PrintComment writes straight to stdout, so the collected rows must go first or the
        // comment would appear above its own entry.
        emit(true);
        PrintComment(unzip.FileComment(i), "    ");
      }
      emit(false);
    }
    // The totals bypass the collected text as well, so the last rows are written before them.
    emit(true);
    // The overall percentage comes from the summed sizes, so large entries weigh more than in an
    // average of the rows.
    std::printf("--------            --------  ----                                    -------\n"
                "%8" PRIu64 "            %8" PRIu64 " %3d%%                                    "
                "%d file%s\n",
                totalU, totalC, SavedPercent(totalC, totalU), count, count == 1 ? "" : "s");
  } catch (const Exception& e) {
    // Rows finished before the failure are still shown, and stdout is flushed so that the error
    // text follows them on a terminal.
    emit(true);
    std::fflush(stdout);
    std::fprintf(stderr, "tzip: %s: %s\n", ShownArchive(o).c_str(), UserMessage(o, e.Message()).c_str());
    return TZIP_UNREADABLE;
  }
  return TZIP_OK;
}
