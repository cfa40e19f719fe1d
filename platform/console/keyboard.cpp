// Key sources (script, pipe, raw terminal) and the mapping of names, characters and terminal
// escape sequences to PC KeyCodes.
#include "platform/console/keyboard.h"

#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/cp437.h"
#include "platform/console/ending_signals.h"
#include "platform/console/terminal_restore.h"

namespace vortline::platform {
namespace {

KeyCode MakeKey(uint8_t scanCode, uint8_t character) {
  return static_cast<KeyCode>((scanCode << 8) | character);
}

// The US layout: a run of keys with consecutive scan codes, unshifted and shifted characters.
struct KeyRow {
  uint8_t firstScanCode;
  const char* plain;
  const char* shifted;
};
constexpr std::array<KeyRow, 5> kKeyRows = {{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
}};

std::optional<uint8_t> ScanCodeOf(uint8_t character) {
  if (character == 0) return std::nullopt;
  for (const KeyRow& row : kKeyRows) {
    for (const char* set : {row.plain, row.shifted}) {
      const char* found = std::strchr(set, character);
      if (found != nullptr) {
        return static_cast<uint8_t>(row.firstScanCode + (found - set));
      }
    }
  }
  return std::nullopt;
}

// Control characters without a letter of their own (Ctrl-\, Ctrl-], Ctrl-^, Ctrl-_).
constexpr std::array<uint8_t, 4> kControlSymbolScanCodes = {0x2B, 0x1B, 0x07, 0x0C};

constexpr uint8_t kEscapeByte = 0x1B;

struct NamedKey {
  const char* name;
  KeyCode key;
};
constexpr std::array<NamedKey, 23> kNamedKeys = {{
    {"Enter", keys::kEnter}, {"Return", keys::kEnter},  {"Esc", keys::kEsc},
    {"Escape", keys::kEsc},  {"Up", keys::kUp},         {"Down", keys::kDown},
    {"Left", keys::kLeft},   {"Right", keys::kRight},   {"Home", keys::kHome},
    {"End", keys::kEnd},     {"PgUp", keys::kPgUp},     {"PageUp", keys::kPgUp},
    {"PgDn", keys::kPgDn},   {"PageDown", keys::kPgDn}, {"Ins", keys::kIns},
    {"Insert", keys::kIns},  {"Del", keys::kDel},       {"Delete", keys::kDel},
    {"Space", keys::kSpace}, {"Tab", keys::kTab},       {"Backspace", keys::kBackspace},
    {"ShiftTab", 0x0F00},    {"Shift-Tab", 0x0F00},
}};

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<KeyCode> FunctionKey(unsigned number) {
  if (number >= 1 && number <= 10) return MakeKey(static_cast<uint8_t>(0x3B + number - 1), 0);
  if (number == 11) return KeyCode{0x8500};
  if (number == 12) return KeyCode{0x8600};
  return std::nullopt;
}

// Alt with a letter or digit: the key's scan code and no character (Alt-1 to Alt-0 have codes
// of their own, 0x78 to 0x81).
std::optional<KeyCode> AltKey(uint8_t character) {
  if (character >= 'A' && character <= 'Z') character = static_cast<uint8_t>(character + 32);
  if (character >= 'a' && character <= 'z') return MakeKey(*ScanCodeOf(character), 0);
  if (character >= '1' && character <= '9') {
    return MakeKey(static_cast<uint8_t>(0x78 + character - '1'), 0);
  }
  if (character == '0') return KeyCode{0x8100};
  return std::nullopt;
}

}  // namespace

std::optional<KeyCode> KeyForCharacter(uint8_t character) {
  switch (character) {
    case 0x0D:
    case 0x0A:
      return keys::kEnter;
    case 0x08:
    case 0x7F:
      return keys::kBackspace;
    case 0x09:
      return keys::kTab;
    case kEscapeByte:
      return keys::kEsc;
    case 0x00:
      return std::nullopt;
    default:
      break;
  }
  if (character < 0x1B) {  // Ctrl-A to Ctrl-Z
    return MakeKey(*ScanCodeOf(static_cast<uint8_t>('a' + character - 1)), character);
  }
  if (character < 0x20) return MakeKey(kControlSymbolScanCodes[character - 0x1C], character);
  if (character >= 0x80) return MakeKey(0, character);
  return MakeKey(*ScanCodeOf(character), character);
}

std::optional<KeyCode> KeyForName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const NamedKey& named : kNamedKeys) {
    if (EqualNoCase(name, named.name)) return named.key;
  }
  if (name.size() >= 3 && name.size() <= 6 && (name[0] == '0') &&
      (name[1] == 'x' || name[1] == 'X')) {
    unsigned value = 0;
    for (char c : name.substr(2)) {
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
      value = value * 16 + digit;
    }
    return static_cast<KeyCode>(value);
  }
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3 && name.size() >= 2) {
    unsigned number = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return FunctionKey(number);
  }
  if (name.size() == 5 && name[3] == '-') {
    const auto character = static_cast<uint8_t>(name[4]);
    if (EqualNoCase(name.substr(0, 3), "Alt")) return AltKey(character);
  }
  if (name.size() == 6 && name[4] == '-' && EqualNoCase(name.substr(0, 4), "Ctrl")) {
    auto letter = static_cast<uint8_t>(name[5]);
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<uint8_t>(letter + 32);
    if (letter >= 'a' && letter <= 'z')
      return KeyForCharacter(static_cast<uint8_t>(letter - 'a' + 1));
    return std::nullopt;
  }
  const std::optional<char32_t> codePoint = SingleCodePoint(name);
  if (!codePoint) return std::nullopt;
  const std::optional<uint8_t> byte = Cp437FromUnicode(*codePoint);
  if (!byte) return std::nullopt;
  return KeyForCharacter(*byte);
}

