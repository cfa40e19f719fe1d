// The modules' bus cycles as the trace of foreign code shows them, against the command
// sequences of the parts' datasheets: ID entry and exit, the erase and program sequences, the
// protection preludes, lock registers and the Winbond bracket. One module of each family and
// each special sequence; the matrix tests show that the rest of the update is right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/flash/catalogue.h"
#include "tests/flash_modules/bus_recorder.h"
#include "tests/flash_modules/flash_rig.h"
#include "tests/flash_modules/module_layout.h"
#include "tests/support/module_cases.h"

namespace vortline::testing {
namespace {

constexpr uint32_t kLockRegisters = 0xFFB00002;  // the register window's lowest block

// An expected run of bus cycles, addresses from the module's first byte B.
class Cycles {
 public:
  explicit Cycles(uint32_t sizeBytes) : base_(static_cast<uint32_t>(0x100000000ull - sizeBytes)) {}
  Cycles& W(uint32_t offset, uint8_t value) {
    events_.push_back({'w', base_ + offset, value});
    return *this;
  }
  Cycles& R(uint32_t offset, uint8_t value) {
    events_.push_back({'r', base_ + offset, value});
    return *this;
  }
  Cycles& Absolute(uint32_t address, uint8_t value) {
    events_.push_back({'w', address, value});
    return *this;
  }
  // AA to C1, 55 to C2, the command to C1.
  Cycles& Jedec(uint32_t c1, uint32_t c2, uint8_t command) {
    return W(c1, 0xAA).W(c2, 0x55).W(c1, command);
  }
  // The six-cycle erase and protection sequences: the last cycle to `target`.
  Cycles& Jedec6(uint32_t c1, uint32_t c2, uint32_t target, uint8_t command) {
    return Jedec(c1, c2, 0x80).W(c1, 0xAA).W(c2, 0x55).W(target, command);
  }
  Cycles& Program(uint32_t c1, uint32_t c2, uint32_t offset, uint8_t data) {
    return Jedec(c1, c2, 0xA0).W(offset, data);
  }
  const std::vector<BusEvent>& Events() const { return events_; }

