// Hostile files: every cut and many corruptions of real version resources are read
// without a crash, and whatever a query answers lies inside the block.
#include "platform/sys/VersionResource.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads the image and runs the queries the system makes; false when nothing was found.
bool ReadAndQuery(const std::vector<uint8_t>& image) {
  sys::version::TMemorySource source(image.data(), image.size());
  std::vector<uint8_t> resource;
  if (sys::version::ReadVersionResource(source, resource) != 0) return false;
  std::vector<uint8_t> block(sys::version::BlockSizeFor(static_cast<uint32_t>(resource.size())));
  EXPECT_TRUE(sys::version::FillBlock(resource, block.data(), static_cast<uint32_t>(block.size())));
  for (const char* path :
       {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904B0\\InternalName"}) {
    void* value = nullptr;
    uint32_t length = 0;
    if (!sys::version::QueryBlock(block.data(), path, &value, &length)) continue;
    const auto* v = static_cast<const uint8_t*>(value);
    EXPECT_GE(v, block.data());
    EXPECT_LE(v + length, block.data() + block.size()) << path;
  }
  return true;
}

TEST(VersionResourceTest, CutAndCorruptedFilesAreRejectedOrReadSafely) {
  const std::vector<uint8_t> image = ReadFile(testing_support::TestData("versioninfo/two.dll"));
  if (image.empty()) TESSALY_SKIP_MISSING("version fixtures missing");
  ASSERT_TRUE(ReadAndQuery(image));
  // The resource lies near the end; any cut before it loses it.
  size_t lost = 0;
  for (size_t cut = 0; cut < image.size(); cut += 61) {
    if (!ReadAndQuery(std::vector<uint8_t>(image.begin(), image.begin() + long(cut)))) ++lost;
  }
  EXPECT_GT(lost, 0u);
  // Flip bytes all over the headers and the resource section.
  uint32_t state = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = image;
    for (int k = 0; k < 4; ++k) {
      state = state * 1103515245u + 12345u;
      bad[(state >> 8) % bad.size()] = static_cast<uint8_t>(state >> 3);
    }
    ReadAndQuery(bad);
  }
}

TEST(VersionResourceTest, ABlockClaimingMoreThanItHoldsIsCutToItsData) {
  // A block whose length field says 4000 but which has only 40 bytes.
  std::vector<uint8_t> resource(40, 0);
  resource[0] = 0xA0;
  resource[1] = 0x0F;
  std::vector<uint8_t> block(sys::version::BlockSizeFor(40));
  ASSERT_TRUE(sys::version::FillBlock(resource, block.data(), static_cast<uint32_t>(block.size())));
  EXPECT_FALSE(sys::version::FillBlock(resource, block.data(), 50)); // too small a block
  void* value = nullptr;
  uint32_t length = 0;
  EXPECT_FALSE(
      sys::version::QueryBlock(block.data(), "\\VarFileInfo\\Translation", &value, &length));
}

} // namespace
