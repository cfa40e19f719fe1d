// Fault fault parsing: every form, its canonical text, and clear reasons for bad faults; and the
// check that a fault that does not fit the part is refused when the part is made.
#include "platform/sim/flash/faults.h"

#include <gtest/gtest.h>

#include "platform/sim/flash/catalogue.h"
#include "platform/sim/flash/flash_part.h"
#include "platform/sim/flash/part_factory.h"

namespace vortline::sim {
namespace {

TEST(FlashFaults, ParseAndPrintBackTheSame) {
  struct Case {
    const char* text;
    FlashFault fault;
    const char* canonical;
  } cases[] = {
      {"stuck:0x1234=0x01", {FaultKind::StuckBits, 0x1234, 0x01, 0}, "stuck:0x1234=0x1"},
      {"stuck:4660=128", {FaultKind::StuckBits, 0x1234, 0x80, 0}, "stuck:0x1234=0x80"},
      {"erase-fails:0x30000", {FaultKind::EraseFails, 0x30000, 0, 0}, "erase-fails:0x30000"},
      {"never-ready", {FaultKind::NeverReady, 0, 0, 0}, "never-ready"},
      {"power-fail-after:1000",
       {FaultKind::PowerFailAfterWrites, 0, 1000, 0},
       "power-fail-after:1000"},
      {"power-fail-in:writing:500",
       {FaultKind::PowerFailInPhase, 0, 500, 0,
        static_cast<uint32_t>(ProtocolPhase::WritePathOpen)},
       "power-fail-in:writing:500"},
      {"power-fail-in:read-back",
       {FaultKind::PowerFailInPhase, 0, 1, 0, static_cast<uint32_t>(ProtocolPhase::ReadBack)},
       "power-fail-in:read-back:1"},
      {"device-id:0x12", {FaultKind::DeviceId, 0, 0x12, 0}, "device-id:0x12"},
      {"wp", {FaultKind::WriteProtect, 0, 0, 0}, "wp"},
      {"top-block-locked", {FaultKind::TopBlockLocked, 0, 0, 0}, "top-block-locked"},
      {"no-vpp", {FaultKind::NoVpp, 0, 0, 0}, "no-vpp"},
      {"slow", {FaultKind::Slow, 0, 0, 0}, "slow"},
      {"part2:wp", {FaultKind::WriteProtect, 0, 0, 1}, "part2:wp"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto fault = ParseFault(c.text, error);
    ASSERT_TRUE(fault.has_value()) << c.text << ": " << error;
    EXPECT_EQ(*fault, c.fault) << c.text;
    EXPECT_EQ(FormatFault(*fault), c.canonical);
    const auto again = ParseFault(FormatFault(*fault), error);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *fault);
  }
}

TEST(FlashFaults, BadFaultTextsSayWhatIsWrong) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "unknown fault"},
      {"stuck-bits:1=1", "unknown fault"},
      {"stuck:0x10", "expected stuck:OFFSET=MASK"},
      {"stuck:zz=1", "bad offset"},
      {"stuck:0x10=0", "mask must be"},
      {"stuck:0x10=0x100", "mask must be"},
      {"erase-fails:", "expected erase-fails:OFFSET"},
      {"erase-fails:0x", "expected erase-fails:OFFSET"},
      {"power-fail-after:0", "at least 1"},
      {"power-fail-after:-3", "at least 1"},
      {"power-fail-in:erase", "detection, writing or read-back"},
      {"power-fail-in:writing:0", "N at least 1"},
      {"device-id:0x123", "one byte"},
      {"wp:1", "takes no argument"},
      {"never-ready:", "takes no argument"},
      {"part2:", "unknown fault"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseFault(c.text, error).has_value()) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    EXPECT_NE(error.find(std::string("'") + c.text + "'"), std::string::npos) << error;
  }
}

TEST(FlashFaults, HelpNamesEveryFault) {
  std::string help;
  for (const std::string& line : FaultHelpLines()) help += line + "\n";
  for (const char* name : {"stuck:", "erase-fails:", "never-ready",
                           "power-fail-after:", "power-fail-in:", "device-id:", "wp",
                           "top-block-locked", "no-vpp", "slow", "part2:"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

TEST(FlashFaults, PartRefusesFaultsItCannotHave) {
  struct Case {
    const char* part;
    FlashFault fault;
    const char* reason;
  } cases[] = {
      {"SST39SF040", {FaultKind::WriteProtect}, "no write-protect pin"},
      {"SST39SF040", {FaultKind::TopBlockLocked}, "no lockable top block"},
      {"SST39SF040", {FaultKind::NoVpp}, "needs no programming voltage"},
      {"SST39SF040", {FaultKind::StuckBits, 0x80000, 1}, "beyond the part"},
      {"AT29C010A", {FaultKind::EraseFails, 0x20000}, "beyond the part"},
  };
  for (const Case& c : cases) {
    std::string error;
    const FlashFault faults[] = {c.fault};
    EXPECT_EQ(CreateFlashPart(*FindFlashPart(c.part), {}, faults, error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  std::string error;
  EXPECT_EQ(CreateFlashPart(*FindFlashPart("SST39SF040"), std::vector<uint8_t>(100), {}, error),
            nullptr);
  EXPECT_NE(error.find("524288"), std::string::npos) << error;
}

TEST(FlashFaults, SelectsTheFaultsOfEachPart) {
  const FlashFault faults[] = {{FaultKind::Slow, 0, 0, 0}, {FaultKind::WriteProtect, 0, 0, 1}};
  ASSERT_EQ(FaultsForPart(faults, 0).size(), 1u);
  EXPECT_EQ(FaultsForPart(faults, 0)[0].kind, FaultKind::Slow);
  ASSERT_EQ(FaultsForPart(faults, 1).size(), 1u);
  EXPECT_EQ(FaultsForPart(faults, 1)[0].kind, FaultKind::WriteProtect);
}

}  // namespace
}  // namespace vortline::sim
