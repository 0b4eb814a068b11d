// The builder's PE resource writer at its edges: version numbers from a maker's text,
// icon files it must refuse, and stubs whose resources it must not rewrite.
#include "PackResources.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

namespace pe = sys::pe;

// Feeds the resource writer small hand-made inputs and one built stub, and checks both what it
// accepts and how it refuses. Version texts go through VersionNumbers, icon files through
// IconResources, and altered copies of the stub through ReplaceResources. Refusals arrive as an
// Exception whose message must hold the reason, and each refusing test ends with an unaltered
// input that must pass, so a writer that refuses everything fails too.
TEST(PackResourcesTest, VersionNumbersAreTheLeadingDottedNumbers) {
  struct TCase {
    const char* Text;
    uint16_t Want[4];
    bool Fits;
  } cases[] = {
      {"1.2.3.4", {1, 2, 3, 4}, true},   {"2.5.1-beta", {2, 5, 1, 0}, true},
      {"10", {10, 0, 0, 0}, true},       {"3.14.2-rc1", {3, 14, 2, 0}, true},
      {"1.2.3.4.5", {1, 2, 3, 4}, true}, {"v1.2", {0, 0, 0, 0}, true},
      {"", {0, 0, 0, 0}, true},          {"2024.70000.1", {2024, 65535, 1, 0}, false},
      {"1..2", {1, 0, 0, 0}, true},      {"65535.0.0.65535", {65535, 0, 0, 65535}, true},
  };
  for (const TCase& c : cases) {
    // Left unset on purpose of the comparison below: all four places must be written, also for an
    // empty text.
    uint16_t got[4];
    EXPECT_EQ(pack::VersionNumbers(c.Text, got), c.Fits) << c.Text;
    EXPECT_EQ(std::memcmp(got, c.Want, sizeof got), 0)
        << c.Text << " gave " << got[0] << "." << got[1] << "." << got[2] << "." << got[3];
  }
}

TEST(PackResourcesTest, IconFilesWindowsCannotShowAreRefusedWithTheReason) {
  // Six bytes: a reserved 0, type 1 for an icon (a cursor has 2) and an image count of 1.
  const std::string header("\0\0\1\0\1\0", 6);
  // Builds one 16-byte list entry: 16 by 16 pixels, one plane, 32 bits, then the image's size and
  // offset in little-endian order.
  auto entry = [](uint32_t bytes, uint32_t offset) {
    std::string e("\x10\x10\0\0\1\0\x20\0", 8);
    for (uint32_t v : {bytes, offset})
      for (int i = 0; i < 4; ++i)
        e += static_cast<char>(v >> (8 * i));
    return e;
  };
  // 64 bytes that open with 40, the size of a bitmap header. Behind the 6-byte header and one
  // 16-byte entry the image starts at 22, so the whole file has 86 bytes: a size of 640 runs past
  // its end, and an offset of 4 falls into the list.
  const std::string bitmap = std::string("\x28\0\0\0", 4) + std::string(60, '\0');
  struct TCase {
    const char* Name;
    std::string File;
    const char* Reason;
  } cases[] = {
      {"a PNG file", "\x89PNG\r\n\x1A\n....", "does not start as an .ico does"},
      {"a cursor file", std::string("\0\0\2\0\1\0", 6) + entry(64, 22) + bitmap,
       "does not start as an .ico does"},
      {"no image", std::string("\0\0\1\0\0\0", 6), "holds no image"},
      {"a cut list", header + "\x10\x10", "image list is cut short"},
      {"an image past the end", header + entry(640, 22) + bitmap, "image 1 lies outside"},
      {"an image over the list", header + entry(64, 4) + bitmap, "image 1 lies outside"},
      {"text for an image", header + entry(64, 22) + std::string(64, 'x'),
       "neither a bitmap nor a PNG"},
  };
  for (const TCase& c : cases) {
    try {
      pack::IconResources(c.File, "the icon x.ico", 0x409);
      ADD_FAILURE() << c.Name << " was taken";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.Reason), std::string::npos) << c.Name << ": " << e.Message();
      // The message must also name the icon, as passed in by the caller.
      EXPECT_NE(e.Message().find("x.ico"), std::string::npos) << c.Name << ": " << e.Message();
    }
  }
  // The same image list, whole, is taken: one icon and its group.
  const auto taken = pack::IconResources(header + entry(64, 22) + bitmap, "x.ico", 0x407);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_TRUE(taken[0].Type.Is(pe::kTypeIcon));
  EXPECT_EQ(taken[0].Data.size(), 64u);
  EXPECT_TRUE(taken[1].Type.Is(pe::kTypeGroupIcon));
  EXPECT_EQ(taken[1].Language, 0x407u);
}

