// The shared unlock-cycle decoder, fed the datasheets' command sequences and their near misses.
#include "platform/sim/flash/unlock_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vortline::sim {
namespace {

// One write cycle as the decoder is fed it; the offset may carry address bits above the mask.
struct Cycle {
  uint32_t offset;
  uint8_t value;
};

struct Case {
  std::string name;
  // Address bits that take part in the comparison. With 0x7FF, 0x5555 counts as 0x555 and 0x2AAA
  // as 0x2AA; with 0x7FFF, 0x35555 counts as 0x5555 but 0x555 does not match.
  uint32_t mask;
  std::vector<Cycle> cycles;
  UnlockDecoder::Step last;  // the result of the last cycle
  uint8_t command;           // the command taken, when the last step is Command
  // True when the command came after 80 and a second unlock pair; compared only when the last step
  // is Command.
  bool afterSetup;
};

// A byte-program part's list: 90/A0 after AA-55, 10 at 5555 and 30 anywhere after the setup.
UnlockConfig ByteProgramConfig(uint32_t mask) {
  // The flag beside each command says whether it is taken at any address: 30 is accepted at
  // 0x30000, while 10 at 0x1000 breaks the sequence. The prefix 80 stands in neither list; the
  // decoder takes it because there are setup commands.
  UnlockConfig config;
  config.mask = mask;
  config.commands = {{0x90, false}, {0xA0, false}};
  config.setupCommands = {{0x10, false}, {0x30, true}};
  return config;
}

TEST(UnlockDecoder, TakesTheDatasheetSequencesAndRefusesTheirNearMisses) {
  using Step = UnlockDecoder::Step;
  // The two command lists must stay apart: 10 without the setup and 90 after it are both refused,
  // though each is valid in the other place.
  const std::vector<Case> cases = {
      {"autoselect",
       0x7FFF,
       {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x90}},
       Step::Command,
       0x90,
       false},
      {"program",
       0x7FFF,
       {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}},
       Step::Command,
       0xA0,
       false},
      {"chip erase",
       0x7FFF,
       {{0x5555, 0xAA},
        {0x2AAA, 0x55},
        {0x5555, 0x80},
        {0x5555, 0xAA},
        {0x2AAA, 0x55},
        {0x5555, 0x10}},
       Step::Command,
       0x10,
       true},
      {"sector erase at the sector",
       0x7FFF,
       {{0x5555, 0xAA},
        {0x2AAA, 0x55},
        {0x5555, 0x80},
        {0x5555, 0xAA},
        {0x2AAA, 0x55},
        {0x30000, 0x30}},
       Step::Command,
       0x30,
       true},
      {"upper address bits are not decoded",
       0x7FFF,
       {{0x35555, 0xAA}, {0x12AAA, 0x55}, {0x25555, 0x90}},
       Step::Command,
       0x90,
       false},
      {"A10-A0 part takes 555/2AA",
       0x7FF,
       {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x90}},
       Step::Command,
       0x90,
       false},
      {"A10-A0 part sees 5555/2AAA as 555/2AA",
       0x7FF,
       {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}},
       Step::Command,
       0xA0,
       false},
      {"A14-A0 part refuses 555", 0x7FFF, {{0x555, 0xAA}}, Step::Broken, 0, false},
      {"unlock pending", 0x7FFF, {{0x5555, 0xAA}, {0x2AAA, 0x55}}, Step::Unlocking, 0, false},
      {"second cycle at the first address",
       0x7FFF,
       {{0x5555, 0xAA}, {0x5555, 0x55}},
       Step::Broken,
       0,
       false},
      {"wrong second byte", 0x7FFF, {{0x5555, 0xAA}, {0x2AAA, 0xAA}}, Step::Broken, 0, false},
      {"command at the wrong address",
       0x7FFF,
       {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x2AAA, 0x90}},
       Step::Broken,
       0,
       false},
      {"command not in the list",
       0x7FFF,
       {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x60}},
       Step::Broken,
       0,
       false},
      {"setup command without the setup",
       0x7FFF,
       {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}},
       Step::Broken,
       0,
       false},
      {"first-list command after the setup",
       0x7FFF,
       {{0x5555, 0xAA},
        {0x2AAA, 0x55},
        {0x5555, 0x80},
        {0x5555, 0xAA},
        {0x2AAA, 0x55},
        {0x5555, 0x90}},
       Step::Broken,
       0,
       false},
      {"chip erase away from 5555",
       0x7FFF,
       {{0x5555, 0xAA},
        {0x2AAA, 0x55},
        {0x5555, 0x80},
        {0x5555, 0xAA},
        {0x2AAA, 0x55},
        {0x1000, 0x10}},
       Step::Broken,
       0,
       false},
      {"a broken sequence starts again",
       0x7FFF,
       {{0x5555, 0xAA}, {0x1234, 0x00}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x90}},
       Step::Command,
       0x90,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh decoder for each case keeps a half-finished sequence from leaking into the next one.
    UnlockDecoder decoder(ByteProgramConfig(c.mask));
    UnlockDecoder::Result result;
    // Only the last cycle's result survives the loop. The restart case depends on this: its stray
    // write to 0x1234 breaks the sequence midway, yet the case is judged by the 90 that ends it.
    for (const Cycle& cycle : c.cycles) result = decoder.Feed(cycle.offset, cycle.value);
    EXPECT_EQ(result.step, c.last);
    if (c.last == Step::Command) {
      EXPECT_EQ(result.command, c.command);
      EXPECT_EQ(result.afterSetup, c.afterSetup);
    }
    // A taken command and a broken sequence both leave the decoder ready for a new first cycle,
    // with no Reset() from the caller; only a pending unlock keeps it from being idle.
    EXPECT_EQ(decoder.Idle(), c.last != Step::Unlocking);
  }
}

TEST(UnlockDecoder, TellsTheSetupPartFromTheFirstAndResets) {
  UnlockDecoder decoder(ByteProgramConfig(0x7FFF));
  decoder.Feed(0x5555, 0xAA);
  decoder.Feed(0x2AAA, 0x55);
  // An unlock pair alone is not yet the setup part; the 80 that follows makes the difference.
  EXPECT_FALSE(decoder.InSetup());
  decoder.Feed(0x5555, 0x80);
  EXPECT_TRUE(decoder.InSetup());
  // Reset here comes after the 80, so it has to drop the remembered setup as well as the position
  // in the sequence.
  decoder.Reset();
  EXPECT_TRUE(decoder.Idle());
  EXPECT_FALSE(decoder.InSetup());
  // Without setup commands the prefix is not a command at all.
  UnlockConfig noSetup = ByteProgramConfig(0x7FFF);
  // With this list empty no command could follow 80, so the decoder refuses it on its own cycle
  // instead of waiting for a second unlock pair.
  noSetup.setupCommands.clear();
  UnlockDecoder plain(noSetup);
  plain.Feed(0x5555, 0xAA);
  plain.Feed(0x2AAA, 0x55);
  EXPECT_EQ(plain.Feed(0x5555, 0x80).step, UnlockDecoder::Step::Broken);
}

}  // namespace
}  // namespace vortline::sim
