// The nine services through the machine's service entry, as module code calls them: each
// case gives registers in and the registers that must change; every other register, EBP
// included, must come back as it went in.
#include "modules/services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/sim_boards/board_rig.h"

namespace vortline::modules {
namespace {

using testing::BoardRig;

// Registers with a distinct value in every one, so a stray write shows.
platform::Registers Filled(uint32_t eax) {
  platform::Registers r;
  r.eax = eax;
  r.ebx = 0x11111111;
  r.ecx = 0x22222222;
  r.edx = 0x33333333;
  r.esi = 0x44444444;
  r.edi = 0x55555555;
  r.ebp = 0x66666666;
  return r;
}

platform::Registers CallService(BoardRig& rig, platform::Registers regs) {
  const platform::ExecuteResult r =
      rig.Machine().Execute(rig.Machine().ServiceEntryAddress(), regs);
  EXPECT_TRUE(r.Ok()) << r.detail;
  return regs;
}

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Detect();
    // A distinctive dword at register 0x4C of the south bridge (PIIX3 at 0:7.0).
    rig.Function(0, 7, 0).SetDword(0x4C, 0x44332211);
  }
  BoardRig rig{"intel-piix3"};
};

struct ContractCase {
  const char* what;
  platform::Registers in;
  // Expected outputs; fields left at the filled value are expected unchanged.
  std::function<void(platform::Registers&)> expect;
};

TEST_F(ServicesTest, RegisterContracts) {
  ServiceState& s = rig.System().services;
  s.romWindow = 0x20000000;  // a window that is not at its physical address
  s.registerWindow = 0x30000000;
  const std::vector<ContractCase> cases = {
      {"QueryBridge host: low halves of ECX/EDX, EBX the address", Filled(0x0000),
       [](platform::Registers& r) {
         r.ecx = 0x22228086;
         r.edx = 0x33331250;
         r.ebx = 0x80000000;
       }},
      {"QueryBridge south for any AL but 0", Filled(0x0005),
       [](platform::Registers& r) {
         r.ecx = 0x22228086;
         r.edx = 0x33337000;
         r.ebx = 0x80003800;
       }},
      {"ReadPciConfig byte at 0x4E: offset 2 of dword 0x4C, into CL only",
       [] {
         auto r = Filled(0x0200);
         r.ebx = 0x8000384E;
         return r;
       }(),
       [](platform::Registers& r) { r.ecx = 0x22222233; }},
      {"ReadPciConfig word at 0x4E into CX",
       [] {
         auto r = Filled(0x0201);
         r.ebx = 0x8000384E;
         return r;
       }(),
       [](platform::Registers& r) { r.ecx = 0x22224433; }},
      {"ReadPciConfig dword for AL 2 and more",
       [] {
         auto r = Filled(0x0207);
         r.ebx = 0x8000384C;
         return r;
       }(),
       [](platform::Registers& r) { r.ecx = 0x44332211; }},
      {"GetRomAddress 4 units: a 256 KB part",
       [] {
         auto r = Filled(0x0500);
         r.ebx = 0x11111104;
         return r;
       }(),
       [](platform::Registers& r) { r.edi = 0x200C0000; }},
      {"GetRomAddress 16 units: the window base",
       [] {
         auto r = Filled(0x0500);
         r.ebx = 0x11111110;
         return r;
       }(),
       [](platform::Registers& r) { r.edi = 0x20000000; }},
      {"GetLockRegisterAddress", Filled(0x0600),
       [](platform::Registers& r) { r.edi = 0x30000002; }},
      {"GetScratchArea", Filled(0x0800),
       [&s](platform::Registers& r) { r.edi = s.scratchAddress; }},
      {"Delay 7 waits for nothing", Filled(0x0407), [](platform::Registers&) {}},
      {"service 9 changes nothing", Filled(0x0900), [](platform::Registers&) {}},
      {"service 0xFF changes nothing", Filled(0xFF12), [](platform::Registers&) {}},
      {"WritePciConfig keeps every register",
       [] {
         auto r = Filled(0x0300);
         r.ebx = 0x8000384F;
         return r;
       }(),
       [](platform::Registers&) {}},
      {"ShowPhase keeps every register without an interface", Filled(0x0701),
       [](platform::Registers&) {}},
  };
  for (const ContractCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Registers expected = c.in;
    c.expect(expected);
    platform::Registers out = CallService(rig, c.in);
    out.esp = expected.esp;
    out.eflags = expected.eflags;
    EXPECT_EQ(out.eax, expected.eax);
    EXPECT_EQ(out.ebx, expected.ebx);
    EXPECT_EQ(out.ecx, expected.ecx);
    EXPECT_EQ(out.edx, expected.edx);
    EXPECT_EQ(out.esi, expected.esi);
    EXPECT_EQ(out.edi, expected.edi);
    EXPECT_EQ(out.ebp, expected.ebp);
  }
}

