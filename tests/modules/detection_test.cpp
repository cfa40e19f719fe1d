// Detection over small hand-made collections whose routines write a letter into a log in low
// memory: which modules are asked, in which order, inside which bracket, and what is chosen.
// Log letters: chipset write-path control ID + ESI (open, close); flash identify ID with
// interrupts off, ID + 1 with them on; BIOS hooks 'E' and 'D'.
#include "modules/detection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim_boards/board_rig.h"

namespace vortline::modules {
namespace {

using testing::BoardRig;

constexpr uint32_t kLogCount = 0x7000;
constexpr uint32_t kLogText = 0x7004;

std::vector<uint8_t> Imm32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
void Append(std::vector<uint8_t>& code, const std::vector<uint8_t>& more) {
  code.insert(code.end(), more.begin(), more.end());
}
// mov eax,[count]; <letter into dl>; mov [eax+text],dl; inc dword [count]
std::vector<uint8_t> LogDl(const std::vector<uint8_t>& letterIntoDl) {
  std::vector<uint8_t> code = {0xA1};
  Append(code, Imm32(kLogCount));
  Append(code, letterIntoDl);
  Append(code, {0x88, 0x90});
  Append(code, Imm32(kLogText));
  Append(code, {0xFF, 0x05});
  Append(code, Imm32(kLogCount));
  return code;
}

struct TestModule {
  bool chipset = false;
  uint16_t vendor = 0;
  uint16_t device = 0;
  uint8_t sizeUnits = 4;
  char id = 'A';
  uint32_t result = 1;  // identify's EAX
  bool faults = false;  // identify reads unmapped memory instead
};

std::vector<uint8_t> ModuleBytes(const TestModule& m) {
  std::vector<uint8_t> code;
  if (m.faults) {
    code = {0xA1, 0x00, 0x00, 0xAD, 0xDE, 0xC3};
  } else if (m.chipset) {
    code = LogDl({0x89, 0xF2, 0x80, 0xC2, uint8_t(m.id)});  // mov edx,esi; add dl,id
    Append(code, {0x31, 0xC0, 0xC3});
  } else {
    // pushfd; pop edx; shr edx,9; and dl,1; add dl,id
    code = LogDl({0x9C, 0x5A, 0xC1, 0xEA, 0x09, 0x80, 0xE2, 0x01, 0x80, 0xC2, uint8_t(m.id)});
    code.push_back(0xB8);
    Append(code, Imm32(m.result));
    code.push_back(0xC3);
  }
  const uint32_t entryB = kModuleHeaderSizeBytes + static_cast<uint32_t>(code.size());
  Append(code, {0x31, 0xC0, 0xC3});
  std::vector<uint8_t> bytes(kModuleHeaderSizeBytes, 0);
  Append(bytes, code);
  StoreU16(bytes.data() + 4, static_cast<uint16_t>(bytes.size()));
  StoreU16(bytes.data() + 6, m.chipset ? 0 : 1);
  StoreU16(bytes.data() + 8, m.vendor);
  StoreU16(bytes.data() + 10, m.device);
  bytes[14] = m.sizeUnits;
  StoreU32(bytes.data() + 24, kModuleHeaderSizeBytes);
  StoreU32(bytes.data() + 28, entryB);
  return bytes;
}

std::vector<uint8_t> MakeCollection(const std::vector<TestModule>& modules) {
  std::vector<uint8_t> block(kCollectionSizeBytes, 0);
  uint32_t at = kCollectionHeaderSizeBytes;
  uint16_t chipsets = 0, flashes = 0;
  for (size_t i = 0; i < modules.size(); ++i) {
    std::vector<uint8_t> bytes = ModuleBytes(modules[i]);
    StoreU32(bytes.data(), i + 1 == modules.size() ? 0 : 0x1234);
    std::copy(bytes.begin(), bytes.end(), block.begin() + at);
    at += static_cast<uint32_t>(bytes.size());
    (modules[i].chipset ? chipsets : flashes)++;
  }
  StoreU16(block.data() + 4, static_cast<uint16_t>(chipsets + flashes));
  StoreU16(block.data() + 6, flashes);
  StoreU16(block.data() + 8, chipsets);
  return block;
}

// Low-memory hooks of a running BIOS at 0xF0000 + 0x100 (enable) and + 0x200 (disable).
void InstallBiosHooks(BoardRig& rig) {
  for (auto [offset, letter] : {std::pair{0x100u, 'E'}, std::pair{0x200u, 'D'}}) {
    std::vector<uint8_t> code = LogDl({0xB2, uint8_t(letter)});  // mov dl, letter
    code.push_back(0xC3);
    std::copy(code.begin(), code.end(), rig.Machine().LowMemory() + 0xF0000 + offset);
  }
}

class DetectionTest : public ::testing::Test {
 protected:
  // intel-piix3: host bridge 8086:1250.
  void Load(const std::vector<TestModule>& modules) {
    rig.LoadCollection(MakeCollection(modules));
    ModuleSystem& s = rig.System();
    s.onForeignCallFailed = [this](const ForeignCallFailure&) { ++failures; };
    IdentifyBridges(s, inputs);
    Log();  // IdentifyBridges runs chipset-only detection: nothing is called
  }
  void Detect(DetectMode mode = DetectMode::DetectAll) {
    DetectModules(rig.System(), mode, inputs);
  }
  std::string Log() {
    uint8_t* low = rig.Machine().LowMemory();
    const uint32_t n = LoadU32(low + kLogCount);
    std::string log(reinterpret_cast<char*>(low + kLogText), n);
    StoreU32(low + kLogCount, 0);
    return log;
  }
  ModuleRef At(int i) { return rig.ModuleAt(static_cast<uint16_t>(i)); }
  const Selection& Sel() { return rig.System().selection; }

