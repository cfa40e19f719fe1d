// The interactive update and save behind the File menu's entry, over a simulated board with the
// built-in modules: what the front end is asked to show, in order, and what reaches the part
// and the file.
#include "update/interactive_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/ending_signals.h"
#include "platform/console/keyboard.h"
#include "platform/machine/trace_file.h"
#include "platform/machine_factory.h"
#include "platform/simulated/simulated_machine.h"
#include "run/program.h"
#include "run/system.h"
#include "tests/console/captured_echo.h"
#include "tests/driver/program_fixture.h"
#include "update/rehearsal.h"
#include "update/update_steps.h"

namespace vortline::update {
namespace {

constexpr uint32_t kPartBytes = 0x40000;  // the default machine's SST39SF020A
// The main area's last byte, which module 26 reads to check its erase.
constexpr const char* kMainAreaEraseFails = "erase-fails:0x39FFF";

// Records every call and answers the questions from a list (Enter once the list runs out).
class RecordingFrontEnd : public InteractiveFrontEnd {
 public:
  explicit RecordingFrontEnd(std::vector<bool> answers = {}) : answers_(std::move(answers)) {}

  void SaveArea() override { calls.push_back("save area"); }
  void RestoreArea() override { calls.push_back("restore area"); }
  void ShowWait(WaitBox box) override {
    static const char* const kNames[] = {"wait: loading", "wait: verifying", "wait: saving"};
    calls.push_back(kNames[static_cast<int>(box)]);
  }
  void ShowMessage(const char* text) override { calls.push_back(std::string("message: ") + text); }
  bool Confirm(const char* text) override {
    calls.push_back(std::string("confirm: ") + text);
    if (next_ >= answers_.size()) return true;
    return answers_[next_++];
  }
  void RefreshInfoPanel() override { calls.push_back("info panel"); }
  void ShowProgressBox(const char* text) override {
    calls.push_back(std::string("progress: ") + text);
  }

  std::vector<std::string> calls;

 private:
  std::vector<bool> answers_;
  size_t next_ = 0;
};

// A program over the default board and part, set up as the driver sets it up (buffers, windows,
// detection), with faults of the part when a case asks for them.
class InteractiveUpdateTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> faults = {}, uint8_t partFill = 0xFF,
             const char* part = nullptr) {
    platform::MachineDescription d = platform::DefaultMachineDescription();
    if (part != nullptr) d.parts[0].name = part;
    d.parts[0].faults = std::move(faults);
    d.parts[0].contents.assign(kPartBytes, partFill);
    std::string error;
    machine_ = platform::SimulatedMachine::CreateDetached(std::move(d), error);
    ASSERT_NE(machine_, nullptr) << error;
    console_ = std::make_unique<platform::Console>(machine_->LowMemory(), echo_.Fd(),
                                                   platform::EchoMode::Raw);
    program_ = std::make_unique<run::Program>(*machine_, *console_, keyboard_);
    // Every region written and compared.
    program_->run.flashSwitches =
        run::flash_switch::kFlashBootBlock | run::flash_switch::kFlashNvram;
    ASSERT_TRUE(run::SystemSetUp(*program_));
    ASSERT_TRUE(program_->modules.selection.chipsetFound);
    ASSERT_TRUE(program_->modules.selection.flashFound);
  }
  void TearDown() override {
    if (program_) run::SystemTearDown(*program_);
  }

  std::string File(const std::string& name, size_t bytes) { return scratch_.MakeFile(name, bytes); }
  std::vector<uint8_t> Part() { return machine_->Part(0)->Contents(); }
  static std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  run::Program& P() { return *program_; }

  testing::ScratchDirectory scratch_;
  testing::CapturedEcho echo_;
  platform::Keyboard keyboard_{platform::MakeScriptKeySource({})};
  std::unique_ptr<platform::SimulatedMachine> machine_;
  std::unique_ptr<platform::Console> console_;
  std::unique_ptr<run::Program> program_;
};

const std::vector<std::string> kLoadSteps = {"save area", "wait: loading", "info panel",
                                             "restore area"};

std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

TEST_F(InteractiveUpdateTest, UpdateWritesThePartAndShowsEachStep) {
  Start();
  const std::string path = File("BIOS.ROM", kPartBytes);
  P().run.loadFileName.Set(path);
  RecordingFrontEnd frontEnd;
  RunUpdateAction(P(), 0, frontEnd);
  EXPECT_EQ(frontEnd.calls,
            Then(kLoadSteps, {"confirm: The input file may not be a BIOS file",
                              "confirm: Are you sure to flash the BIOS ?",
                              "progress:        Programming...", "wait: verifying", "restore area",
                              "message: BIOS Update Completed -Pass", "restore area"}));
  EXPECT_EQ(Part(), Read(path));
  EXPECT_EQ(P().run.loadedFileSizeBytes, kPartBytes);
  EXPECT_TRUE(machine_->InterruptsEnabled());
}

