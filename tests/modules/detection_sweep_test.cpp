// Detection asks every flash-part module in chain order until one answers, so the identify
// routines reach parts of other makers and command sets. None of them may change a byte of any
// part: a part holding a pattern keeps every byte through start-up detection on every board,
// with and without the 384 KB image flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "modules/detection.h"
#include "platform/sim/boards/board.h"
#include "platform/sim/flash/catalogue.h"
#include "tests/sim_boards/board_rig.h"

namespace vortline::modules {
namespace {

using testing::BoardRig;

// Pseudo-random bytes, or their complement.
std::vector<uint8_t> Pattern(uint32_t sizeBytes, bool inverted) {
  std::vector<uint8_t> bytes(sizeBytes);
  uint32_t x = 0x9E3779B9u;
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(inverted ? ~x : x);
  }
  return bytes;
}

// The first offset where the part differs from `expected`, as text; empty when none does.
std::string FirstDifference(const std::vector<uint8_t>& part,
                            const std::vector<uint8_t>& expected) {
  if (part.size() != expected.size()) return "size " + std::to_string(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] == expected[i]) continue;
    char text[96];
    std::snprintf(text, sizeof text, "offset 0x%zX: 0x%02X, was 0x%02X", i, part[i], expected[i]);
    return text;
  }
  return {};
}

// Start-up detection on `board` with the part `row`, twice on one machine (with the 384 KB image
// flag, then without); the part must keep every byte. A program only clears bits and an erase
// only sets them, so of a pattern and its complement at least one shows any change of any byte.
void ExpectDetectionKeepsThePart(const std::string& board, const sim::FlashPartRow& row,
                                 const std::vector<std::string>& faults = {}) {
  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(std::string(row.name) + (inverted ? ", inverted pattern" : ""));
    const std::vector<uint8_t> pattern = Pattern(row.sizeBytes, inverted);
    BoardRig rig(board, std::string(row.name), pattern, faults);
    for (const bool image384K : {true, false}) {
      DetectionInputs inputs;
      inputs.image384K = image384K;
      inputs.flashSwitches = 0x333;
      rig.Detect(inputs);
      EXPECT_EQ(FirstDifference(rig.Machine().Part(0)->Contents(), pattern), "")
          << (image384K ? "with" : "without") << " the 384 KB image flag";
    }
  }
}

class DetectionSweep : public ::testing::TestWithParam<std::string> {};

TEST_P(DetectionSweep, EveryCataloguePartKeepsEveryByte) {
  for (const sim::FlashPartRow& row : sim::FlashCatalogue()) {
    ExpectDetectionKeepsThePart(GetParam(), row);
  }
}

// A part that answers a device ID no module knows is asked by every module in the chain, with
// every module's identify prelude; it too keeps every byte. What reaches the part does not
// depend on the board, so one board serves.
TEST(DetectionSweepUnknownParts, EveryModuleLeavesEveryFamilyAsItWas) {
  for (const sim::FlashPartRow& row : sim::FlashCatalogue()) {
    ExpectDetectionKeepsThePart("intel-piix3", row, {"device-id:0xE7"});
  }
}

std::vector<std::string> Boards() {
  std::vector<std::string> names;
  for (const sim::BoardInfo& b : sim::BoardCatalogue()) names.push_back(b.name);
  return names;
}

// Test names allow letters, digits and underscores only.
std::string TestName(const ::testing::TestParamInfo<std::string>& board) {
  std::string name = board.param;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Boards, DetectionSweep, ::testing::ValuesIn(Boards()), TestName);

}  // namespace
}  // namespace vortline::modules
