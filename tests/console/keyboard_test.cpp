// Key names and scripts, the terminal escape-sequence decoder, pipe input, raw terminal mode
// and its restoration, and the end of input.
#include "platform/console/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/ending_signals.h"

namespace vortline::platform {
namespace {

struct NameCase {
  const char* name;
  KeyCode key;
};

TEST(KeyNames, NamesCharactersAndHexCodes) {
  for (const NameCase& c :
       {// the keys the interface uses
        NameCase{"Enter", 0x1C0D}, NameCase{"Esc", 0x011B}, NameCase{"Up", 0x4800},
        NameCase{"Down", 0x5000}, NameCase{"Left", 0x4B00}, NameCase{"Right", 0x4D00},
        NameCase{"Home", 0x4700}, NameCase{"End", 0x4F00}, NameCase{"PgUp", 0x4900},
        NameCase{"PgDn", 0x5100}, NameCase{"Ins", 0x5200}, NameCase{"Del", 0x5300},
        NameCase{"F2", 0x3C00}, NameCase{"F3", 0x3D00}, NameCase{"Space", 0x3920},
        NameCase{"Tab", 0x0F09}, NameCase{"Backspace", 0x0E08},
        // the menu-leave keys
        NameCase{"Alt-E", 0x1200}, NameCase{"Alt-P", 0x1900}, NameCase{"Alt-A", 0x1E00},
        NameCase{"Alt-S", 0x1F00}, NameCase{"Alt-D", 0x2000}, NameCase{"Alt-F", 0x2100},
        NameCase{"Alt-G", 0x2200}, NameCase{"Alt-X", 0x2D00}, NameCase{"Alt-C", 0x2E00},
        NameCase{"Alt-M", 0x3200},
        // spelling, other keys, characters, codes
        NameCase{"enter", 0x1C0D}, NameCase{"ESCAPE", 0x011B}, NameCase{"alt-x", 0x2D00},
        NameCase{"F1", 0x3B00}, NameCase{"F10", 0x4400}, NameCase{"F12", 0x8600},
        NameCase{"Alt-1", 0x7800}, NameCase{"Alt-0", 0x8100}, NameCase{"Ctrl-C", 0x2E03},
        NameCase{"a", 0x1E61}, NameCase{"A", 0x1E41}, NameCase{"1", 0x0231}, NameCase{"!", 0x0221},
        NameCase{"/", 0x352F}, NameCase{"?", 0x353F}, NameCase{".", 0x342E}, NameCase{"\\", 0x2B5C},
        NameCase{"~", 0x297E}, NameCase{"\u00E9", 0x0082}, NameCase{"0x1C0D", 0x1C0D},
        NameCase{"0X2d00", 0x2D00}, NameCase{"0x1", 0x0001}}) {
    EXPECT_EQ(KeyForName(c.name), c.key) << c.name;
  }
}

TEST(KeyNames, WordsThatAreNoKey) {
  for (const char* word :
       {"", "Foo", "F0", "F13", "0x", "0x12345", "0xZZ", "Alt-?", "Ctrl-1", "\u20AC", "ab"}) {
    EXPECT_FALSE(KeyForName(word).has_value()) << word;
  }
}

TEST(KeyScript, SplitsOnAnyWhitespace) {
  std::vector<KeyCode> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("  Enter\ta\n\nAlt-X 0x011B  ", keys, error));
  EXPECT_EQ(keys, (std::vector<KeyCode>{0x1C0D, 0x1E61, 0x2D00, 0x011B}));
  ASSERT_TRUE(ParseKeyScript("", keys, error));
  EXPECT_TRUE(keys.empty());
}

TEST(KeyScript, NamesTheFirstBadWord) {
  std::vector<KeyCode> keys;
  std::string error;
  EXPECT_FALSE(ParseKeyScript("Enter Up Entr Esc", keys, error));
  EXPECT_NE(error.find("word 3 \"Entr\""), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

std::vector<KeyCode> Decode(const std::string& bytes, bool flush = false) {
  TerminalKeyDecoder decoder;
  std::vector<KeyCode> keys;
  for (char c : bytes) decoder.Feed(static_cast<uint8_t>(c), keys);
  if (flush) decoder.Flush(keys);
  return keys;
}

struct SequenceCase {
  const char* bytes;
  std::vector<KeyCode> keys;
};

TEST(TerminalDecoder, MapsSequencesToPcKeys) {
  for (const SequenceCase& c : std::vector<SequenceCase>{
           {"\x1b[A", {0x4800}},
           {"\x1b[B", {0x5000}},
           {"\x1b[C", {0x4D00}},
           {"\x1b[D", {0x4B00}},
           {"\x1bOA", {0x4800}},
           {"\x1b[1;5A", {0x4800}},
           {"\x1b[H", {0x4700}},
           {"\x1b[F", {0x4F00}},
           {"\x1b[1~", {0x4700}},
           {"\x1b[4~", {0x4F00}},
           {"\x1b[7~", {0x4700}},
           {"\x1b[8~", {0x4F00}},
           {"\x1bOH", {0x4700}},
           {"\x1b[2~", {0x5200}},
           {"\x1b[3~", {0x5300}},
           {"\x1b[5~", {0x4900}},
           {"\x1b[6~", {0x5100}},
           {"\x1bOP", {0x3B00}},
           {"\x1bOQ", {0x3C00}},
           {"\x1bOR", {0x3D00}},
           {"\x1b[12~", {0x3C00}},
           {"\x1b[13~", {0x3D00}},
           {"\x1b[15~", {0x3F00}},
           {"\x1b[21~", {0x4400}},
           {"\x1b[24~", {0x8600}},
           {"\x1b[[B", {0x3C00}},
           {"\x1b[3;2~", {0x5300}},
           {"\x1bx", {0x2D00}},
           {"\x1b"
            "f",
            {0x2100}},
           {"\r", {0x1C0D}},
           {"\n", {0x1C0D}},
           {"\x7f", {0x0E08}},
           {"\t", {0x0F09}},
           {" ", {0x3920}},
           {"\x03", {0x2E03}},
           {"q", {0x1071}},
           {"\xc3\xa9", {0x0082}},
           {"\xc3\xb8", {0x2D00}},  // 8th-bit Meta: Alt-x as U+00F8, which code page 437 lacks
           {"\xc3\x98", {0x2D00}},  // Alt-Shift-X
           {"\xc3\xb5", {0x1600}},  // Alt-u
           {"\xe2\x82\xac", {}},    // no code page 437 character: nothing
           {"\xc3"
            "A",
            {0x1E41}},           // a broken sequence starts afresh with the byte that broke it
           {"\xa9z", {0x2C7A}},  // a stray continuation byte is dropped
           {"\x1b[99~", {}},     // unknown sequence: nothing
           {"a\x1b[Ab", {0x1E61, 0x4800, 0x3062}},
           {"\x1b\x1b[A", {0x011B, 0x4800}}}) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(TerminalDecoder, LoneEscWaitsUntilFlushed) {
  TerminalKeyDecoder decoder;
  std::vector<KeyCode> keys;
  decoder.Feed(0x1B, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Flush(keys);
  EXPECT_EQ(keys, std::vector<KeyCode>{0x011B});
  EXPECT_FALSE(decoder.Pending());
  // An unfinished sequence that times out is dropped rather than read as keys.
  EXPECT_EQ(Decode("\x1b[1;", true), std::vector<KeyCode>{});
}

TEST(TerminalDecoder, OverlongSequenceIsDroppedUpToItsFinalByte) {
  EXPECT_EQ(Decode("\x1b[" + std::string(40, '1') + "~a"), std::vector<KeyCode>{0x1E61});
}

// Keys pressed in a window, by USB HID usage (SDL's scancodes) and modifiers.
TEST(WindowKeys, KeyPressesMapToPcKeys) {
  enum Mods { None = 0, Shift = 1, Ctrl = 2, Alt = 4, Caps = 8, Num = 16 };
  const struct {
    uint16_t usage;
    int mods;
    std::optional<KeyCode> key;
  } cases[] = {
      {0x04, None, 0x1E61},
      {0x04, Shift, 0x1E41},
      {0x04, Caps, 0x1E41},
      {0x04, Caps | Shift, 0x1E61},  // 'a' with Caps Lock and Shift
      {0x1B, Alt, 0x2D00},
      {0x1B, Alt | Shift, 0x2D00},  // Alt-X
      {0x08, Alt, 0x1200},
      {0x13, Alt, 0x1900},
      {0x10, Alt, 0x3200},  // Alt-E, Alt-P, Alt-M
      {0x1E, Alt, 0x7800},
      {0x27, Alt, 0x8100},  // Alt-1, Alt-0
      {0x06, Ctrl, 0x2E03},
      {0x1E, None, 0x0231},
      {0x1E, Shift, 0x0221},  // Ctrl-C, 1, !
      {0x28, None, 0x1C0D},
      {0x58, None, 0x1C0D},
      {0x29, None, 0x011B},  // Enter, keypad, Esc
      {0x2A, None, 0x0E08},
      {0x2B, None, 0x0F09},
      {0x2B, Shift, 0x0F00},
      {0x2C, None, 0x3920},
      {0x31, None, 0x2B5C},
      {0x31, Shift, 0x2B7C},
      {0x38, Shift, 0x353F},  // \ | ?
      {0x3B, None, 0x3C00},
      {0x3C, None, 0x3D00},
      {0x45, None, 0x8600},  // F2, F3, F12
      {0x52, None, 0x4800},
      {0x51, None, 0x5000},
      {0x50, None, 0x4B00},
      {0x4F, None, 0x4D00},
      {0x4A, None, 0x4700},
      {0x4D, None, 0x4F00},
      {0x4B, None, 0x4900},
      {0x4E, None, 0x5100},
      {0x49, None, 0x5200},
      {0x4C, None, 0x5300},
      {0x52, Shift, 0x4800},
      // The keypad as on a PC: NumLock off, the cursor block; on (or off with Shift), digits.
      {0x60, None, 0x4800},
      {0x5A, None, 0x5000},
      {0x5C, None, 0x4B00},
      {0x5E, None, 0x4D00},
      {0x5F, None, 0x4700},
      {0x59, None, 0x4F00},
      {0x61, None, 0x4900},
      {0x5B, None, 0x5100},
      {0x62, None, 0x5200},
      {0x63, None, 0x5300},
      {0x5D, None, std::nullopt},
      {0x60, Num, 0x4838},
      {0x62, Num, 0x5230},
      {0x63, Num, 0x532E},
      {0x60, Num | Shift, 0x4800},
      {0x60, Shift, 0x4838},
      {0x56, None, 0x4A2D},
      {0x57, Num, 0x4E2B},
      {0xE0, None, std::nullopt},  // Ctrl alone
      {0x32, None, std::nullopt},  // the non-US '#' key
      {0x28, Alt, std::nullopt},
      {0x1E, Ctrl, std::nullopt},
  };
  for (const auto& c : cases) {
    KeyPress press;
    press.usage = c.usage;
    press.shift = (c.mods & Shift) != 0;
    press.ctrl = (c.mods & Ctrl) != 0;
    press.alt = (c.mods & Alt) != 0;
    press.capsLock = (c.mods & Caps) != 0;
    press.numLock = (c.mods & Num) != 0;
    EXPECT_EQ(KeyForKeyPress(press), c.key)
        << std::hex << "usage 0x" << c.usage << " mods " << c.mods;
  }
}

// Keys from a pipe.
std::vector<KeyCode> ReadPipe(const std::string& bytes, std::string* endMessage = nullptr) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fds[1]);
  std::unique_ptr<KeySource> source = MakeStreamKeySource(fds[0]);
  std::vector<KeyCode> keys;
  for (KeyCode key = 0; source->Next(key);) keys.push_back(key);
  if (endMessage) *endMessage = source->EndMessage();
  close(fds[0]);
  return keys;
}

TEST(PipeInput, LineEndsAreEnterAndEscapeIsEsc) {
  EXPECT_EQ(ReadPipe("y\r\nn\rq\n\n\x1b[A"),
            (std::vector<KeyCode>{0x1579, 0x1C0D, 0x316E, 0x1C0D, 0x1071, 0x1C0D, 0x1C0D, 0x011B,
                                  0x1A5B, 0x1E41}));
}

TEST(PipeInput, EndOfInputEndsTheSource) {
  std::string message;
  EXPECT_TRUE(ReadPipe("", &message).empty());
  EXPECT_NE(message.find("end of input"), std::string::npos);
}

TEST(KeyboardEnd, AnExhaustedScriptEndsWithItsEndMessage) {
  Keyboard keyboard(MakeScriptKeySource({0x1C0D}));
  int waits = 0;
  keyboard.SetWaitHook([&waits] { ++waits; });
  EXPECT_EQ(keyboard.Read(), 0x1C0D);
  EXPECT_FALSE(keyboard.Ended());
  EXPECT_EQ(keyboard.Read(), std::nullopt) << "a read past the script returned a key";
  EXPECT_TRUE(keyboard.Ended());
  EXPECT_EQ(keyboard.EndMessage(), "the key script in VORTLINE_KEYS has no more keys (1 used)");
  // It stays ended, and a later read neither waits nor shows a frame.
  EXPECT_EQ(keyboard.Read(), std::nullopt);
  EXPECT_EQ(waits, 2);
}

TEST(KeyboardSettings, ScriptFromVortlineKeys) {
  std::string error;
  std::unique_ptr<Keyboard> keyboard = OpenKeyboard(RunSettings{.keys = "Down Enter"}, error);
  ASSERT_NE(keyboard, nullptr) << error;
  EXPECT_EQ(keyboard->Read(), 0x5000);
  EXPECT_EQ(keyboard->Read(), 0x1C0D);

  EXPECT_EQ(OpenKeyboard(RunSettings{.keys = "Down Entr"}, error), nullptr);
  EXPECT_NE(error.find("VORTLINE_KEYS"), std::string::npos);

  // Set but empty is a script without keys: the input ends at the first read, it never waits.
  keyboard = OpenKeyboard(RunSettings{.keys = ""}, error);
  ASSERT_NE(keyboard, nullptr) << error;
  EXPECT_EQ(keyboard->Read(), std::nullopt);
  EXPECT_TRUE(keyboard->Ended());
}

// A pseudo-terminal stands in for the user's terminal.
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool Canonical() const {
    termios now{};
    tcgetattr(slave_, &now);
    return (now.c_lflag & ICANON) != 0;
  }

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
};

TEST_F(PseudoTerminal, RawModeFromTheFirstReadUntilRestore) {
  Keyboard keyboard(MakeTerminalKeySource(slave_));
  EXPECT_TRUE(Canonical());  // nothing changes before a key is read
  Type("\x1b[Bx\r");
  EXPECT_EQ(keyboard.Read(), 0x5000);
  EXPECT_FALSE(Canonical());
  EXPECT_EQ(keyboard.Read(), 0x2D78);
  EXPECT_EQ(keyboard.Read(), 0x1C0D);
  keyboard.Restore();
  termios now{};
  tcgetattr(slave_, &now);
  EXPECT_EQ(now.c_lflag, original_.c_lflag);
  EXPECT_EQ(now.c_iflag, original_.c_iflag);
}

// Keys typed ahead on a terminal are dropped before a question; a script's and a pipe's keys
// are its answers and stay.
TEST_F(PseudoTerminal, KeysTypedAheadAreDroppedOnATerminalOnly) {
  Keyboard keyboard(MakeTerminalKeySource(slave_));
  Type("x\r\x1b[A");
  EXPECT_EQ(keyboard.Read(), 0x2D78);
  keyboard.DiscardTypedAhead();
  Type("y");
  EXPECT_EQ(keyboard.Read(), 0x1579);
  keyboard.Restore();

  Keyboard scripted(MakeScriptKeySource({keys::kEnter, keys::kEsc}));
  scripted.SetScripted(true);
  EXPECT_EQ(scripted.Read(), keys::kEnter);
  scripted.DiscardTypedAhead();
  EXPECT_EQ(scripted.Read(), keys::kEsc);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  close(fds[1]);
  Keyboard piped(MakeStreamKeySource(fds[0]));
  EXPECT_EQ(piped.Read(), 0x1E61);
  piped.DiscardTypedAhead();
  EXPECT_EQ(piped.Read(), 0x3062);
  close(fds[0]);
}

TEST_F(PseudoTerminal, LoneEscArrivesAfterTheWait) {
  Keyboard keyboard(MakeTerminalKeySource(slave_));
  Type("\x1b");
  EXPECT_EQ(keyboard.Read(), 0x011B);
  keyboard.Restore();
}

// An ending signal that lands just before a key wait blocks (recorded, no read to interrupt yet)
// still ends the wait: nothing will ever be typed on this pipe.
TEST(KeyWait, AnEndingSignalJustBeforeTheWaitEndsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(5);
        HoldEndingSignals();
        std::raise(SIGTERM);
        alarm(10);  // a wait that never wakes ends the child by SIGALRM, not the suite by timeout
        Keyboard keyboard(MakeStreamKeySource(fds[0]));
        if (!keyboard.Read()) {
          std::fprintf(stderr, "%s\n", keyboard.EndMessage().c_str());
          std::_Exit(3);
        }
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(3), "ended by SIGTERM");
}

TEST_F(PseudoTerminal, TerminalIsRestoredWhenTheProgramIsKilled) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this pseudo-terminal
  Type("a");
  EXPECT_EXIT(
      {
        Keyboard keyboard(MakeTerminalKeySource(slave_));
        keyboard.Read();
        std::raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(Canonical());
}

TEST_F(PseudoTerminal, TerminalIsRestoredWhenTheProgramExits) {
  GTEST_FLAG_SET(death_test_style, "fast");
  Type("a");
  EXPECT_EXIT(
      {
        static Keyboard* keyboard = new Keyboard(MakeTerminalKeySource(slave_));  // never destroyed
        keyboard->Read();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(Canonical());
}

}  // namespace
}  // namespace vortline::platform
