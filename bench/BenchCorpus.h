// The benchmark corpus: files every machine of this kind has (the C++ headers, the C++
// compiler proper, the licence texts), read once and shared by the benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench_corpus {

inline void Append(std::vector<uint8_t>& out, const std::filesystem::path& p, size_t limit) {
  std::ifstream f(p, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (data.size() > limit - out.size()) data.resize(limit - out.size());
  out.insert(out.end(), data.begin(), data.end());
}

// Text: the C++ headers and the licence texts, up to limit bytes.
inline std::vector<uint8_t> Text(size_t limit = 16u << 20) {
  std::vector<uint8_t> out;
  for (const char* root : {"/usr/include/c++", "/usr/share/common-licenses"}) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file()) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
      if (out.size() >= limit) return out;
      Append(out, p, limit);
    }
  }
  return out;
}

// Machine code: the C++ compiler proper, up to limit bytes.
inline std::vector<uint8_t> Binary(size_t limit = 16u << 20) {
  std::vector<uint8_t> out;
  Append(out, "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus", limit);
  return out;
}

} // namespace bench_corpus
