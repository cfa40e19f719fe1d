// Small test modules (x86 byte sequences run through the executor like a module routine) that
// break a datasheet rule a real part enforces: the simulated part must make them fail as the
// board would, and the same module written by the rule must pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/flash_modules/flash_rig.h"

namespace vortline::testing {
namespace {

// A few instructions of flat 32-bit code, enough for command cycles and polls.
class Code {
 public:
  explicit Code(uint32_t base) : base_(base) {}
  // mov byte [base + offset], value
  Code& Write(uint32_t offset, uint8_t value) {
    Op({0xC6, 0x05});
    Address(offset);
    bytes_.push_back(value);
    return *this;
  }
  // mov al, [base + offset]
  Code& Read(uint32_t offset) {
    Op({0xA0});
    Address(offset);
    return *this;
  }
  // mov ah, al
  Code& KeepInAh() { return Op({0x88, 0xC4}); }
  // Toggle-bit poll at base + offset: read twice until DQ6 stops toggling.
  Code& PollToggle(uint32_t offset) {
    Read(offset).KeepInAh().Read(offset);
    Op({0x30, 0xE0, 0xA8, 0x40});                  // xor al, ah; test al, 0x40
    return Op({0x75, static_cast<uint8_t>(-18)});  // jnz back to the first read
  }
  // Status poll: write 70 and read until bit 7 is set; the status stays in AL.
  Code& PollStatus(uint32_t offset) {
    Write(offset, 0x70).Read(offset);
    return Op({0xA8, 0x80, 0x74, static_cast<uint8_t>(-16)});  // test al, 0x80; jz back
  }
  // About `us` microseconds of port 0x61 reads (one bus cycle each).
  Code& WaitUs(uint32_t us) {
    Op({0xB9});
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(us >> (8 * i)));
    return Op({0xE4, 0x61, 0xE2, 0xFC});  // in al, 0x61; loop
  }
  Code& Unlock(uint8_t command) {
    return Write(0x5555, 0xAA).Write(0x2AAA, 0x55).Write(0x5555, command);
  }
  std::vector<uint8_t> Ret() {
    bytes_.push_back(0xC3);
    return bytes_;
  }

 private:
  Code& Op(std::initializer_list<uint8_t> op) {
    bytes_.insert(bytes_.end(), op);
    return *this;
  }
  void Address(uint32_t offset) {
    const uint32_t a = base_ + offset;
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(a >> (8 * i)));
  }
  uint32_t base_;
  std::vector<uint8_t> bytes_;
};

// Runs the test module and gives back EAX.
uint32_t RunModule(FlashRig& rig, const std::vector<uint8_t>& code) {
  platform::Registers regs;
  const platform::ExecuteResult r = rig.RunCode(code, regs);
  EXPECT_TRUE(r.Ok()) << r.detail;
  return regs.eax;
}

uint32_t Base(FlashRig& rig) {
  return rig.Part().RomBase();
}

bool Recorded(FlashRig& rig, const std::string& fragment) {
  for (const sim::ProtocolViolation& v : rig.Violations()) {
    if (v.what.find(fragment) != std::string::npos) return true;
  }
  return false;
}

// A sector erase aimed at the AT49F002T's boot block: the part erases main and parameter
// blocks only, so the erase check at the boot block fails.
TEST(DatasheetRules, SectorEraseOfTheAt49fBootBlockFails) {
  FlashRig rig("intel-piix3", "AT49F002T", std::vector<uint8_t>(0x40000, 0x12));
  ASSERT_TRUE(rig.Ready()) << rig.Error();
  Code erase(Base(rig));
  erase.Unlock(0x80).Write(0x5555, 0xAA).Write(0x2AAA, 0x55).Write(0x3C000, 0x30);
  erase.PollToggle(0x3C000).Read(0x3C000);
  EXPECT_NE(RunModule(rig, erase.Ret()) & 0xFF, 0xFFu)
      << "the erase check must fail on the boot block";
  EXPECT_TRUE(Recorded(rig, "erases it by chip erase only"));

  // The chip erase the datasheet gives for the boot block passes the same check.
  Code chip(Base(rig));
  chip.Unlock(0x80).Write(0x5555, 0xAA).Write(0x2AAA, 0x55).Write(0x5555, 0x10);
  chip.PollToggle(0x3C000).Read(0x3C000);
  EXPECT_EQ(RunModule(rig, chip.Ret()) & 0xFF, 0xFFu);
}

// The W29EE011's ID read right after AA-55-90 without the 10 us pause reads array data.
TEST(DatasheetRules, W29ee011IdWithoutThePauseReadsArrayData) {
  for (uint32_t pauseUs : {0u, 20u}) {
    SCOPED_TRACE(pauseUs);
    FlashRig rig("intel-piix3", "W29EE011", std::vector<uint8_t>(0x20000, 0x12));
    ASSERT_TRUE(rig.Ready()) << rig.Error();
    Code id(Base(rig));
    id.Unlock(0x90);
    if (pauseUs != 0) id.WaitUs(pauseUs);
    id.Read(0).KeepInAh().Read(1);
    const uint32_t ids = RunModule(rig, id.Ret()) & 0xFFFF;
    if (pauseUs == 0) {
      EXPECT_EQ(ids, 0x1212u) << "the part answers array data during the entry delay";
      EXPECT_TRUE(Recorded(rig, "ID-mode entry delay"));
    } else {
      EXPECT_EQ(ids, 0xDAC1u);
    }
  }
}

// A 28F001BX-T boot-block byte program with RP# at 5 V sets the program error bit (SR.4) and
// leaves the byte; the board that holds RP# at 12 V programs it.
TEST(DatasheetRules, A28f001bxBootBlockWriteNeedsTwelveVolts) {
  for (bool rpAt12V : {false, true}) {
    SCOPED_TRACE(rpAt12V);
    FlashRig rig("intel-piix3", "28F001BX-T", std::vector<uint8_t>(0x20000, 0xFF), {}, rpAt12V);
    ASSERT_TRUE(rig.Ready()) << rig.Error();
    Code program(Base(rig));
    program.Write(0x1E010, 0x40).Write(0x1E010, 0x00).PollStatus(0x1E010);
    const uint8_t status = static_cast<uint8_t>(RunModule(rig, program.Ret()));
    EXPECT_EQ(status & 0x10, rpAt12V ? 0x00 : 0x10) << std::hex << int{status};
    EXPECT_EQ(rig.Part().Contents()[0x1E010], rpAt12V ? 0x00 : 0xFF);
  }
}

}  // namespace
}  // namespace vortline::testing
