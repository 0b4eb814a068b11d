// A spanned archive on a removable drive: the disk prompt, the volume-label check and
// the part loaded from the same path on the next disk.
#include "common/TestSupport.h"

#include "archive/UnZip.h"
#include "platform/sys/Machine.h"
#include "platform/sys/UiHooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using testing_support::TestData;

namespace {

// Puts part N into drive A: with label DISK00N whenever the prompt for it is answered.
class TDiskSwapper : public sys::TUiHooks {
public:
  explicit TDiskSwapper(std::string root) : FRoot(std::move(root)) { sys::SetUiHooks(this); }
  ~TDiskSwapper() override { sys::SetUiHooks(nullptr); }
  void Insert(int disk, const std::string& label) {
    std::ofstream ini(FRoot + "/drives.ini", std::ios::trunc);
    ini << "[A:]\nPath=" << FRoot << "/disk" << disk << "\nType=removable\nLabel=" << label << "\n";
  }
  int32_t MessageBox(const std::string& text, const std::string&, uint32_t) override {
    Prompts.push_back(text);
    const int disk = text[19] - '0'; // "Please insert disk N of ..."
    const bool wrong = WrongLabelFirst && Prompts.size() == 1;
    Insert(disk, wrong ? std::string("DISK009") : "DISK00" + text.substr(19, 1));
    return sys::IDOK;
  }
  std::vector<std::string> Prompts;
  bool WrongLabelFirst = false;

private:
  std::string FRoot;
};

} // namespace

TEST(RemovableDisks, PartsComeFromTheSameNameOnEachDisk) {
  std::ifstream partsFile(TestData("archive/split.parts"));
  int parts = 0;
  if (!(partsFile >> parts)) TESSALY_SKIP_MISSING("test data missing: run tests/make-testdata.sh");
  testing_support::ScopedMachine machine("archive-removable");
  for (int i = 1; i <= parts; ++i) {
    fs::create_directories(machine.HostRoot() + "/disk" + std::to_string(i));
    const std::string ext = std::string(".00") + static_cast<char>('0' + i);
    fs::copy_file(TestData("archive/split" + ext),
                  machine.HostRoot() + "/disk" + std::to_string(i) + "/SPLIT.ZIP");
  }
  for (bool wrongLabelFirst : {false, true}) {
    TDiskSwapper swapper(machine.HostRoot());
    swapper.WrongLabelFirst = wrongLabelFirst;
    swapper.Insert(parts, "DISK00" + std::to_string(parts));
    TUnZip unzip;
    unzip.SetZipName("A:\\SPLIT.ZIP");
    unzip.ReadZip();
    EXPECT_EQ(unzip.DiskSetKind(), dsRemovableDisks);
    EXPECT_EQ(unzip.DiskCount, parts);
    EXPECT_EQ(unzip.Count(), 6);

    TLFNFileStream* part = unzip.OpenPart(2);
    ASSERT_FALSE(swapper.Prompts.empty());
    EXPECT_EQ(swapper.Prompts.front(), "Please insert disk 2 of the multi-disk set.");
    // A disk with the wrong label is asked for again.
    EXPECT_EQ(swapper.Prompts.size(), wrongLabelFirst ? 2u : 1u);
    EXPECT_EQ(part->Size(), 65536);
    EXPECT_EQ(unzip.CurrentDisk, 1);
    EXPECT_EQ(unzip.ZipName(), "A:\\SPLIT.ZIP");
  }
}