 private:
  uint32_t base_;
  std::vector<BusEvent> events_;
};

std::string Text(const BusEvent& e) {
  char text[40];
  std::snprintf(text, sizeof text, "%s %08X = %02X", e.kind == 'w' ? "wr" : "rd", e.address,
                e.value);
  return text;
}

// The recorded cycles start with `want`.
void ExpectStartsWith(const std::vector<BusEvent>& got, const Cycles& want) {
  const auto& w = want.Events();
  for (size_t i = 0; i < w.size(); ++i) {
    ASSERT_LT(i, got.size()) << "the trace ends before cycle " << i << ", " << Text(w[i]);
    ASSERT_EQ(Text(got[i]), Text(w[i])) << "cycle " << i;
  }
}

// The writes among the recorded cycles are exactly `want`.
void ExpectWritesAre(const std::vector<BusEvent>& got, const Cycles& want) {
  std::vector<BusEvent> writes;
  for (const BusEvent& e : got) {
    if (e.kind == 'w') writes.push_back(e);
  }
  ExpectStartsWith(writes, want);
  EXPECT_EQ(writes.size(), want.Events().size());
}

struct Traced {
  std::vector<BusEvent> events;
  uint16_t ax = 0;
  uint32_t base = 0;  // address of the module's first byte B
};

Traced TraceIdentify(const char* board, const char* part, uint16_t module,
                     std::vector<std::string> faults = {}) {
  FlashRig rig(board, part, {}, std::move(faults));
  EXPECT_TRUE(rig.Ready()) << rig.Error();
  if (!rig.Ready()) return {};
  BusRecorder recorder(/*writesOnly=*/false);
  rig.Trace(recorder.File());
  Traced t;
  t.base = static_cast<uint32_t>(0x100000000ull - rig.Header(module).PartSizeBytes());
  t.ax = rig.Identify(module).ax;
  t.events = recorder.Events();
  return t;
}

Traced TraceIdentify(const ModuleCase& c, std::vector<std::string> faults = {}) {
  return TraceIdentify(c.Board(), c.part, c.index, std::move(faults));
}

// The writes of an update of an erased part, and the image it wrote.
struct TracedUpdate {
  std::vector<BusEvent> writes;
  std::vector<uint8_t> image;
};

TracedUpdate TraceUpdate(const char* board, const char* part, uint16_t module, uint32_t switches) {
  FlashRig rig(board, part, {});
  EXPECT_TRUE(rig.Ready()) << rig.Error();
  if (!rig.Ready()) return {};
  const ModuleLayout l = LayoutOf(rig.Header(module), sim::FindFlashPart(part)->sizeBytes);
  TracedUpdate t;
  t.image = RandomBytes(l.sizeBytes, module);
  BusRecorder recorder(/*writesOnly=*/true, 4096);
  rig.Trace(recorder.File(), [&] { return recorder.Full(); });
  EXPECT_EQ(rig.Update(module, t.image, switches).ax, 0);
  t.writes = recorder.Events();
  return t;
}

TracedUpdate TraceUpdate(const ModuleCase& c, uint32_t switches) {
  return TraceUpdate(c.Board(), c.part, c.index, switches);
}

constexpr uint32_t k256K = 0x40000;
constexpr uint32_t k128K = 0x20000;
constexpr uint32_t k512K = 0x80000;

TEST(IdentifyTrace, JedecIdModeReadsAndReset) {
  const Traced t = TraceIdentify(ModuleAt(26));
  EXPECT_EQ(t.ax, 1);
  ExpectStartsWith(
      t.events,
      Cycles(k256K).Jedec(0x5555, 0x2AAA, 0x90).R(0, 0xBF).R(1, 0xB6).Jedec(0x5555, 0x2AAA, 0xF0));
  EXPECT_EQ(t.events.size(), 8u);
}

TEST(IdentifyTrace, The555Set) {
  const Traced t = TraceIdentify(ModuleAt(36));
  ExpectStartsWith(
      t.events,
      Cycles(k128K).Jedec(0x555, 0x2AA, 0x90).R(0, 0xC2).R(1, 0x18).Jedec(0x555, 0x2AA, 0xF0));
}

TEST(IdentifyTrace, ContinuationCodeIsReadPastAt0x100) {
  const Traced t = TraceIdentify(ModuleAt(8));
  EXPECT_EQ(t.ax, 1);
  ExpectStartsWith(t.events, Cycles(k256K)
                                 .Jedec(0x5555, 0x2AAA, 0x90)
                                 .R(0, 0x7F)
                                 .R(1, 0x7F)
                                 .R(0x100, 0x1C)
                                 .R(0x101, 0x92)
                                 .Jedec(0x5555, 0x2AAA, 0xF0));
}

TEST(IdentifyTrace, DeviceCodeFFIsAskedAgain) {
  const Traced t = TraceIdentify(ModuleAt(15), {"device-id:0xFF"});
  EXPECT_EQ(t.ax, 0);
  ExpectStartsWith(t.events, Cycles(k256K)
                                 .Jedec(0x555, 0x2AA, 0x90)
                                 .R(0, 0x20)
                                 .R(1, 0xFF)
                                 .Jedec(0x555, 0x2AA, 0x90)
                                 .R(1, 0xFF)
                                 .Jedec(0x555, 0x2AA, 0xF0));
}

TEST(IdentifyTrace, StatusRegisterParts) {
  const Traced t = TraceIdentify(ModuleAt(43));
  EXPECT_EQ(t.ax, 1);
  ExpectStartsWith(
      t.events,
      Cycles(k256K).W(0, 0xFF).W(0, 0xFF).W(0, 0x90).R(0, 0x89).R(1, 0x7C).W(0, 0xFF).W(0, 0xFF));
  EXPECT_EQ(t.events.size(), 7u);
}

TEST(IdentifyTrace, TwelveVoltParts) {
  const Traced t = TraceIdentify(ModuleAt(39));
  EXPECT_EQ(t.ax, 1);
  ExpectStartsWith(t.events, Cycles(k128K)
                                 .W(0, 0xFF)
                                 .W(0, 0xFF)
                                 .W(0, 0x90)
                                 .R(0, 0xC2)
                                 .W(0, 0x90)
                                 .R(1, 0x1A)
                                 .W(0, 0xFF)
                                 .W(0, 0xFF)
                                 .W(0, 0x00));
}

TEST(IdentifyTrace, SoftwareIdEntryOfPageWriteParts) {
  const Traced t = TraceIdentify(ModuleAt(24));
  EXPECT_EQ(t.ax, 1);
  ExpectStartsWith(t.events, Cycles(k256K)
                                 .Jedec6(0x5555, 0x2AAA, 0x5555, 0x60)
                                 .R(0, 0xBF)
                                 .R(1, 0x10)
                                 .Jedec(0x5555, 0x2AAA, 0xF0));
}

// The bracket is sent only to a part that has already answered with the module's IDs: on its
// own part the IDs are read once, then bracketed and read again. On an Intel part, where the
// bracket's 40 then AA to C2 would program that byte, identify sends the ID entry and read mode
// and nothing more.
TEST(IdentifyTrace, WinbondBracketOnlyOnItsOwnPart) {
  const Traced own = TraceIdentify(ModuleAt(19));
  EXPECT_EQ(own.ax, 1);
  ExpectStartsWith(own.events, Cycles(k256K)
                                   .Jedec6(0x5555, 0x2AAA, 0x5555, 0x60)
                                   .R(0, 0xDA)
                                   .R(1, 0x45)
                                   .Jedec(0x5555, 0x2AAA, 0xF0)
                                   .Jedec6(0x5555, 0x2AAA, 0x5555, 0x40)
                                   .W(0x2AAA, 0xAA)
                                   .Jedec6(0x5555, 0x2AAA, 0x5555, 0x60)
                                   .R(0, 0xDA)
                                   .R(1, 0x45)
                                   .Jedec(0x5555, 0x2AAA, 0xF0)
                                   .Jedec6(0x5555, 0x2AAA, 0x5555, 0x40)
                                   .Jedec(0x5555, 0x2AAA, 0xF0));

  const Traced other = TraceIdentify("intel-piix3", "28F002BX-T", 19);
  EXPECT_EQ(other.ax, 0);
  ExpectWritesAre(other.events,
                  Cycles(k256K).Jedec6(0x5555, 0x2AAA, 0x5555, 0x60).Jedec(0x5555, 0x2AAA, 0xF0));
}

// The prelude, too, goes only to a part that has answered with the module's IDs: on a
// page-write part its AA 55 80 AA 55 20 would turn software data protection off.
TEST(IdentifyTrace, PmcPreludeThenIdAtThe555Set) {
  const Traced t = TraceIdentify(ModuleAt(45));
  EXPECT_EQ(t.ax, 1);
  ExpectStartsWith(t.events, Cycles(k256K)
                                 .Jedec(0x555, 0x2AA, 0x90)
                                 .R(0, 0x9D)
                                 .R(1, 0x1D)
                                 .Jedec(0x5555, 0x2AAA, 0xF0)
                                 .Jedec(0x5555, 0x2AAA, 0xF0)
                                 .Jedec6(0x5555, 0x2AAA, 0x5555, 0x20)
                                 .Jedec(0x5555, 0x2AAA, 0xF0)
                                 .Jedec(0x555, 0x2AA, 0x90)
                                 .R(0, 0x9D)
                                 .R(1, 0x1D)
                                 .Jedec(0x5555, 0x2AAA, 0xF0));

  const Traced other = TraceIdentify("intel-piix3", "AT29C020", 45);
  EXPECT_EQ(other.ax, 0);
  ExpectWritesAre(other.events,
                  Cycles(k256K).Jedec(0x555, 0x2AA, 0x90).Jedec(0x5555, 0x2AAA, 0xF0));
}

TEST(UpdateTrace, SmallSectorsOneByOneThenBytes) {
  const TracedUpdate t = TraceUpdate(ModuleAt(26), 0);
  Cycles want(k256K);
  want.Jedec(0x5555, 0x2AAA, 0xF0);
  for (uint32_t s = 0; s < 58; ++s) want.Jedec6(0x5555, 0x2AAA, s * 0x1000, 0x30);
  want.Program(0x5555, 0x2AAA, 0, t.image[0]).Program(0x5555, 0x2AAA, 1, t.image[1]);
  ExpectStartsWith(t.writes, want);
}

TEST(UpdateTrace, MultiSectorEraseInOneBurst) {
  const TracedUpdate t = TraceUpdate(ModuleAt(8), 0);
  ExpectStartsWith(t.writes, Cycles(k256K)
                                 .Jedec(0x5555, 0x2AAA, 0xF0)
                                 .Jedec6(0x5555, 0x2AAA, 0x00000, 0x30)
                                 .W(0x10000, 0x30)
                                 .W(0x20000, 0x30)
                                 .W(0x30000, 0x30)
                                 .W(0x38000, 0x30)
                                 .Program(0x5555, 0x2AAA, 0, t.image[0]));
}

TEST(UpdateTrace, RetriedSectorsEachFollowedByReadMode) {
  const TracedUpdate t = TraceUpdate(ModuleAt(15), 0);
  Cycles want(k256K);
  want.Jedec(0x555, 0x2AA, 0xF0);
  for (uint32_t s : {0x00000u, 0x10000u, 0x20000u, 0x30000u, 0x38000u}) {
    want.Jedec6(0x555, 0x2AA, s, 0x30).Jedec(0x555, 0x2AA, 0xF0);
  }
  want.Program(0x555, 0x2AA, 0, t.image[0]);
  ExpectStartsWith(t.writes, want);
}

TEST(UpdateTrace, ChipEraseWithTheBootBlock) {
  const TracedUpdate t = TraceUpdate(ModuleAt(10), kFlashBootBlock);
  ExpectStartsWith(t.writes, Cycles(k256K)
                                 .Jedec(0x5555, 0x2AAA, 0xF0)
                                 .Jedec6(0x5555, 0x2AAA, 0x5555, 0x10)
                                 .Program(0x5555, 0x2AAA, 0, t.image[0]));
}

TEST(UpdateTrace, MainSectorsWithoutTheBootBlock) {
  const TracedUpdate t = TraceUpdate(ModuleAt(10), 0);
  ExpectStartsWith(t.writes, Cycles(k256K)
                                 .Jedec(0x5555, 0x2AAA, 0xF0)
                                 .Jedec6(0x5555, 0x2AAA, 0x20000, 0x30)
                                 .Jedec6(0x5555, 0x2AAA, 0x00000, 0x30)
                                 .Jedec6(0x5555, 0x2AAA, 0x38000, 0x30)
                                 .Jedec6(0x5555, 0x2AAA, 0x3A000, 0x30)
                                 .Program(0x5555, 0x2AAA, 0, t.image[0]));
}

TEST(UpdateTrace, LockRegistersClearedBeforeTheErase) {
  const TracedUpdate t = TraceUpdate(ModuleAt(30), 0);
  Cycles want(k512K);
  want.Jedec(0x5555, 0x2AAA, 0xF0);
  for (uint32_t b = 0; b < 16; ++b) want.Absolute(kLockRegisters + b * 0x10000, 0x00);
  want.Jedec6(0x5555, 0x2AAA, 0x0000, 0x30).Jedec6(0x5555, 0x2AAA, 0x1000, 0x30);
  ExpectStartsWith(t.writes, want);
}

TEST(UpdateTrace, BlockErase) {
  const TracedUpdate t = TraceUpdate(ModuleAt(29), 0);
  Cycles want(k512K);
  want.Jedec(0x5555, 0x2AAA, 0xF0);
  for (uint32_t b = 0; b < 6; ++b) want.Jedec6(0x5555, 0x2AAA, b * 0x10000, 0x50);
  want.Program(0x5555, 0x2AAA, 0, t.image[0]);
  ExpectStartsWith(t.writes, want);
}

TEST(UpdateTrace, StatusRegisterBlocksAndBytes) {
  const TracedUpdate t = TraceUpdate(ModuleAt(43), 0);
  Cycles want(k256K);
  want.W(0, 0xFF).W(0, 0x50);
  for (uint32_t b : {0x00000u, 0x20000u, 0x38000u}) want.W(b, 0x20).W(b, 0xD0).W(b, 0x70);
  want.W(0, 0x40).W(0, t.image[0]).W(0, 0x70).W(1, 0x40).W(1, t.image[1]);
  ExpectStartsWith(t.writes, want);
}

TEST(UpdateTrace, FirmwareHubCopiesTheTopBlockLock) {
  const TracedUpdate t = TraceUpdate(ModuleAt(16), 0);
  Cycles want(k512K);
  want.W(0, 0xFF).W(0, 0x50);
  // The chipset module has unlocked every block: the top block's register reads 0.
  for (uint32_t b = 8; b < 16; ++b) want.Absolute(kLockRegisters + b * 0x10000, 0x00);
  want.W(0, 0x20).W(0, 0xD0).W(0, 0x70);
  ExpectStartsWith(t.writes, want);
}

TEST(UpdateTrace, TwelveVoltMultiBlockErase) {
  const TracedUpdate t = TraceUpdate(ModuleAt(39), 0);
  Cycles want(k128K);
  want.W(0, 0xFF).W(0, 0xFF).W(0, 0x00).W(0, 0x20);
  for (uint32_t b = 0; b < 8; ++b) want.W(b * 0x4000, 0xD0);
  want.W(0, 0x40).W(0, t.image[0]).W(1, 0x40).W(1, t.image[1]);
  ExpectStartsWith(t.writes, want);
}

TEST(UpdateTrace, PagesWithProtectionOff) {
  const TracedUpdate t = TraceUpdate(ModuleAt(12), 0);
  Cycles want(k256K);
  want.Jedec(0x5555, 0x2AAA, 0xF0).Jedec6(0x5555, 0x2AAA, 0x5555, 0x20);
  for (uint32_t o = 0; o < 512; ++o) want.W(o, t.image[o]);
  ExpectStartsWith(t.writes, want);
}

TEST(UpdateTrace, ProtectedPagesInTheBracket) {
  const TracedUpdate t = TraceUpdate(ModuleAt(19), 0);
  Cycles want(k256K);
  want.Jedec(0x5555, 0x2AAA, 0xF0).Jedec6(0x5555, 0x2AAA, 0x5555, 0x40).W(0x2AAA, 0xAA);
  for (uint32_t page = 0; page < 2; ++page) {
    want.Jedec(0x5555, 0x2AAA, 0xA0);
    for (uint32_t o = page * 128; o < page * 128 + 128; ++o) want.W(o, t.image[o]);
  }
  ExpectStartsWith(t.writes, want);
}

TEST(UpdateTrace, PmcErasesAtThe5555SetAndProgramsAtThe555Set) {
  const TracedUpdate t = TraceUpdate(ModuleAt(45), 0);
  Cycles want(k256K);
  want.Jedec(0x5555, 0x2AAA, 0xF0)
      .Jedec(0x5555, 0x2AAA, 0xF0)
      .Jedec6(0x5555, 0x2AAA, 0x5555, 0x20)
      .Jedec(0x5555, 0x2AAA, 0xF0);
  for (uint32_t s : {0x00000u, 0x20000u, 0x38000u}) want.Jedec6(0x5555, 0x2AAA, s, 0x30);
  want.Program(0x555, 0x2AA, 0, t.image[0]);
  ExpectStartsWith(t.writes, want);
}

// Every module: the write before the first read of the maker code enters an ID mode, both
// codes are read, and the last write returns the part to read mode (or, for the bracketed
// Winbond modules, closes the bracket).
class EveryModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(EveryModule, IdentifyReadsBothCodesInIdModeAndLeavesIt) {
  const ModuleCase& c = GetParam();
  const Traced t = TraceIdentify(c);
  EXPECT_EQ(t.ax, 1);
  const uint32_t base = t.base;
  const auto maker = std::find_if(t.events.begin(), t.events.end(), [&](const BusEvent& e) {
    return e.kind == 'r' && e.address == base;
  });
  ASSERT_NE(maker, t.events.end());
  ASSERT_NE(maker, t.events.begin());
  const uint32_t idCommand = (maker - 1)->value;
  EXPECT_TRUE(idCommand == 0x90 || idCommand == 0x60) << Text(*(maker - 1));
  EXPECT_NE(std::find_if(maker, t.events.end(),
                         [&](const BusEvent& e) { return e.kind == 'r' && e.address == base + 1; }),
            t.events.end());
  const auto last = std::find_if(t.events.rbegin(), t.events.rend(),
                                 [](const BusEvent& e) { return e.kind == 'w'; });
  ASSERT_NE(last, t.events.rend());
  const uint32_t leave = c.family == Family::S   ? 0xFF
                         : c.family == Family::Q ? 0x00
                         : c.index == 18         ? 0xFF
                                                 : 0xF0;
  EXPECT_EQ(last->value, leave) << Text(*last);
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryModule, ::testing::ValuesIn(kModuleCases),
                         [](const auto& p) { return CaseName(p.param); });

}  // namespace
}  // namespace vortline::testing
