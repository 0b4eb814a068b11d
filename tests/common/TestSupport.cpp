#include "common/TestSupport.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace testing_support {

std::string SharedFixture(const std::string& relative) {
  const fs::path root = fs::path(TESSALY_SHARED_DIR) / "fixtures";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return std::string();
  return (root / relative).string();
}

std::string TestData(const std::string& relative) {
  return (fs::path(TESSALY_TESTDATA_DIR) / relative).string();
}

std::string FreshHostDir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / "tessaly-tests" / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir.string();
}

} // namespace testing_support