// Every way the procedure ends before the part is written leaves it erased.
struct EarlyEnd {
  const char* name;
  size_t fileBytes;  // 0: no file
  std::vector<bool> answers;
  std::vector<std::string> after;  // calls after the load steps
};

class InteractiveEarlyEnd : public InteractiveUpdateTest,
                            public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(InteractiveEarlyEnd, LeavesThePartUntouched) {
  Start();
  const EarlyEnd& c = GetParam();
  P().run.loadFileName.Set(c.fileBytes == 0 ? (scratch_.path() / "MISSING.ROM").string()
                                            : File("BIOS.ROM", c.fileBytes));
  RecordingFrontEnd frontEnd(c.answers);
  UpdateBios(P(), frontEnd);
  const std::vector<std::string> expected =
      c.fileBytes == 0 ? Then({"save area"}, c.after) : Then(kLoadSteps, c.after);
  EXPECT_EQ(frontEnd.calls, expected);
  EXPECT_EQ(Part(), std::vector<uint8_t>(kPartBytes, 0xFF));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InteractiveEarlyEnd,
    ::testing::Values(EarlyEnd{"missing_file", 0, {}, {"message: File not found", "restore area"}},
                      EarlyEnd{"smaller_than_the_part",
                               kPartBytes / 2,
                               {},
                               {"message: BIOS file size error. Please Download the 4MB BIOS file.",
                                "restore area"}},
                      EarlyEnd{"larger_than_the_part",
                               kPartBytes + 1,
                               {},
                               {"message: BIOS file size error. Please Download the 2MB BIOS file.",
                                "restore area"}},
                      EarlyEnd{"esc_at_the_family_warning",
                               kPartBytes,
                               {false},
                               {"confirm: The input file may not be a BIOS file", "restore area"}},
                      EarlyEnd{"esc_at_the_flash_question",
                               kPartBytes,
                               {true, false},
                               {"confirm: The input file may not be a BIOS file",
                                "confirm: Are you sure to flash the BIOS ?", "restore area"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(InteractiveUpdateTest, AnEraseErrorIsShownWithoutVerifying) {
  Start({kMainAreaEraseFails}, 0x00);  // programmed bytes the failed erase leaves
  P().run.loadFileName.Set(File("BIOS.ROM", kPartBytes));
  RecordingFrontEnd frontEnd;
  UpdateBios(P(), frontEnd);
  EXPECT_EQ(frontEnd.calls, Then(kLoadSteps, {"confirm: The input file may not be a BIOS file",
                                              "confirm: Are you sure to flash the BIOS ?",
                                              "progress:        Programming...", "restore area",
                                              "message: Flash ROM erase error", "restore area"}));
  EXPECT_TRUE(machine_->InterruptsEnabled());
}

// A boot block locked on the part: the verify error is shown as it always was, and standard
// error says that the boot block is protected and what /-B does.
TEST_F(InteractiveUpdateTest, AVerifyErrorInALockedBootBlockIsExplainedOnStandardError) {
  Start({"top-block-locked"}, 0xFF, "W29C020");
  P().run.loadFileName.Set(File("BIOS.ROM", kPartBytes));
  RecordingFrontEnd frontEnd;
  ::testing::internal::CaptureStderr();
  UpdateBios(P(), frontEnd);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_GE(frontEnd.calls.size(), 2u);
  EXPECT_EQ(frontEnd.calls[frontEnd.calls.size() - 2], "message: Flash ROM verify error");
  EXPECT_NE(err.find("vortline: Winbond 29C020: only the boot block (offsets 0x3C000-0x3FFFF)"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("/-B updates the rest"), std::string::npos) << err;
}

TEST_F(InteractiveUpdateTest, SaveWritesThePartAndAsksBeforeOverwriting) {
  Start();
  const std::string image = File("BIOS.ROM", kPartBytes);
  P().run.loadFileName.Set(image);
  RecordingFrontEnd flash;
  UpdateBios(P(), flash);
  ASSERT_EQ(Part(), Read(image));

  const std::string saved = (scratch_.path() / "SAVED.ROM").string();
  P().run.saveFileName.Set(saved);
  RecordingFrontEnd first;
  RunUpdateAction(P(), 1, first);
  EXPECT_EQ(first.calls,
            (std::vector<std::string>{"save area", "wait: saving", "restore area",
                                      "message: BIOS is saved successful", "restore area"}));
  EXPECT_EQ(Read(saved), Part());

  // The second time the file exists: Esc keeps it as it is.
  std::ofstream(saved, std::ios::binary | std::ios::trunc) << "kept";
  RecordingFrontEnd second({false});
  SaveRom(P(), second);
  EXPECT_EQ(second.calls,
            (std::vector<std::string>{"save area", "confirm: The file is existing. Overwrite it ?",
                                      "restore area"}));
  EXPECT_EQ(Read(saved), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
}

// The File menu's Save over the BIOS file in the Load field (through a link too) or a guarded
// file of the run is refused with its failure box, before the overwrite question and before
// anything is opened: the file keeps its bytes.
TEST_F(InteractiveUpdateTest, SaveOverTheBiosFileOrAGuardedFileIsRefused) {
  Start();
  const std::string image = File("BIOS.ROM", kPartBytes);
  const std::string guarded = File("GUARDED.BIN", 16);
  const std::filesystem::path link = scratch_.path() / "link.rom";
  std::filesystem::create_symlink(image, link);
  platform::RunGuard().files = {guarded};
  P().run.loadFileName.Set(image);
  const std::vector<uint8_t> imageBytes = Read(image);
  const std::vector<uint8_t> guardedBytes = Read(guarded);
  for (const std::string& target : {image, link.string(), guarded}) {
    SCOPED_TRACE(target);
    P().run.saveFileName.Set(target);
    RecordingFrontEnd menus({true});
    ::testing::internal::CaptureStderr();
    SaveRom(P(), menus);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(menus.calls, (std::vector<std::string>{"save area", "message: File creation error",
                                                     "restore area"}));
    EXPECT_NE(err.find("which this run reads or writes"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  platform::RunGuard() = {};
  EXPECT_EQ(Read(image), imageBytes);
  EXPECT_EQ(Read(guarded), guardedBytes);
}

TEST_F(InteractiveUpdateTest, OtherActionCodesDoNothing) {
  Start();
  P().run.loadFileName.Set(File("BIOS.ROM", kPartBytes));
  for (int code : {-1, 2, 99}) {
    RecordingFrontEnd frontEnd;
    RunUpdateAction(P(), code, frontEnd);
    EXPECT_TRUE(frontEnd.calls.empty()) << code;
  }
  EXPECT_EQ(Part(), std::vector<uint8_t>(kPartBytes, 0xFF));
}

// SIGTERM while the part is written (here: as the read-back begins, the signal held as the
// write path holds it). The update is still told and finished as without it: the result
// (the pass box, or the verify error) and the after-flash CMOS clear of a passed one; only the
// reset it asked for is left out, and the signal stays pending for the exit path. Each case runs in
// a process of its own, since a signal once recorded stays recorded.
struct SignalDuringTheWrite {
  const char* name;
  std::vector<std::string> faults;
  run::ErrorCode shown;
  bool cmosCleared;
};

void PrintTo(const SignalDuringTheWrite& c, std::ostream* os) {
  *os << c.name;
}

class SignalledFrontEnd : public RecordingFrontEnd {
 public:
  void ShowWait(WaitBox box) override {
    if (box == WaitBox::VerifyingPart) std::raise(SIGTERM);
    RecordingFrontEnd::ShowWait(box);
  }
};

class InteractiveSignal : public InteractiveUpdateTest,
                          public ::testing::WithParamInterface<SignalDuringTheWrite> {};

TEST_P(InteractiveSignal, TheUpdateIsToldAndNotResetThenTheRunEnds) {
  const SignalDuringTheWrite& c = GetParam();
  const auto scenario = [&] {
    Start(c.faults);
    namespace fs = run::flash_switch;
    P().run.flashSwitches |= fs::kClearCmosAfterFlash | fs::kResetAfterFlash;
    platform::HoldEndingSignals();
    P().run.loadFileName.Set(File("BIOS.ROM", kPartBytes));
    SignalledFrontEnd frontEnd;
    UpdateBios(P(), frontEnd);
    const std::string result = std::string("message: ") + run::ErrorText(c.shown);
    machine_->Out8(0x70, 0x0E);
    const bool cleared = (machine_->In8(0x71) & 0xC0) == 0xC0;
    const bool shown =
        std::find(frontEnd.calls.begin(), frontEnd.calls.end(), result) != frontEnd.calls.end();
    for (const std::string& call : frontEnd.calls) std::fprintf(stderr, "%s\n", call.c_str());
    std::fprintf(stderr, "shown %d, cleared %d, reset %d, pending %d\n", shown, cleared,
                 machine_->ResetRequested(), platform::PendingEndingSignal());
    const bool sound = shown && cleared == c.cmosCleared && !machine_->ResetRequested() &&
                       platform::PendingEndingSignal() == SIGTERM;
    std::_Exit(sound ? 0 : 1);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InteractiveSignal,
    ::testing::Values(SignalDuringTheWrite{"passed", {}, run::ErrorCode::Pass, true},
                      SignalDuringTheWrite{"verify_failed",
                                           {"stuck:0x1000=0x01"},
                                           run::ErrorCode::FlashVerify,
                                           false}),
    [](const auto& p) { return std::string(p.param.name); });

// On the real board the update runs first on its simulated twin; the real write begins only
// when the twin's part was written and read back as the file. The twin runs on its own copy of
// the modules, so the real run's bound modules are the ones it had.
class RehearsalTest : public InteractiveUpdateTest {
 protected:
  void TearDown() override {
    SetTwinFaultsForTesting({});
    InteractiveUpdateTest::TearDown();
  }
};

TEST_F(RehearsalTest, APassingRehearsalLeavesTheRealRunAsItWasAndTheRealWriteFollows) {
  Start({}, 0x5A);
  machine_->StandInForRealBoard();
  const std::string path = File("BIOS.ROM", kPartBytes);
  P().run.loadFileName.Set(path);

  UpdateRun update = BeginUpdate(P());
  std::FILE* file = OpenBiosFile(update);
  ASSERT_NE(file, nullptr);
  ReadBiosFile(update, file);
  BindFlashModule(update);
  const std::vector<uint8_t> collection(P().modules.collection.begin(),
                                        P().modules.collection.end());
  const std::span<uint8_t, modules::kModuleScratchPageBytes> scratch = modules::ModuleScratchArea();
  std::fill(scratch.begin(), scratch.end(), 0xA5);  // what the real run's modules left there
  const std::vector<uint8_t> left(scratch.begin(), scratch.end());
  ASSERT_TRUE(Rehearse(update, {})) << P().End().message;
  EXPECT_FALSE(P().Ended());
  EXPECT_TRUE(std::equal(collection.begin(), collection.end(), P().modules.collection.begin()));
  EXPECT_TRUE(std::equal(left.begin(), left.end(), scratch.begin()));
  std::fill(scratch.begin(), scratch.end(), 0);
  EXPECT_EQ(Part(), std::vector<uint8_t>(kPartBytes, 0x5A));  // the twin's part, not this one

  RecordingFrontEnd frontEnd;
  UpdateBios(P(), frontEnd);
  EXPECT_FALSE(P().Ended());
  EXPECT_EQ(Part(), Read(path));
  EXPECT_EQ(frontEnd.calls.back(), "restore area");
  EXPECT_NE(std::find(frontEnd.calls.begin(), frontEnd.calls.end(),
                      "message: BIOS Update Completed -Pass"),
            frontEnd.calls.end());
}

TEST_F(RehearsalTest, ATwinThatCannotBeProgrammedEndsTheRunBeforeTheRealPartIsErased) {
  Start({}, 0x5A);
  machine_->StandInForRealBoard();
  SetTwinFaultsForTesting({kMainAreaEraseFails});
  P().run.loadFileName.Set(File("BIOS.ROM", kPartBytes));
  RecordingFrontEnd frontEnd;
  UpdateBios(P(), frontEnd);

  ASSERT_TRUE(P().Ended());
  const run::RunEnd end = P().End();
  EXPECT_EQ(end.cause, run::RunEndCause::RehearsalFailed);
  EXPECT_EQ(end.exitStatus, kExitStatusRehearsal);
  EXPECT_NE(end.message.find("failed on the board's simulated twin, so nothing is erased: the "
                             "part was not programmed"),
            std::string::npos)
      << end.message;
  // No erase reached the real part, and its programming never started.
  EXPECT_EQ(Part(), std::vector<uint8_t>(kPartBytes, 0x5A));
  EXPECT_EQ(
      std::find(frontEnd.calls.begin(), frontEnd.calls.end(), "progress:        Programming..."),
      frontEnd.calls.end());
  EXPECT_TRUE(machine_->InterruptsEnabled());
}

// A simulated board is not rehearsed: the faults of a twin are never used.
TEST_F(RehearsalTest, ASimulatedBoardIsNotRehearsed) {
  Start({}, 0x5A);
  SetTwinFaultsForTesting({kMainAreaEraseFails});
  const std::string path = File("BIOS.ROM", kPartBytes);
  P().run.loadFileName.Set(path);
  RecordingFrontEnd frontEnd;
  UpdateBios(P(), frontEnd);
  EXPECT_FALSE(P().Ended());
  EXPECT_EQ(Part(), Read(path));
}

}  // namespace
}  // namespace vortline::update