namespace {

// HID usages of the keys that type a character, in usage order from 0x1E ('1') to 0x38 ('/');
// 0x28-0x2C are Enter, Esc, Backspace, Tab and Space, and 0x32 is the non-US '#' key.
constexpr char kUsageCharacters[] = "1234567890\r\x1B\b\t -=[]\\#;'`,./";

struct UsageKey {
  uint16_t usage;
  KeyCode key;
};
constexpr std::array<UsageKey, 13> kUsageKeys = {{
    {0x49, keys::kIns},
    {0x4A, keys::kHome},
    {0x4B, keys::kPgUp},
    {0x4C, keys::kDel},
    {0x4D, keys::kEnd},
    {0x4E, keys::kPgDn},
    {0x4F, keys::kRight},
    {0x50, keys::kLeft},
    {0x51, keys::kDown},
    {0x52, keys::kUp},
    {0x58, keys::kEnter},
    {0x44, KeyCode{0x8500}},
    {0x45, KeyCode{0x8600}},  // F11, F12
}};

char ShiftedCharacter(char c) {
  for (const KeyRow& row : kKeyRows) {
    if (const char* found = std::strchr(row.plain, c)) return row.shifted[found - row.plain];
  }
  return c;
}

// The numeric keypad, 1 to 9, 0 and the point (usages 0x59-0x63), as the PC keyboard gives it:
// with NumLock off (or on with Shift held) the cursor block's keys, else the digit with the key's
// own scan code. Its 5 has no cursor key.
struct KeypadKey {
  KeyCode navigation;  // 0: none
  uint8_t scanCode;
  char character;
};
constexpr std::array<KeypadKey, 11> kKeypadKeys = {{
    {keys::kEnd, 0x4F, '1'},
    {keys::kDown, 0x50, '2'},
    {keys::kPgDn, 0x51, '3'},
    {keys::kLeft, 0x4B, '4'},
    {0, 0x4C, '5'},
    {keys::kRight, 0x4D, '6'},
    {keys::kHome, 0x47, '7'},
    {keys::kUp, 0x48, '8'},
    {keys::kPgUp, 0x49, '9'},
    {keys::kIns, 0x52, '0'},
    {keys::kDel, 0x53, '.'},
}};

}  // namespace