// The byte at register 0x4E is read from the data window's third byte, port 0xCFE, after the
// dword-aligned address went to 0xCF8.
TEST_F(ServicesTest, ByteReadGoesThroughTheMatchingDataPort) {
  std::FILE* trace = std::tmpfile();
  ASSERT_NE(trace, nullptr);
  rig.Machine().SetTrace(trace);
  auto r = Filled(0x0200);
  r.ebx = 0x8000384E;
  CallService(rig, r);
  rig.Machine().SetTrace(nullptr);
  std::rewind(trace);
  std::string text;
  for (int c = std::fgetc(trace); c != EOF; c = std::fgetc(trace)) text += static_cast<char>(c);
  std::fclose(trace);
  EXPECT_NE(text.find("out32 port 0CF8 = 8000384C"), std::string::npos) << text;
  EXPECT_NE(text.find("in 8 port 0CFE = 33"), std::string::npos) << text;
}

TEST_F(ServicesTest, WritePciConfigWritesOnlyTheGivenWidth) {
  sim::PciFunction& piix = rig.Function(0, 7, 0);
  auto r = Filled(0x0300);
  r.ebx = 0x8000384E;
  r.ecx = 0xAABBCCC4;
  CallService(rig, r);
  EXPECT_EQ(piix.Byte(0x4E), 0xC4);
  EXPECT_EQ(piix.Byte(0x4F), 0x44);  // the next byte is not written
  EXPECT_TRUE(rig.Board().WritePathOpen());
}

TEST_F(ServicesTest, DelayCountsRefreshPeriodsInVirtualTime) {
  for (uint8_t index = 0; index < 7; ++index) {
    const uint64_t start = rig.Machine().Core().GetBus().NowNs();
    CallService(rig, Filled(0x0400u | index));
    const double periods =
        static_cast<double>(rig.Machine().Core().GetBus().NowNs() - start) / 30'180.0;
    EXPECT_NEAR(periods, kDelayTable[index], 1.0) << "index " << int{index};
  }
  const uint64_t start = rig.Machine().Core().GetBus().NowNs();
  CallService(rig, Filled(0x0407));
  EXPECT_LT(rig.Machine().Core().GetBus().NowNs() - start, 5'000u);
}

TEST_F(ServicesTest, ShowPhaseReachesTheInterface) {
  std::vector<int> shown;
  rig.System().services.showPhase = [&](uint8_t code) { shown.push_back(code); };
  for (uint32_t al : {0u, 1u, 2u, 9u}) CallService(rig, Filled(0x0700 | al));
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 9}));
}

// Text cells: column k for done = (k + 1) * total / 32, at the status row, nowhere else.
TEST_F(ServicesTest, TextProgressCellsAtEachThirtySecond) {
  ServiceState& s = rig.System().services;
  s.statusRow = 10;  // screen line 9 from 0
  uint8_t* text = rig.Machine().LowMemory() + platform::kTextBufferAddress;
  std::vector<uint32_t> drawnAt;
  unsigned cells = 0;
  for (uint32_t done = 1; done <= 0x40000; ++done) {
    ReportProgress(rig.Machine(), s, done, 0x40000);
    if (text[9 * 160 + cells * 2] == kProgressCell) {
      drawnAt.push_back(done);
      EXPECT_EQ(text[9 * 160 + cells * 2 + 1], kProgressAttribute);
      ++cells;
    }
  }
  ASSERT_EQ(drawnAt.size(), 32u);
  for (unsigned k = 0; k < 32; ++k) EXPECT_EQ(drawnAt[k], (k + 1) * 8192u);
  for (unsigned i = 0; i < 4000; ++i) {
    if (i / 160 != 9 || (i % 160) >= 64) {
      ASSERT_EQ(text[i], 0) << "cell byte " << i;
    }
  }
  // Through the service entry, on the last line when the status row is past the screen.
  s.statusRow = 30;
  auto r = Filled(0x0100);
  r.ecx = 0x2000;
  r.edx = 0x40000;
  CallService(rig, r);
  EXPECT_EQ(text[24 * 160], kProgressCell);
}

TEST_F(ServicesTest, GraphicsProgressFillsCellKMinusOne) {
  ServiceState& s = rig.System().services;
  SelectProgressStyle(s, ProgressStyle::GraphicsCells);
  std::vector<unsigned> filled;
  s.fillProgressCell = [&](unsigned cell) { filled.push_back(cell); };
  // done = 0 and counts past the total have no cell of the box.
  for (uint32_t done : {0u, 8191u, 8192u, 8193u, 262144u, 270336u})
    ReportProgress(rig.Machine(), s, done, 0x40000);
  EXPECT_EQ(filled, (std::vector<unsigned>{0, 31}));
  // Nothing reaches the text screen in this style.
  EXPECT_EQ(rig.Machine().LowMemory()[platform::kTextBufferAddress], 0);
}

TEST_F(ServicesTest, SmallTotalsAndZeroDoneDrawNoTextCell) {
  ServiceState& s = rig.System().services;
  uint8_t* text = rig.Machine().LowMemory() + platform::kTextBufferAddress;
  ReportProgress(rig.Machine(), s, 0, 0x40000);  // column -1 would be the previous line's end
  ReportProgress(rig.Machine(), s, 16, 31);      // total below 32: step 0
  for (unsigned i = 0; i < 4000; ++i) ASSERT_EQ(text[i], 0) << i;
}

}  // namespace
}  // namespace vortline::modules
