// A scratch directory and the SDK's tools run in it as an author runs them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"

namespace vortline::testing {

inline std::filesystem::path SourceDirectory() {
  return VORTLINE_SOURCE_ROOT;
}

class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(BuildDirectory() / "vortline-module")) {
      GTEST_SKIP() << "needs the built vortline-module";
    }
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
  }

  ProgramOutcome Module(const std::vector<std::string>& args) {
    return RunProgram(root_, "vortline-module", args);
  }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  // Writes `text` as the file `name` in the scratch directory and returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    WriteWholeFile(root_ / name, text);
    return Path(name);
  }
  // Builds `source` into `name` and expects the build to pass.
  std::string Build(const std::string& source, const std::string& name,
                    const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"build", source, "-o", Path(name)};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProgramOutcome built = Module(args);
    EXPECT_EQ(built.status, 0) << built.err;
    return Path(name);
  }

  ScratchDirectory scratch_;
  std::filesystem::path root_;
};

inline bool Contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

}  // namespace vortline::testing
