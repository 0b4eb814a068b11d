// Helpers shared by the suites: where test data lives, fresh emulated machines.
#pragma once

#include <string>

namespace testing_support {

// Host path of a file under ../shared/fixtures; empty when the folder is absent.
std::string SharedFixture(const std::string& relative);
// Host path of a file made by tests/make-testdata.sh.
std::string TestData(const std::string& relative);
// A fresh, empty folder on the host for one test (removed by the next run's cleanup).
std::string FreshHostDir(const std::string& name);

} // namespace testing_support