// A built stub whose layout is changed the way the writer must refuse: a program section
// behind the resources (code may refer to it by address), a signature, no resources.
TEST(PackResourcesTest, StubsWhoseResourcesCannotBeRewrittenStopTheBuildWithTheReason) {
  const std::string stubPath = TESSALY_SOURCE_DIR "/build/mingw-x86_64/tools/tessaly-setup.exe";
  if (!std::filesystem::exists(stubPath)) TESSALY_SKIP_MISSING("the win64 stub (mingw-x86_64)");
  const std::string stub = testing_support::ReadHostText(stubPath);
  pe::TMemorySource source(reinterpret_cast<const uint8_t*>(stub.data()), stub.size());
  pe::TLayout layout;
  ASSERT_TRUE(pe::ReadLayout(source, layout));
  std::vector<pe::TResource> resources;
  ASSERT_TRUE(pe::ReadResources(source, resources));
  // Finds the resource section as the one starting at the resource directory's address; a further
  // section must follow it for the first case.
  size_t rsrc = 0;
  while (rsrc < layout.Sections.size() &&
         layout.Sections[rsrc].VirtualAddress != layout.Directories[pe::kDirResource].Address)
    ++rsrc;
  ASSERT_LT(rsrc + 1, layout.Sections.size()) << "the stub's resources are its last section";
  auto put32 = [](std::string& s, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s[at + i] = static_cast<char>(v >> (8 * i));
  };
  std::string loaded = stub;
  const pe::TSection& next = layout.Sections[rsrc + 1];
  // The characteristics are the last 4 bytes of the 40-byte section header, at 36. Without the
  // discardable flag the section counts as one that stays loaded.
  put32(loaded, next.HeaderAt + 36, next.Characteristics & ~uint32_t{pe::kSectionDiscardable});
  std::string signedStub = stub;
  // Enters a signature of 8 bytes at the end of the file; the directory entry alone must be enough
  // for the refusal.
  put32(signedStub, layout.DirectoryAt(pe::kDirSecurity), static_cast<uint32_t>(stub.size()));
  put32(signedStub, layout.DirectoryAt(pe::kDirSecurity) + 4, 8);
  std::string bare = stub;
  put32(bare, layout.DirectoryAt(pe::kDirResource), 0);
  struct TCase {
    const char* Name;
    std::string Image;
    const char* Reason;
  } cases[] = {
      {"a loaded section behind", loaded, "cannot move"},
      {"signed", signedStub, "signed already"},
      {"no resources", bare, "no resource section"},
  };
  for (TCase& c : cases) {
    // The image is rewritten in place, so a refusal must come before the first change to it.
    const std::string before = c.Image;
    try {
      pack::ReplaceResources(c.Image, resources);
      ADD_FAILURE() << c.Name << " was rewritten";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.Reason), std::string::npos) << c.Name << ": " << e.Message();
    }
    EXPECT_EQ(c.Image, before) << c.Name << ": the stub changed";
  }
  // Unchanged, the same resources go back in and read back the same.
  std::string rewritten = stub;
  pack::ReplaceResources(rewritten, resources);
  pe::TMemorySource again(reinterpret_cast<const uint8_t*>(rewritten.data()), rewritten.size());
  std::vector<pe::TResource> back;
  ASSERT_TRUE(pe::ReadResources(again, back));
  ASSERT_EQ(back.size(), resources.size());
  // Compared index by index, so the order must survive as well.
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_TRUE(back[i].Type == resources[i].Type && back[i].Name == resources[i].Name &&
                back[i].Language == resources[i].Language && back[i].Data == resources[i].Data)
        << "resource " << i;
  }
}

} // namespace
