// Key reads as the PC BIOS keyboard service gives them: a 16-bit KeyCode with the scan code in
// the high byte and the character in the low byte (0 for function and cursor keys).
//
// Keys come from one source for the whole run: the key script in VORTLINE_KEYS when it is set
// (whitespace-separated key names such as Enter, Esc, Up, Alt-X, F2, single characters, or hex
// codes such as 0x1C0D), else standard input: a terminal in raw mode, whose escape sequences
// are mapped to the PC keys, or the bytes of a pipe or file. When the source has no more keys
// the read returns none and the keyboard stays ended; a read never waits on input that cannot
// come.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/settings/run_settings.h"

namespace vortline::platform {

using KeyCode = uint16_t;

namespace keys {
inline constexpr KeyCode kEnter = 0x1C0D;
inline constexpr KeyCode kEsc = 0x011B;
inline constexpr KeyCode kUp = 0x4800;
inline constexpr KeyCode kDown = 0x5000;
inline constexpr KeyCode kLeft = 0x4B00;
inline constexpr KeyCode kRight = 0x4D00;
inline constexpr KeyCode kHome = 0x4700;
inline constexpr KeyCode kEnd = 0x4F00;
inline constexpr KeyCode kPgUp = 0x4900;
inline constexpr KeyCode kPgDn = 0x5100;
inline constexpr KeyCode kIns = 0x5200;
inline constexpr KeyCode kDel = 0x5300;
inline constexpr KeyCode kF1 = 0x3B00;
inline constexpr KeyCode kF2 = 0x3C00;
inline constexpr KeyCode kF3 = 0x3D00;
inline constexpr KeyCode kSpace = 0x3920;
inline constexpr KeyCode kTab = 0x0F09;
inline constexpr KeyCode kBackspace = 0x0E08;
inline constexpr KeyCode kAltX = 0x2D00;
}  // namespace keys

// The key that types `character` (ASCII with the US layout's scan codes, control characters as
// Ctrl-letter, code page 437 bytes above 0x7F with scan code 0); none for 0x00 and 0x7F.
std::optional<KeyCode> KeyForCharacter(uint8_t character);

// One word of a key script: a key name (case-insensitive), Alt-/Ctrl-<letter or digit>, a single
// character (UTF-8, taken as its code page 437 byte), or 0x followed by one to four hex digits.
std::optional<KeyCode> KeyForName(std::string_view name);

// A key pressed in a window: the key's USB HID usage (the position on the keyboard, which is what
// SDL calls a scancode) and the modifiers held.
struct KeyPress {
  uint16_t usage = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool capsLock = false;
  bool numLock = false;
};

// The PC key of a key press, with the US layout: characters as typed (Shift and Caps Lock),
// Ctrl-letter as its control character, Alt-letter and Alt-digit as their codes without a
// character, the cursor block, Ins, Del, Home, End, PgUp, PgDn, Enter, Esc, Tab, Backspace,
// F1-F12, and the numeric keypad as on a PC (NumLock off: the cursor block's keys; on: digits).
// None for keys the PC keyboard service does not report (modifiers alone, Alt with other keys).
std::optional<KeyCode> KeyForKeyPress(const KeyPress& press);

// Splits a key script into keys. Returns false with a one-line reason naming the first word
// that is not a key.
bool ParseKeyScript(std::string_view script, std::vector<KeyCode>& keys, std::string& error);

// Decodes the bytes a terminal sends for keys. Escape sequences are held until they are
// complete; Flush ends a pending sequence when no further byte has come in time (a lone Esc).
class TerminalKeyDecoder {
 public:
  void Feed(uint8_t byte, std::vector<KeyCode>& out);
  void Flush(std::vector<KeyCode>& out);
  bool Pending() const { return !pending_.empty(); }

 private:
  void FinishEscape(std::vector<KeyCode>& out);
  void FeedUtf8(uint8_t byte, std::vector<KeyCode>& out);

  static constexpr size_t kMaxSequenceBytes = 16;

  std::string pending_;  // an escape sequence so far, starting with 0x1B
  bool discarding_ = false;
  Utf8Decoder utf8_;
};

// Where keys come from. Next returns false once no key can come any more.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual bool Next(KeyCode& key) = 0;
  // Why no key came, for the line on standard error.
  virtual std::string EndMessage() const = 0;
  // Puts a terminal back as it was; nothing for other sources.
  virtual void Restore() {}
  // Called when a signal that does not end the run interrupts a wait for a key (a terminal's
  // change of size); sources that never wait on a descriptor ignore it.
  virtual void SetInterruptedHook(std::function<void()> hook) { (void)hook; }
  // Drops the keys typed so far and not yet read, for a live terminal or window; a script's or
  // a pipe's keys are its answers and stay.
  virtual void DiscardTypedAhead() {}
};

std::unique_ptr<KeySource> MakeScriptKeySource(std::vector<KeyCode> keys);
// The bytes of a pipe or file: carriage return or line feed is Enter (a carriage return with
// its line feed is one Enter), 0x1B is Esc, other bytes are the keys that type them.
std::unique_ptr<KeySource> MakeStreamKeySource(int fd);
// A terminal, switched to raw mode at the first read and restored by Restore, at exit and on
// the signals that end the program.
std::unique_ptr<KeySource> MakeTerminalKeySource(int fd);

class Keyboard {
 public:
  // The exit status of a run whose input ended.
  static constexpr int kInputEndedExitStatus = 1;

  explicit Keyboard(std::unique_ptr<KeySource> source);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Waits for the next key. None (the terminal restored) when no key can come any more: the
  // keyboard then stays ended, and every later read returns none at once, without a wait.
  std::optional<KeyCode> Read();
  // Whether the input has ended, and why (the source's end message, or the ending signal that
  // woke the wait), for the run's line on standard error.
  bool Ended() const { return ended_; }
  const std::string& EndMessage() const { return endMessage_; }

  // Called at the start of every Read, before any wait: the graphics display shows its frame
  // there and takes its snapshot. An empty function removes it.
  void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }
  // Called when a signal that does not end the run interrupts the wait for a key, before the
  // wait goes on. An empty function removes it.
  void SetInterruptedWaitHook(std::function<void()> hook) {
    source_->SetInterruptedHook(std::move(hook));
  }
  // While set, keys come from `source` (the window of the graphics display) instead of the
  // run's own source, unless that is a key script, which always comes first. Null goes back.
  // The caller keeps ownership and clears it before the source goes away.
  void SetDisplaySource(KeySource* source) { displaySource_ = source; }
  // True when keys come from VORTLINE_KEYS.
  void SetScripted(bool scripted) { scripted_ = scripted; }
  // Before a question that must be answered by a key pressed after it is shown (the flash
  // question, the result of an update): the keys typed ahead on a live terminal or window are
  // dropped. Keys of VORTLINE_KEYS or of a pipe stay: they are a script's answers.
  void DiscardTypedAhead();
  // Leaves the terminal as it was before the run (safe to call more than once).
  void Restore();

 private:
  std::unique_ptr<KeySource> source_;
  std::function<void()> waitHook_;
  KeySource* displaySource_ = nullptr;
  bool scripted_ = false;
  bool ended_ = false;
  std::string endMessage_;
};

// The keyboard of this run: the key script of `settings` (VORTLINE_KEYS) when set, else standard
// input. Returns null with a one-line reason when the key script does not parse.
std::unique_ptr<Keyboard> OpenKeyboard(const RunSettings& settings, std::string& error);

}  // namespace vortline::platform
