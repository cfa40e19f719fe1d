// Saving a machine directory whole or not at all: a save ended by a kill between any two of its
// steps leaves, once the next program has put the directory right, the old files or the new
// ones, never a mixture; space is reserved before anything is written; a machine's files must be
// regular files of their sizes.
#include "platform/simulated/machine_commit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/simulated/machine_directory.h"
#include "tests/support/scratch_directory.h"

namespace vortline::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Filled(size_t size, uint8_t value) {
  return Bytes(size, value);
}

Bytes Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class MachineCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path();
  }

  // The names in the directory, the directory's own bookkeeping included.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  vortline::testing::ScratchDirectory scratch_;
  std::string dir_;
};

// The save of two files is run in a child that ends itself at step `stop` as a kill would;
// then the directory is put right as the next program does. Every step is tried until the
// child gets through the whole save.
TEST_F(MachineCommitTest, AKillBetweenAnyTwoStepsLeavesTheOldFilesOrTheNewOnes) {
  const Bytes oldFlash = Filled(0x40000, 0x11), newFlash = Filled(0x40000, 0x22);
  const Bytes oldCmos = Filled(128, 0x33), newCmos = Filled(128, 0x44);
  bool completed = false;
  bool committed = false;  // some earlier step already made the save happen
  for (int stop = 1; !completed && stop < 100; ++stop) {
    SCOPED_TRACE("killed at step " + std::to_string(stop));
    std::string error;
    ASSERT_TRUE(
        CommitMachineFiles(dir_, {{"flash0.bin", &oldFlash}, {"cmos.bin", &oldCmos}}, error))
        << error;
    const pid_t child = fork();
    if (child == 0) {
      SaveReservation reservation;
      std::string why;
      if (!reservation.Reserve(dir_, {{"flash0.bin", &oldFlash}, {"cmos.bin", &oldCmos}}, why)) {
        _exit(1);
      }
      reservation.SetStepHook([stop](int step) {
        if (step == stop) _exit(3);
      });
      _exit(reservation.Commit({{"flash0.bin", &newFlash}, {"cmos.bin", &newCmos}}, why) ? 0 : 1);
    }
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_NE(WEXITSTATUS(raw), 1) << "the save failed";
    completed = WEXITSTATUS(raw) == 0;

    ASSERT_TRUE(RecoverMachineDirectory(dir_, error)) << error;
    const Bytes flash = Read(fs::path(dir_) / "flash0.bin");
    const Bytes cmos = Read(fs::path(dir_) / "cmos.bin");
    const bool isNew = flash == newFlash && cmos == newCmos;
    EXPECT_TRUE(isNew || (flash == oldFlash && cmos == oldCmos)) << "a mixture";
    if (committed) {
      EXPECT_TRUE(isNew) << "a save that happened is undone";
    }
    committed |= isNew;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"cmos.bin", "flash0.bin"}));
  }
  EXPECT_TRUE(completed);
  EXPECT_TRUE(committed);
}

TEST_F(MachineCommitTest, ACommitWritesOnlyTheFilesItIsGiven) {
  const Bytes flash = Filled(4096, 0x11), cmos = Filled(128, 0x33), newCmos = Filled(128, 0x44);
  std::string error;
  ASSERT_TRUE(CommitMachineFiles(dir_, {{"flash0.bin", &flash}, {"cmos.bin", &cmos}}, error));
  struct stat before {};
  ASSERT_EQ(::stat((dir_ + "/flash0.bin").c_str(), &before), 0);
  SaveReservation reservation;
  ASSERT_TRUE(reservation.Reserve(dir_, {{"flash0.bin", &flash}, {"cmos.bin", &cmos}}, error));
  ASSERT_TRUE(reservation.Commit({{"cmos.bin", &newCmos}}, error)) << error;
  struct stat after {};
  ASSERT_EQ(::stat((dir_ + "/flash0.bin").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the unchanged file was rewritten";
  EXPECT_EQ(Read(fs::path(dir_) / "cmos.bin"), newCmos);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"cmos.bin", "flash0.bin"}));
}

TEST_F(MachineCommitTest, AReservationWithNothingChangedLeavesTheDirectoryAsItWas) {
  const Bytes flash = Filled(4096, 0x11);
  std::string error;
  ASSERT_TRUE(CommitMachineFiles(dir_, {{"flash0.bin", &flash}}, error));
  {
    SaveReservation reservation;
    ASSERT_TRUE(reservation.Reserve(dir_, {{"flash0.bin", &flash}}, error));
    EXPECT_TRUE(fs::exists(fs::path(dir_) / kPendingDirectory / "flash0.bin"));
    EXPECT_TRUE(reservation.Commit({}, error));
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"flash0.bin"}));
}

TEST_F(MachineCommitTest, ARecordThisProgramDidNotWriteIsNotTrusted) {
  std::ofstream(fs::path(dir_) / kCommitRecord) << "rm -rf /\n../flash0.bin\n";
  std::string error;
  EXPECT_FALSE(RecoverMachineDirectory(dir_, error));
  EXPECT_NE(error.find(".commit"), std::string::npos) << error;
}

}  // namespace
}  // namespace vortline::platform