std::optional<KeyCode> KeyForKeyPress(const KeyPress& press) {
  const uint16_t usage = press.usage;
  if (usage >= 0x3A && usage <= 0x43) return FunctionKey(usage - 0x3A + 1u);  // F1-F10
  for (const UsageKey& entry : kUsageKeys) {
    if (entry.usage == usage) return entry.key;
  }
  if (usage >= 0x59 && usage <= 0x63) {
    const KeypadKey& key = kKeypadKeys[usage - 0x59];
    if (press.alt || press.ctrl) return std::nullopt;
    if (press.numLock != press.shift) {
      return static_cast<KeyCode>(key.scanCode << 8 | static_cast<uint8_t>(key.character));
    }
    if (key.navigation == 0) return std::nullopt;
    return key.navigation;
  }
  // The keypad's operators type their characters, with the keypad's scan codes.
  if (usage >= 0x54 && usage <= 0x57 && !press.alt && !press.ctrl) {
    constexpr KeyCode kOperators[4] = {0xE02F, 0x372A, 0x4A2D, 0x4E2B};  // / * - +
    return kOperators[usage - 0x54];
  }
  char character = 0;
  if (usage >= 0x04 && usage <= 0x1D) {
    character = static_cast<char>('a' + usage - 0x04);
  } else if (usage >= 0x1E && usage <= 0x38) {
    character = kUsageCharacters[usage - 0x1E];
  } else {
    return std::nullopt;
  }
  const bool letter = character >= 'a' && character <= 'z';
  if (press.alt) {
    if (letter || (character >= '0' && character <= '9'))
      return AltKey(static_cast<uint8_t>(character));
    return std::nullopt;
  }
  if (press.ctrl) {
    if (letter) return KeyForCharacter(static_cast<uint8_t>(character - 'a' + 1));
    return std::nullopt;
  }
  if (character == '\t' && press.shift) return KeyCode{0x0F00};
  if (static_cast<uint8_t>(character) < 0x20)
    return KeyForCharacter(static_cast<uint8_t>(character));
  if (character == '#') return std::nullopt;  // not on the US layout
  const bool shifted = letter ? press.shift != press.capsLock : press.shift;
  if (shifted) character = ShiftedCharacter(character);
  return KeyForCharacter(static_cast<uint8_t>(character));
}

bool ParseKeyScript(std::string_view script, std::vector<KeyCode>& keys, std::string& error) {
  keys.clear();
  size_t position = 0;
  int wordNumber = 0;
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (position < script.size()) {
    while (position < script.size() && isSpace(script[position])) ++position;
    if (position == script.size()) break;
    size_t end = position;
    while (end < script.size() && !isSpace(script[end])) ++end;
    const std::string_view word = script.substr(position, end - position);
    ++wordNumber;
    const std::optional<KeyCode> key = KeyForName(word);
    if (!key) {
      error = "VORTLINE_KEYS: word " + std::to_string(wordNumber) + " \"" + std::string(word) +
              "\" is not a key name, a single character or a hex code such as 0x1C0D";
      return false;
    }
    keys.push_back(*key);
    position = end;
  }
  return true;
}

// ---- terminal escape sequences ----

namespace {

// Keys of "ESC [ n ~".
std::optional<KeyCode> TildeKey(unsigned number) {
  switch (number) {
    case 1:
    case 7:
      return keys::kHome;
    case 2:
      return keys::kIns;
    case 3:
      return keys::kDel;
    case 4:
    case 8:
      return keys::kEnd;
    case 5:
      return keys::kPgUp;
    case 6:
      return keys::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(number - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(number - 11);
    case 23:
    case 24:
      return FunctionKey(number - 12);
    default:
      return std::nullopt;
  }
}

// Keys named by the final byte of "ESC [ ... x" or "ESC O x".
std::optional<KeyCode> FinalByteKey(char final) {
  switch (final) {
    case 'A':
      return keys::kUp;
    case 'B':
      return keys::kDown;
    case 'C':
      return keys::kRight;
    case 'D':
      return keys::kLeft;
    case 'H':
      return keys::kHome;
    case 'F':
      return keys::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(static_cast<unsigned>(final - 'P' + 1));
    case 'M':
      return keys::kEnter;  // keypad Enter in application mode
    default:
      return std::nullopt;
  }
}

}  // namespace

void TerminalKeyDecoder::Feed(uint8_t byte, std::vector<KeyCode>& out) {
  if (discarding_) {  // the rest of an overlong sequence, up to its final byte
    if (byte >= 0x40 && byte <= 0x7E) discarding_ = false;
    return;
  }
  if (pending_.empty()) {
    if (byte >= 0x80 || utf8_.InSequence()) {
      FeedUtf8(byte, out);
      return;
    }
    if (byte == kEscapeByte) {
      pending_.push_back(static_cast<char>(byte));
      return;
    }
    if (const std::optional<KeyCode> key = KeyForCharacter(byte)) out.push_back(*key);
    return;
  }
  pending_.push_back(static_cast<char>(byte));
  const char introducer = pending_[1];
  if (pending_.size() == 2) {
    if (introducer == '[' || introducer == 'O') return;  // a sequence follows
    pending_.clear();
    if (byte == kEscapeByte) {  // Esc pressed twice: the first is complete, the second waits
      out.push_back(keys::kEsc);
      pending_.push_back(static_cast<char>(byte));
      return;
    }
    if (const std::optional<KeyCode> key = AltKey(byte)) out.push_back(*key);
    return;
  }
  if (introducer == 'O') {  // ESC O x
    FinishEscape(out);
    return;
  }
  // ESC [ [ x: the Linux console's F1-F5.
  if (pending_.size() == 3 && byte == '[') return;
  if (pending_[2] == '[') {
    if (byte >= 'A' && byte <= 'E')
      out.push_back(*FunctionKey(static_cast<unsigned>(byte - 'A' + 1)));
    pending_.clear();
    return;
  }
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    if (pending_.size() > kMaxSequenceBytes) {  // no key sends this much; drop it
      pending_.clear();
      discarding_ = true;
    }
    return;
  }
  FinishEscape(out);
}

