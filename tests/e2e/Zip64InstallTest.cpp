// Payloads past the classic limits through the product: built by tessaly-pack, listed and
// tested by tzip's component, installed /SILENT by the native setup, byte for byte.
#include "E2EFixture.h"

#include "app/SetupRun.h"
#include "archive/UnZip.h"
#include "extract/ExtractRun.h"
#include "install/PayloadLayout.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

const char* const kDest = "C:\\Program Files\\Big";

// The payload behind the stub, listed and tested as tzip does it with the setup's
// signatures (offsets count from the setup's first byte, so no scan is needed).
void ListAndTest(const std::string& setupWindowsPath, int32_t expected) {
  SetZipSignatures(PayloadLayout::CentralSignature, PayloadLayout::LocalSignature,
                   PayloadLayout::EndSignature);
  TUnZip zip;
  zip.DoProcessMessages = false;
  zip.SetZipName(setupWindowsPath);
  zip.ReadZip();
  EXPECT_FALSE(zip.ScanMode());
  EXPECT_TRUE(zip.EndRecord().IsZip64 || expected <= 65520);
  ASSERT_EQ(zip.Count(), expected);
  zip.DoAll = true;
  EXPECT_EQ(TestUnZip(zip), expected);
  SetZipSignatures(0, 0, 0);
}

// Compares two host files in pieces: equal sizes and bytes.
bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb || fs::file_size(a) != fs::file_size(b)) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  while (fa && fb) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount() ||
        !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
      return false;
  }
  return true;
}

} // namespace

// The two big payloads take minutes under AddressSanitizer (GCC and clang name it apart);
// the smaller Zip64 tests of the archive run there.
#if defined(__SANITIZE_ADDRESS__)
#define TESSALY_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSALY_UNDER_ASAN 1
#endif
#endif

class Zip64Install : public E2ETest {
protected:
  void SetUp() override {
#ifdef TESSALY_UNDER_ASAN
    GTEST_SKIP() << "a payload this big takes minutes under AddressSanitizer";
#endif
    E2ETest::SetUp();
  }
};

TEST_F(Zip64Install, SeventyThousandFilesBuildListTestAndInstall) {
  constexpr int32_t kFiles = 69998; // with the script and the staging list: 70,000 entries
  std::vector<std::string> lines = {"Application Name=Big", "DestinationDir=Program Files\\Big"};
  for (int32_t i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    Put(name, "file " + std::to_string(i));
    lines.push_back("Install<Program Files=" + name);
  }
  Pack(Lines(lines), "setup", {"--no-uninstaller", "-q"});
  ListAndTest(Exe, kFiles + 2);

  const TRunResult run = RunOnMachine("\"" + Exe + "\" /VERYSILENT");
  ASSERT_EQ(run.Status, SetupExit::Installed) << run.Output;
  const std::string dest = sys::HostPath(kDest);
  int32_t placed = 0;
  for (const auto& entry : fs::directory_iterator(dest))
    placed += entry.path().extension() == ".txt" ? 1 : 0;
  EXPECT_EQ(placed, kFiles);
  for (int32_t i : {0, 65519, 65520, 65521, kFiles - 1})
    EXPECT_EQ(Read(std::string(kDest) + "\\f" + std::to_string(i) + ".txt"),
              "file " + std::to_string(i));
}

// A file past 4 GiB (sparse, with marks at its start, across the 4 GiB line and at its
// end): a Zip64 entry, built in chunks, installed byte for byte. About a minute in the
// release build: skipped under AddressSanitizer.
TEST_F(Zip64Install, AFilePastFourGiBBuildsListsTestsAndInstallsByteForByte) {
  const uint64_t size = (uint64_t{4} << 30) + 123457;
  const std::string big = Maker + "/big.bin";
  {
    std::FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (const uint64_t at : {uint64_t{0}, (uint64_t{4} << 30) - 3, size - 5}) {
      ASSERT_EQ(::fseeko(f, static_cast<off_t>(at), SEEK_SET), 0);
      std::fputs("mark!", f);
    }
    std::fclose(f);
  }
  struct TRemove {
    std::vector<std::string> Paths;
    ~TRemove() {
      for (const std::string& p : Paths)
        std::remove(p.c_str());
    }
  } cleanup{{big}};
  ASSERT_EQ(fs::file_size(big), size);
  Pack(Lines({"Application Name=Big", "DestinationDir=Program Files\\Big",
              "Install<Program Files=big.bin"}),
       "setup", {"--no-uninstaller", "-q", "--level", "1"});
  ListAndTest(Exe, 3);

  const TRunResult run = RunOnMachine("\"" + Exe + "\" /VERYSILENT");
  ASSERT_EQ(run.Status, SetupExit::Installed) << run.Output;
  const std::string installed = sys::HostPath(std::string(kDest) + "\\big.bin");
  cleanup.Paths.push_back(installed);
  EXPECT_TRUE(SameBytes(big, installed));
}
