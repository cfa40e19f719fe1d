// Running-BIOS probes: "$BFF" record in both layouts and absent, the start-up probe, and the DMI
// pointer walk.
#include "image/running_bios.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/fixtures/bios_fixture.h"

namespace vortline::image {
namespace {

using fixtures::BffLayout;
using fixtures::BuildRunningSegment;
using fixtures::RunningSegmentOptions;

TEST(BffRecord, BothLayoutsGiveTheHookOffsets) {
  for (const BffLayout layout : {BffLayout::OffsetsAt8, BffLayout::OffsetsAt4}) {
    RunningSegmentOptions options;
    options.bff = layout;
    const auto segment = BuildRunningSegment(options);
    BffRecord record;
    ASSERT_TRUE(FindBffRecord(segment.bytes, record));
    EXPECT_EQ(record.EnableHookOffset(), segment.enableHookOffset);
    EXPECT_EQ(record.DisableHookOffset(), segment.disableHookOffset);
    EXPECT_EQ(std::memcmp(record.bytes.data(), "$BFF", 4), 0);
    if (layout == BffLayout::OffsetsAt4) {
      EXPECT_EQ(record.bytes[4] | record.bytes[5] << 8, 0);  // the word at 4 is cleared
    }
  }
}

TEST(BffRecord, AbsentKeepsTheBuiltInRecord) {
  RunningSegmentOptions options;
  options.bff = BffLayout::None;
  const auto segment = BuildRunningSegment(options);
  BffRecord record;
  EXPECT_FALSE(FindBffRecord(segment.bytes, record));
  EXPECT_EQ(record.bytes, BffRecord{}.bytes);
  EXPECT_EQ(record.EnableHookOffset(), 0u);
  const RunningBiosProbe probe = ProbeRunningBios(segment.bytes);
  EXPECT_FALSE(probe.bffPresent);
  EXPECT_TRUE(probe.biosIsQuendal);
}

TEST(BffRecord, SearchBoundAndRecordCutByTheSegmentEnd) {
  std::vector<uint8_t> segment(0x10000, 0xFF);
  std::memcpy(&segment[0xFFFC], "$BFF", 4);
  BffRecord record;
  EXPECT_FALSE(FindBffRecord(segment, record));
  std::memset(&segment[0xFFFC], 0xFF, 4);
  std::memcpy(&segment[0xFFF8], "$BFF", 4);
  segment[0xFFFE] = 0x00;  // word at 6 is 0xFF00: offsets at 4 and at 8, the second past the end
  ASSERT_TRUE(FindBffRecord(segment, record));
  EXPECT_EQ(record.EnableHookOffset(), 0xFF00FFFFu);
  EXPECT_EQ(record.DisableHookOffset(), 0u);
}

TEST(BffRecord, FirstRecordWins) {
  RunningSegmentOptions options;
  options.bff = BffLayout::OffsetsAt8;
  auto segment = BuildRunningSegment(options).bytes;
  const uint8_t earlier[20] = {'$', 'B', 'F', 'F', 0, 0, 0xFF, 0xFF, 0x11, 0, 0, 0, 0x22, 0, 0, 0};
  std::memcpy(&segment[0x300], earlier, sizeof earlier);
  BffRecord record;
  ASSERT_TRUE(FindBffRecord(segment, record));
  EXPECT_EQ(record.EnableHookOffset(), 0x11u);
  EXPECT_EQ(record.DisableHookOffset(), 0x22u);
}

TEST(RunningBiosProbe, FamilyOfTheSegment) {
  using fixtures::BiosFamily;
  const std::pair<BiosFamily, bool> cases[] = {{BiosFamily::Quendal, true},
                                               {BiosFamily::Award, false},
                                               {BiosFamily::Phoenix, false},
                                               {BiosFamily::Unknown, false}};
  for (const auto& [family, quendal] : cases) {
    RunningSegmentOptions options;
    options.family = family;
    EXPECT_EQ(ProbeRunningBios(BuildRunningSegment(options).bytes).biosIsQuendal, quendal);
  }
}

TEST(DmiDescriptor, FollowsThePointer) {
  RunningSegmentOptions options;
  options.dmiAreaAddress = 0xFFFFA000;
  options.dmiLengthBytes = 0x200;
  const auto segment = BuildRunningSegment(options);
  const auto descriptor = FindDmiDescriptor(segment.bytes);
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->areaAddress, 0xFFFFA000u);
  EXPECT_EQ(descriptor->lengthBytes, 0x200u);

  // The same through the whole low megabyte.
  std::vector<uint8_t> low(0x100000, 0);
  std::copy(segment.bytes.begin(), segment.bytes.end(), low.begin() + 0xF0000);
  EXPECT_TRUE(FindDmiDescriptor(low, 0));
}

TEST(DmiDescriptor, InvalidOrUnreachable) {
  RunningSegmentOptions options;
  options.dmiAreaAddress = 0xFFEFF000;  // below 0xFFF00000
  EXPECT_FALSE(FindDmiDescriptor(BuildRunningSegment(options).bytes));

  options = {};
  options.withDmiPointer = false;  // pointer bytes 0xFFFF:0xFFFF lead past the segment
  EXPECT_FALSE(FindDmiDescriptor(BuildRunningSegment(options).bytes));

  auto segment = BuildRunningSegment({}).bytes;
  segment[0xF772] = 0x00;  // segment 0xE000: the header lies below the segment
  segment[0xF773] = 0xE0;
  EXPECT_FALSE(FindDmiDescriptor(segment));
  EXPECT_FALSE(FindDmiDescriptor(std::span(segment).first(0xF000)));  // pointer not inside
}

TEST(DmiArea, WordSum) {
  const uint8_t area[] = {0x01, 0x02, 0xFF, 0xFD, 0x07};
  EXPECT_EQ(WordSum16(area), static_cast<uint16_t>(0x0201 + 0xFDFF + 0x0007));
}

}  // namespace
}  // namespace vortline::image