// pending_ holds a complete "ESC [ params final" or "ESC O final".
void TerminalKeyDecoder::FinishEscape(std::vector<KeyCode>& out) {
  const char final = pending_.back();
  std::optional<KeyCode> key;
  if (pending_[1] == '[' && final == '~') {
    unsigned number = 0;
    for (size_t i = 2; i + 1 < pending_.size() && pending_[i] != ';'; ++i) {
      number = number * 10 + static_cast<unsigned>(pending_[i] - '0');
    }
    key = TildeKey(number);
  } else {
    key = FinalByteKey(final);  // modifiers in the parameters are not told apart
  }
  if (key) out.push_back(*key);
  pending_.clear();
}

void TerminalKeyDecoder::Flush(std::vector<KeyCode>& out) {
  if (pending_.empty()) return;
  if (pending_.size() == 1) {
    out.push_back(keys::kEsc);
  } else if (pending_.size() == 2 && pending_[1] == 'O') {
    out.push_back(*AltKey('o'));
  }
  pending_.clear();
}

// A character typed outside ASCII arrives as UTF-8; it is the key of its code page 437 byte.
void TerminalKeyDecoder::FeedUtf8(uint8_t byte, std::vector<KeyCode>& out) {
  const bool wasInSequence = utf8_.InSequence();
  char32_t codePoint = 0;
  switch (utf8_.Feed(byte, codePoint)) {
    case Utf8Decoder::Step::NeedMore:
      return;
    case Utf8Decoder::Step::Invalid:
      // A byte that broke a sequence starts afresh; a stray continuation byte is dropped.
      if (wasInSequence && (byte & 0xC0) != 0x80) Feed(byte, out);
      return;
    case Utf8Decoder::Step::Done:
      if (const std::optional<uint8_t> cp437 = Cp437FromUnicode(codePoint)) {
        if (const std::optional<KeyCode> key = KeyForCharacter(*cp437)) out.push_back(*key);
        return;
      }
      // A terminal whose Meta sets the 8th bit (xterm's default) sends Alt-letter as the letter
      // with bit 7 set: U+00C1-U+00DA or U+00E1-U+00FA in UTF-8. Those the code page cannot
      // type (Alt-X arrives as U+00F8) are the Alt keys; the others stay the letters they are.
      if ((codePoint >= 0xE1 && codePoint <= 0xFA) || (codePoint >= 0xC1 && codePoint <= 0xDA)) {
        if (const std::optional<KeyCode> key = AltKey(static_cast<uint8_t>(codePoint & 0x7F))) {
          out.push_back(*key);
        }
      }
      return;
  }
}

// ---- key sources ----

namespace {

class ScriptKeySource : public KeySource {
 public:
  explicit ScriptKeySource(std::vector<KeyCode> keys) : keys_(std::move(keys)) {}
  bool Next(KeyCode& key) override {
    if (next_ == keys_.size()) return false;
    key = keys_[next_++];
    return true;
  }
  std::string EndMessage() const override {
    return "the key script in VORTLINE_KEYS has no more keys (" + std::to_string(keys_.size()) +
           " used)";
  }