  BoardRig rig{"intel-piix3"};
  DetectionInputs inputs{
      .hardwareProbeEnabled = true, .image384K = false, .flashSwitches = 0x333, .bff = {}};
  int failures = 0;
};

const TestModule kIntelChipset{.chipset = true, .vendor = 0x8086, .device = 0xFFFF, .id = '0'};
const TestModule kOtherIntelChipset{.chipset = true, .vendor = 0x8086, .device = 0x1250, .id = 'o'};
TestModule Part(char id, uint32_t result, uint8_t sizeUnits = 4) {
  return {.chipset = false,
          .vendor = 0xBF,
          .device = 0xB6,
          .sizeUnits = sizeUnits,
          .id = id,
          .result = result};
}

TEST_F(DetectionTest, FirstMatchesInChainOrderWinInsideTheBracket) {
  Load({kIntelChipset, kOtherIntelChipset, Part('A', 0), Part('C', 1), Part('E', 1)});
  Detect();
  // Opened by the first Intel module, the parts asked in order with interrupts off until one
  // answers, closed again; the second Intel module and the last part are never called.
  EXPECT_EQ(Log(), "0AC1");
  EXPECT_TRUE(Sel().chipsetFound);
  EXPECT_TRUE(Sel().flashFound);
  EXPECT_EQ(Sel().selectedChipset, At(0));
  EXPECT_EQ(Sel().detectedChipset, At(0));
  EXPECT_EQ(Sel().selectedFlash, At(3));
  EXPECT_EQ(Sel().detectedFlash, At(3));
  EXPECT_TRUE(rig.Machine().InterruptsEnabled());
  // Every module asked was bound first; the others were not.
  for (int i : {0, 2, 3}) {
    EXPECT_EQ(HeaderOf(rig.System(), At(i)).switches, 0x333u) << i;
    EXPECT_EQ(HeaderOf(rig.System(), At(i)).serviceEntry, rig.Machine().ServiceEntryAddress()) << i;
  }
  for (int i : {1, 4}) EXPECT_EQ(HeaderOf(rig.System(), At(i)).serviceEntry, 0u) << i;
}

TEST_F(DetectionTest, OnlyTheLow16BitsOfTheResultCount) {
  Load({kIntelChipset, Part('A', 0x00010000), Part('C', 0x0000FFFF)});
  Detect();
  EXPECT_EQ(Log(), "0AC1");
  EXPECT_EQ(Sel().selectedFlash, At(2));
}

TEST_F(DetectionTest, AFaultingIdentifyIsNotAnAnswer) {
  TestModule faulting = Part('A', 1);
  faulting.faults = true;
  Load({kIntelChipset, faulting, Part('C', 1)});
  Detect();
  EXPECT_EQ(Log(), "0C1");
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(Sel().selectedFlash, At(2));
}

TEST_F(DetectionTest, Image384KAsksOnlyThe384KModules) {
  inputs.image384K = true;
  Load({kIntelChipset, Part('A', 1, 8), Part('C', 1, 6)});
  Detect();
  EXPECT_EQ(Log(), "0C1");
  EXPECT_EQ(Sel().selectedFlash, At(2));
}

TEST_F(DetectionTest, Image384KWithoutA384KModuleFindsNoPart) {
  inputs.image384K = true;
  Load({kIntelChipset, Part('A', 1, 8)});
  Detect();
  EXPECT_EQ(Log(), "01");
  EXPECT_TRUE(Sel().chipsetFound);
  EXPECT_FALSE(Sel().flashFound);
}

// A module claiming a part larger than the 1 MB window is not asked, however it would answer;
// a 1 MB part still is.
TEST_F(DetectionTest, AModuleForAPartLargerThanTheWindowIsNotAsked) {
  Load({kIntelChipset, Part('A', 1, 17), Part('B', 1, 255), Part('C', 1, 16)});
  Detect();
  EXPECT_EQ(Log(), "0C1");
  EXPECT_EQ(Sel().selectedFlash, At(3));
}

TEST_F(DetectionTest, ProbeDisabledCallsNothingAndChangesNothing) {
  inputs.hardwareProbeEnabled = false;
  Load({kIntelChipset, Part('A', 1)});
  rig.System().selection = Selection{At(0), At(1), At(0), At(1), true, true};
  const Selection before = rig.System().selection;
  for (DetectMode mode :
       {DetectMode::DetectAll, DetectMode::DetectChipset, DetectMode::DetectFlash})
    Detect(mode);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(rig.System().selection.selectedChipset, before.selectedChipset);
  EXPECT_TRUE(Sel().chipsetFound);
  EXPECT_TRUE(Sel().flashFound);
  EXPECT_EQ(HeaderOf(rig.System(), At(1)).serviceEntry, 0u);
}

TEST_F(DetectionTest, DetectFlashKeepsTheUsersChipsetChoice) {
  Load({kIntelChipset, kOtherIntelChipset, Part('A', 1)});
  Detect();
  Log();
  rig.Select(1);  // the user picks the second Intel module in the chipset list
  Detect(DetectMode::DetectFlash);
  EXPECT_EQ(Log(), "oAp");
  EXPECT_EQ(Sel().selectedChipset, At(1));
  EXPECT_EQ(Sel().detectedChipset, At(0));
  EXPECT_TRUE(Sel().flashFound);
}

TEST_F(DetectionTest, DetectChipsetAsksNoPart) {
  Load({kIntelChipset, Part('A', 1)});
  Detect(DetectMode::DetectChipset);
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(Sel().chipsetFound);
  EXPECT_FALSE(Sel().flashFound);
}

TEST_F(DetectionTest, NoMatchingChipsetModuleEndsDetectionAndKeepsReferences) {
  const TestModule via{.chipset = true, .vendor = 0x1106, .device = 0x0691, .id = '0'};
  Load({via, Part('A', 1)});
  rig.System().selection.selectedChipset = At(0);
  Detect();
  EXPECT_EQ(Log(), "");
  EXPECT_FALSE(Sel().chipsetFound);
  EXPECT_FALSE(Sel().flashFound);
  EXPECT_EQ(Sel().selectedChipset, At(0));
  // IdentifyBridges fell back to the first "other bridge": the PM function at 0:7.3.
  EXPECT_EQ(rig.System().services.southBridge.configAddress, 0x80003B00u);
}

TEST_F(DetectionTest, EmptyKindsEndDetectionEarly) {
  Load({Part('A', 1)});  // no chipset module at all
  Detect();
  EXPECT_EQ(Log(), "");
  EXPECT_FALSE(Sel().chipsetFound);
  Load({kIntelChipset});  // no flash-part module: no bracket either
  Detect();
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(Sel().chipsetFound);
  EXPECT_FALSE(Sel().flashFound);
}

TEST_F(DetectionTest, BiosHooksFrameTheChipsetModule) {
  InstallBiosHooks(rig);
  inputs.bff = BffHooks{true, 0x100, 0x200};
  Load({kIntelChipset, Part('A', 1)});
  Detect();
  EXPECT_EQ(Log(), "E0A1D");
  inputs.bff.present = false;
  Detect();
  EXPECT_EQ(Log(), "0A1");
}

TEST(ClassScan, FindsTheFirstFunctionOfAClassAndLeavesOutputsWhenNone) {
  BoardRig rig("via-686");
  ClassScan scan{
      .busLimit = 255, .classCode = 0x068000, .configAddress = 1, .vendorId = 2, .deviceId = 3};
  ASSERT_TRUE(ScanPciClass(rig.Machine(), scan));
  EXPECT_EQ(scan.configAddress, 0x80003C00u);  // 0:7.4, found although function 0 is not last
  EXPECT_EQ(scan.vendorId, 0x1106);
  EXPECT_EQ(scan.deviceId, 0x3057);
  ClassScan none{
      .busLimit = 255, .classCode = 0x0C0300, .configAddress = 1, .vendorId = 2, .deviceId = 3};
  EXPECT_FALSE(ScanPciClass(rig.Machine(), none));
  EXPECT_EQ(none.configAddress, 1u);
  EXPECT_EQ(none.vendorId, 2);
  EXPECT_EQ(none.deviceId, 3);
}

}  // namespace
}  // namespace vortline::modules
