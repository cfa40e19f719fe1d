// The built vortline in menu mode as users run it, headless: keys from VORTLINE_KEYS, the frame
// at every key wait from VORTLINE_SNAPSHOTS, a default machine of its own (XDG_STATE_HOME) or a
// machine directory made by vortline-machine.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/machine_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"
#include "tests/ui/screen_rig.h"

namespace vortline::ui::test {

namespace fs = std::filesystem;

struct ScreenRun {
  testing::ProgramOutcome outcome;
  std::vector<Frame> frames;  // the snapshots in order
};

class ProgramScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(testing::BuildDirectory() / "vortline")) {
      GTEST_SKIP() << "needs the built vortline";
    }
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
    fs::create_directories(root_ / "work");
  }
  void TearDown() override {
    if (!readOnly_.empty()) umount(readOnly_.c_str());
  }

  // Runs `program` (the built one unless a copy is named) with the key script `keys`.
  ScreenRun Run(const std::string& keys, const std::vector<std::string>& args = {},
                std::map<std::string, std::string> env = {},
                const std::string& program = "vortline") {
    const fs::path shots = root_ / ("shots" + std::to_string(++runs_));
    env["VORTLINE_KEYS"] = keys;
    env["VORTLINE_DISPLAY"] = "headless";
    env["VORTLINE_SNAPSHOTS"] = shots.string();
    env["VORTLINE_CHARSET"] = "cp437";
    if (!env.count("VORTLINE_MACHINE")) env["XDG_STATE_HOME"] = (root_ / "state").string();
    ScreenRun run;
    run.outcome = testing::RunProgram(root_ / "work", program, args, env);
    for (int i = 1;; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%04d.png", i);
      if (!fs::exists(shots / name)) break;
      run.frames.push_back(ReadSnapshot(shots / name));
    }
    return run;
  }

  // A machine directory `name` made by vortline-machine create from `wanted`.
  std::string Machine(const std::string& name, const testing::MachineSpec& wanted) {
    const testing::ProgramOutcome made = testing::CreateMachine(root_, root_ / name, wanted);
    EXPECT_EQ(made.status, 0) << made.err;
    return (root_ / name).string();
  }

  // A copy of the built program that a run may rewrite.
  std::string ProgramCopy(const std::string& name) {
    const fs::path copy = root_ / name;
    fs::copy_file(testing::BuildDirectory() / "vortline", copy);
    return copy.string();
  }

  // A copy of the built program in a directory that is read-only once the copy is in it, so
  // that no rewrite of the program can succeed. Empty where this run may not mount a file
  // system of its own (the test then skips).
  std::string ReadOnlyProgramCopy() {
    const fs::path dir = root_ / "ro";
    fs::create_directories(dir);
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64m,mode=0755") != 0) {
      return {};
    }
    readOnly_ = dir;
    fs::copy_file(testing::BuildDirectory() / "vortline", dir / "vortline");
    if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return {};
    return (dir / "vortline").string();
  }

  vortline::testing::ScratchDirectory scratch_;
  fs::path root_;
  fs::path readOnly_;  // mounted by ReadOnlyProgramCopy
  int runs_ = 0;
};

}  // namespace vortline::ui::test