 private:
  std::vector<KeyCode> keys_;
  size_t next_ = 0;
};

// Waits until `fd` has something to read; false when an ending signal has been recorded. The
// ending signals stay blocked from the look at the record to the wait, and ppoll lets them in
// only for the wait itself, so one that lands just before the wait still wakes it (a plain read
// would block on, the handler having run before it). Another signal that interrupts the wait
// (a terminal's change of size) calls `interrupted`, when set, and the wait goes on.
bool WaitReadable(int fd, const std::function<void()>& interrupted) {
  sigset_t ending;
  sigset_t previous;
  sigemptyset(&ending);
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  bool readable = false;
  for (;;) {
    if (PendingEndingSignal() != 0) break;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ppoll(&waiting, 1, nullptr, &previous);
    if (ready > 0 || (ready < 0 && errno != EINTR)) {
      readable = true;  // data, the end, or an error: the read says which
      break;
    }
    if (ready < 0 && interrupted && PendingEndingSignal() == 0) interrupted();
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return readable;
}

// Reads bytes from a descriptor, retrying interrupted reads (after `interrupted`, when set).
// Returns the count, 0 at the end or when an ending signal ends the wait.
ssize_t ReadSome(int fd, uint8_t* buffer, size_t size, std::string& failure,
                 const std::function<void()>& interrupted = {}) {
  for (;;) {
    if (!WaitReadable(fd, interrupted)) return 0;  // the run is asked to end
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR && PendingEndingSignal() != 0) return 0;  // the run is asked to end
    if (errno == EINTR) {
      if (interrupted) interrupted();
      continue;
    }
    failure = std::strerror(errno);
    return 0;
  }
}

class StreamKeySource : public KeySource {
 public:
  explicit StreamKeySource(int fd) : fd_(fd) {}
  bool Next(KeyCode& key) override {
    for (;;) {
      if (next_ == filled_) {
        const ssize_t n = ReadSome(fd_, buffer_.data(), buffer_.size(), failure_);
        if (n == 0) return false;
        filled_ = static_cast<size_t>(n);
        next_ = 0;
      }
      const uint8_t byte = buffer_[next_++];
      const bool afterCarriageReturn = lastWasCarriageReturn_;
      lastWasCarriageReturn_ = byte == 0x0D;
      if (byte == 0x0A && afterCarriageReturn) continue;
      if (const std::optional<KeyCode> found = KeyForCharacter(byte)) {
        key = *found;
        return true;
      }
    }
  }
  std::string EndMessage() const override {
    if (!failure_.empty()) return "standard input could not be read: " + failure_;
    return "standard input has no more keys (end of input)";
  }

 private:
  int fd_ = 0;
  std::array<uint8_t, 256> buffer_{};
  size_t filled_ = 0;
  size_t next_ = 0;
  bool lastWasCarriageReturn_ = false;
  std::string failure_;
};

// The terminal settings before raw mode, for every way out of the program.
struct SavedTerminal {
  std::atomic<bool> raw{false};
  int fd = -1;
  termios settings{};
};
SavedTerminal gSavedTerminal;

void RestoreSavedTerminal() {
  if (gSavedTerminal.raw.exchange(false)) {
    // Keys typed for the program and not read by it are dropped, not left for the shell.
    tcsetattr(gSavedTerminal.fd, TCSAFLUSH, &gSavedTerminal.settings);
  }
}

class TerminalKeySource : public KeySource {
 public:
  explicit TerminalKeySource(int fd) : fd_(fd) {}
  ~TerminalKeySource() override { Restore(); }

  bool Next(KeyCode& key) override {
    if (!EnterRawMode()) return false;
    while (queue_.empty()) {
      if (decoder_.Pending() && !ByteWithin(kEscapeWaitMs)) {
        decoder_.Flush(queue_);
        continue;
      }
      uint8_t byte = 0;
      if (ReadSome(fd_, &byte, 1, failure_, interrupted_) == 0) return false;
      decoder_.Feed(byte, queue_);
    }
    key = queue_.front();
    queue_.erase(queue_.begin());
    return true;
  }
  std::string EndMessage() const override {
    if (!failure_.empty()) return "the terminal could not be read: " + failure_;
    return "the terminal has no more keys (end of input)";
  }
  void Restore() override { RestoreSavedTerminal(); }
  void SetInterruptedHook(std::function<void()> hook) override { interrupted_ = std::move(hook); }
  void DiscardTypedAhead() override {
    // What the terminal holds unread, and what was read of it but not yet taken.
    tcflush(fd_, TCIFLUSH);
    queue_.clear();
    decoder_ = TerminalKeyDecoder();
  }

