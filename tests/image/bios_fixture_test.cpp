// The fixture builder: images and running segments that fit together through the real checks,
// and hooks that run as x86 code.
#include "tools/fixtures/bios_fixture.h"

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstring>
#include <vector>

#include "image/bios_file_check.h"
#include "image/image_layout.h"
#include "image/lzh_decoder.h"
#include "image/running_bios.h"

namespace vortline::image::synthetic {
namespace {

using namespace vortline::image;

BuiltImage Build(const BiosImageOptions& options) {
  std::string error;
  auto built = BuildBiosImage(options, &error);
  EXPECT_TRUE(built) << error;
  return built ? std::move(*built) : BuiltImage{};
}

TEST(BiosFixture, FamiliesClassify) {
  const std::pair<BiosFamily, BiosImageFamily> cases[] = {
      {BiosFamily::Quendal, BiosImageFamily::Quendal},
      {BiosFamily::Award, BiosImageFamily::Award},
      {BiosFamily::Phoenix, BiosImageFamily::Phoenix},
      {BiosFamily::Unknown, BiosImageFamily::Unknown}};
  for (const auto& [family, expected] : cases) {
    BiosImageOptions options;
    options.family = family;
    EXPECT_EQ(ClassifyBiosImage(Build(options).bytes), expected);
    EXPECT_EQ(ClassifyBiosImage(BuildRunningSegment(SegmentOptionsFor(options)).bytes), expected);
  }
}

TEST(BiosFixture, TagCheckThroughTheCompressedTypeTwoModule) {
  const BiosImageOptions options;
  const auto image = Build(options);
  std::vector<uint8_t> low(0x10000);
  ASSERT_NE(ExtractImageModule(image.bytes, 2, low), 0);
  RunningSegmentOptions running = SegmentOptionsFor(options);
  EXPECT_TRUE(CheckBiosTag(BuildRunningSegment(running).bytes, low));
  running.tag = TagFromText("OTHER-BOARD-TAG");
  EXPECT_FALSE(CheckBiosTag(BuildRunningSegment(running).bytes, low));
  running.tag.reset();
  EXPECT_FALSE(CheckBiosTag(BuildRunningSegment(running).bytes, low));
}

TEST(BiosFixture, BoardIdentityFitsItsSegment) {
  for (const uint32_t size : {0x20000u, 0x40000u, 0x80000u, 0x100000u}) {
    BiosImageOptions options;
    options.family = BiosFamily::Award;
    options.sizeBytes = size;
    const auto image = Build(options);
    RunningSegmentOptions running = SegmentOptionsFor(options);
    EXPECT_EQ(CheckBoardId(BuildRunningSegment(running).bytes, image.bytes), size >= 0x40000)
        << size;
    running.boardId = BoardIdFromText("OTHERBRD");
    EXPECT_FALSE(CheckBoardId(BuildRunningSegment(running).bytes, image.bytes));
  }
}

TEST(BiosFixture, DmiDescriptorLeadsToAChecksummedArea) {
  for (const uint32_t size : {0x40000u, 0x60000u, 0x80000u}) {
    SCOPED_TRACE(size);
    BiosImageOptions options;
    options.sizeBytes = size;
    const auto image = Build(options);
    const auto descriptor =
        FindDmiDescriptor(BuildRunningSegment(SegmentOptionsFor(options)).bytes);
    ASSERT_TRUE(descriptor);
    const uint32_t offset = descriptor->areaAddress + size;  // address - (4 GB - size)
    EXPECT_EQ(offset, image.dmiAreaOffset);
    if (size == 0x60000) {
      EXPECT_EQ(offset, 0x4C000u);
    }
    const size_t length = (image.bytes[offset + 6] | image.bytes[offset + 7] << 8) * 16;
    EXPECT_EQ(length, descriptor->lengthBytes);
    EXPECT_EQ(WordSum16(std::span(image.bytes).subspan(offset, length)), 0);

    options.dmiChecksumValid = false;
    const auto damaged = Build(options);
    EXPECT_NE(WordSum16(std::span(damaged.bytes).subspan(offset, length)), 0);
  }
}

TEST(BiosFixture, QuendalIdCompareBytesAndNoRecordInOtherFamilies) {
  BiosImageOptions options;
  options.idCompareBytes = {'X', 'Y', 'Z', 'W'};
  const auto id = FindQuendalId(Build(options).bytes);
  ASSERT_TRUE(id);
  EXPECT_EQ(std::memcmp(id->record.CompareBytes().data(), "XYZW", 4), 0);
  options.family = BiosFamily::Phoenix;
  EXPECT_FALSE(FindQuendalId(Build(options).bytes));
}

// Runs a hook of the segment as a flat 32-bit near call and records its port writes.
struct HookRun {
  uint32_t enableCount = 0;
  uint32_t disableCount = 0;
  std::vector<std::pair<uint32_t, uint32_t>> outs;  // port, value
};

void OnOut(uc_engine*, uint32_t port, int, uint32_t value, void* data) {
  static_cast<HookRun*>(data)->outs.emplace_back(port, value);
}

HookRun RunHook(const std::vector<uint8_t>& segment, uint32_t offset, int times) {
  HookRun run;
  uc_engine* uc = nullptr;
  EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_32, &uc), UC_ERR_OK);
  EXPECT_EQ(uc_mem_map(uc, 0, 0x100000, UC_PROT_ALL), UC_ERR_OK);
  uc_mem_write(uc, 0xF0000, segment.data(), segment.size());
  uc_hook out;
  uc_hook_add(uc, &out, UC_HOOK_INSN, reinterpret_cast<void*>(&OnOut), &run, 1, 0, UC_X86_INS_OUT);
  const uint32_t returnAddress = 0x7000;
  for (int k = 0; k < times; ++k) {
    uint32_t esp = 0x8000 - 4;
    uc_mem_write(uc, esp, &returnAddress, 4);
    uc_reg_write(uc, UC_X86_REG_ESP, &esp);
    EXPECT_EQ(uc_emu_start(uc, 0xF0000 + offset, returnAddress, 0, 1000), UC_ERR_OK);
    uint32_t eip = 0;
    uc_reg_read(uc, UC_X86_REG_EIP, &eip);
    EXPECT_EQ(eip, returnAddress);
  }
  uc_mem_read(uc, kDefaultHookCounterAddress, &run.enableCount, 4);
  uc_mem_read(uc, kDefaultHookCounterAddress + 4, &run.disableCount, 4);
  uc_close(uc);
  return run;
}

TEST(BiosFixture, BffHooksAreRealRoutines) {
  for (const BffLayout layout : {BffLayout::OffsetsAt8, BffLayout::OffsetsAt4}) {
    RunningSegmentOptions options;
    options.bff = layout;
    const auto segment = BuildRunningSegment(options).bytes;
    const RunningBiosProbe probe = ProbeRunningBios(segment);
    ASSERT_TRUE(probe.bffPresent);
    const HookRun enable = RunHook(segment, probe.bff.EnableHookOffset(), 2);
    EXPECT_EQ(enable.enableCount, 2u);
    EXPECT_EQ(enable.disableCount, 0u);
    ASSERT_EQ(enable.outs.size(), 2u);
    EXPECT_EQ(enable.outs[0], (std::pair<uint32_t, uint32_t>{0x80, 0xB1}));
    const HookRun disable = RunHook(segment, probe.bff.DisableHookOffset(), 1);
    EXPECT_EQ(disable.disableCount, 1u);
    EXPECT_EQ(disable.enableCount, 0u);
    ASSERT_EQ(disable.outs.size(), 1u);
    EXPECT_EQ(disable.outs[0].second, 0xB0u);
  }
}

}  // namespace
}  // namespace vortline::image::synthetic