 private:
  // Time within which the rest of an escape sequence arrives; a lone Esc waits this long.
  static constexpr int kEscapeWaitMs = 50;

  bool ByteWithin(int milliseconds) {
    pollfd waiting{fd_, POLLIN, 0};
    for (;;) {
      const int ready = poll(&waiting, 1, milliseconds);
      if (ready >= 0) return ready > 0;
      if (errno != EINTR || PendingEndingSignal() != 0) return false;
      if (interrupted_) interrupted_();
    }
  }

  bool EnterRawMode() {
    if (gSavedTerminal.raw) return true;
    termios settings{};
    if (tcgetattr(fd_, &settings) != 0) {
      failure_ = std::strerror(errno);
      return false;
    }
    gSavedTerminal.fd = fd_;
    gSavedTerminal.settings = settings;
    AddTerminalRestorer(RestoreSavedTerminal);
    // Keys one by one, no echo, no signals from Ctrl-C, Ctrl-Z or Ctrl-\ (they arrive as keys);
    // output processing stays on so line feeds still return to column 1.
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    gSavedTerminal.raw = true;
    if (tcsetattr(fd_, TCSANOW, &settings) != 0) {  // keys typed ahead are kept
      gSavedTerminal.raw = false;
      failure_ = std::strerror(errno);
      return false;
    }
    return true;
  }

  int fd_ = 0;
  TerminalKeyDecoder decoder_;
  std::vector<KeyCode> queue_;
  std::string failure_;
  std::function<void()> interrupted_;
};

}  // namespace

std::unique_ptr<KeySource> MakeScriptKeySource(std::vector<KeyCode> keys) {
  return std::make_unique<ScriptKeySource>(std::move(keys));
}

std::unique_ptr<KeySource> MakeStreamKeySource(int fd) {
  return std::make_unique<StreamKeySource>(fd);
}

std::unique_ptr<KeySource> MakeTerminalKeySource(int fd) {
  return std::make_unique<TerminalKeySource>(fd);
}

// ---- keyboard ----

Keyboard::Keyboard(std::unique_ptr<KeySource> source) : source_(std::move(source)) {}

Keyboard::~Keyboard() {
  Restore();
}

void Keyboard::Restore() {
  source_->Restore();
}

std::optional<KeyCode> Keyboard::Read() {
  if (ended_) return std::nullopt;
  if (waitHook_) waitHook_();
  KeySource& source = displaySource_ != nullptr && !scripted_ ? *displaySource_ : *source_;
  KeyCode key = 0;
  if (source.Next(key)) return key;
  Restore();
  // A termination signal that woke the key wait ends the input as well; the run's exit path
  // then gives it its exit status.
  const int signal = PendingEndingSignal();
  ended_ = true;
  endMessage_ =
      signal != 0 ? std::string("ended by ") + EndingSignalName(signal) : source.EndMessage();
  return std::nullopt;
}

void Keyboard::DiscardTypedAhead() {
  if (scripted_ || ended_) return;
  (displaySource_ != nullptr ? *displaySource_ : *source_).DiscardTypedAhead();
}

std::unique_ptr<Keyboard> OpenKeyboard(const RunSettings& settings, std::string& error) {
  if (settings.keys) {
    std::vector<KeyCode> keys;
    if (!ParseKeyScript(*settings.keys, keys, error)) return nullptr;
    auto keyboard = std::make_unique<Keyboard>(MakeScriptKeySource(std::move(keys)));
    keyboard->SetScripted(true);
    return keyboard;
  }
  if (isatty(STDIN_FILENO)) return std::make_unique<Keyboard>(MakeTerminalKeySource(STDIN_FILENO));
  return std::make_unique<Keyboard>(MakeStreamKeySource(STDIN_FILENO));
}

}  // namespace vortline::platform
