// Every module's whole update, boot block and NVRAM block included, as the trace of foreign
// code shows it around each region's erase and at the end: the writes are read as the parts'
// command sequences and checked against what the module's family and command set call for.
// Only short windows are recorded: from the start to the first bytes of the main area, around
// the start of the NVRAM and boot regions, and from the last byte to the end.
#include <gtest/gtest.h>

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

constexpr uint32_t kAllRegions = kFlashBootBlock | kFlashNvram;

// One command sequence or lone write, offsets from the module's first byte B.
struct Token {
  enum Kind { Three, Six, Raw } kind = Raw;
  uint32_t set = 0;     // Three, Six: C1 of the command set (0x5555 or 0x555)
  uint32_t target = 0;  // Six: where the last cycle goes; Raw: the address
  uint32_t value = 0;   // the last cycle's byte
};

std::string Text(const Token& t) {
  char text[48];
  if (t.kind == Token::Three) {
    std::snprintf(text, sizeof text, "%X:%02X", t.set, t.value);
  } else if (t.kind == Token::Six) {
    std::snprintf(text, sizeof text, "%X:80 %X=%02X", t.set, t.target, t.value);
  } else {
    std::snprintf(text, sizeof text, "%X=%02X", t.target, t.value);
  }
  return text;
}

std::string Text(const std::vector<Token>& tokens) {
  std::string text;
  for (const Token& t : tokens) text += " [" + Text(t) + "]";
  return text;
}

// The writes read as three- and six-cycle sequences of either command set, the rest lone.
std::vector<Token> Tokens(const std::vector<BusEvent>& writes, uint32_t base) {
  std::vector<Token> tokens;
  auto at = [&](size_t i, uint32_t offset, uint32_t value) {
    return i < writes.size() && writes[i].address == base + offset && writes[i].value == value;
  };
  auto off = [&](size_t i) { return writes[i].address - base; };
  for (size_t i = 0; i < writes.size();) {
    bool done = false;
    for (uint32_t c1 : {0x5555u, 0x555u}) {
      const uint32_t c2 = c1 == 0x5555 ? 0x2AAA : 0x2AA;
      if (!at(i, c1, 0xAA) || !at(i + 1, c2, 0x55) || i + 2 >= writes.size() || off(i + 2) != c1) {
        continue;
      }
      if (writes[i + 2].value == 0x80 && at(i + 3, c1, 0xAA) && at(i + 4, c2, 0x55) &&
          i + 5 < writes.size()) {
        tokens.push_back({Token::Six, c1, off(i + 5), writes[i + 5].value});
        i += 6;
      } else {
        tokens.push_back({Token::Three, c1, c1, writes[i + 2].value});
        i += 3;
      }
      done = true;
      break;
    }
    if (!done) {
      tokens.push_back({Token::Raw, 0, off(i), writes[i].value});
      ++i;
    }
  }
  return tokens;
}

// The writes of a whole update with all regions, in windows: [0] start, [1] NVRAM, [2] boot,
// [3] end. A window opens at the report of the byte (page) before its region and closes at
// the report of the region's second byte (page).
struct Windows {
  std::vector<Token> window[4];
  std::vector<uint8_t> image;
  ModuleLayout layout;
  uint16_t ax = 0xFFFF;
};

Windows TraceWindows(const ModuleCase& c) {
  Windows w;
  FlashRig rig(c.Board(), c.part, {});
  EXPECT_TRUE(rig.Ready()) << rig.Error();
  if (!rig.Ready()) return w;
  w.layout = LayoutOf(rig.Header(c.index), sim::FindFlashPart(c.part)->sizeBytes);
  const ModuleLayout& l = w.layout;
  w.image = RandomBytes(l.sizeBytes, 7000 + c.index, /*noErased=*/true);
  const uint32_t step = c.pageBytes != 0 ? c.pageBytes : 1;
  const uint32_t boundary[3] = {l.mainEnd, l.nvramEnd, l.sizeBytes};
  BusRecorder head(true, 8192), nvram(true, 8192), boot(true, 8192), tail(true, 8192);
  BusRecorder* recorders[4] = {&head, &nvram, &boot, &tail};
  rig.Trace(head.File(), [&] {
    const uint32_t done = rig.ProgressReports().back().done;
    std::FILE* to = nullptr;
    if (done < 2 * step) to = head.File();
    for (int k = 0; k < 2; ++k) {
      if (done + step >= boundary[k] && done < boundary[k] + 2 * step) {
        to = recorders[k + 1]->File();
      }
    }
    if (done + step >= l.sizeBytes) to = tail.File();
    rig.Machine().SetTrace(to);
    return false;
  });
  w.ax = rig.Update(c.index, w.image, kAllRegions).ax;
  const uint32_t base = static_cast<uint32_t>(0x100000000ull - l.sizeBytes);
  for (int k = 0; k < 4; ++k) {
    EXPECT_FALSE(recorders[k]->Full()) << "window " << k;
    w.window[k] = Tokens(recorders[k]->Events(), base);
  }
  return w;
}

// What a module's part takes: the command set of its erase (and read-mode) sequences and of
// its byte-program sequence, the erase command byte(s), and what it may send before an erase.
struct TraceExpectation {
  uint16_t index = 0;
  uint32_t eraseSet = 0;    // C1 of the JEDEC set; 0: commands to B (families S and Q)
  uint32_t programSet = 0;  // C1 of the byte-program set
  const char* erase = "";   // erase command bytes of a region ("" for the page-write parts)
};

// One row per module, by chain index.
constexpr TraceExpectation kExpectations[] = {
    {6, 0, 0, "\x20"},
    {7, 0, 0, "\x20"},
    {8, 0x5555, 0x5555, "\x30"},
    {9, 0x5555, 0x5555, "\x30"},
    {10, 0x5555, 0x5555, "\x10"},
    {11, 0x5555, 0x5555, "\x10"},
    {12, 0x5555, 0x5555, ""},
    {13, 0x5555, 0x5555, ""},
    {14, 0x5555, 0x5555, "\x30"},
    {15, 0x555, 0x555, "\x30"},
    {16, 0, 0, "\x20"},
    {17, 0x5555, 0x5555, "\x10"},
    {18, 0x5555, 0x5555, ""},
    {19, 0x5555, 0x5555, ""},
    {20, 0x5555, 0x5555, ""},
    {21, 0x5555, 0x5555, "\x30"},
    {22, 0x5555, 0x5555, "\x10"},
    {23, 0x5555, 0x5555, "\x30"},
    {24, 0x5555, 0x5555, ""},
    {25, 0x5555, 0x5555, ""},
    {26, 0x5555, 0x5555, "\x30"},
    {27, 0x5555, 0x5555, "\x30"},
    {28, 0x5555, 0x5555, "\x30"},
    {29, 0x5555, 0x5555, "\x50\x30"},
    {30, 0x5555, 0x5555, "\x30"},
    {31, 0x5555, 0x5555, "\x30"},
    {32, 0x5555, 0x5555, "\x30"},
    {33, 0x5555, 0x5555, "\x30"},
    {34, 0x555, 0x555, "\x30"},
    {35, 0x555, 0x555, "\x30"},
    {36, 0x555, 0x555, "\x30"},
    {37, 0, 0, "\x20"},
    {38, 0, 0, "\x20"},
    {39, 0, 0, "\x20"},
    {40, 0x555, 0x555, "\x30"},
    {41, 0x555, 0x555, "\x30"},
    {42, 0, 0, "\x20"},
    {43, 0, 0, "\x20"},
    {44, 0, 0, "\x20"},
    {45, 0x5555, 0x555, "\x30"},
    {46, 0x5555, 0x5555, "\x30"},
    {47, 0x5555, 0x5555, "\x30"},
    {48, 0x5555, 0x5555, "\x30"},
    {49, 0x5555, 0x5555, "\x30"},
    {50, 0x5555, 0x5555, "\x30"},
    {51, 0x5555, 0x5555, "\x30"},
    {52, 0x5555, 0x5555, "\x30"},
    {53, 0x5555, 0x5555, "\x30"},
    {54, 0x5555, 0x5555, "\x30"},
};

const TraceExpectation& ExpectationOf(uint16_t index) {
  for (const TraceExpectation& e : kExpectations) {
    if (e.index == index) return e;
  }
  static const TraceExpectation none;
  return none;
}

bool Is(const Token& t, Token::Kind kind, uint32_t set, uint32_t target, uint32_t value) {
  return t.kind == kind && t.set == set && t.target == target && t.value == value;
}
bool IsRaw(const Token& t, uint32_t offset, uint32_t value) {
  return Is(t, Token::Raw, 0, offset, value);
}
bool IsThree(const Token& t, uint32_t set, uint32_t value) {
  return Is(t, Token::Three, set, set, value);
}

bool PageFamily(Family f) {
  return f == Family::P1 || f == Family::P2;
}

// The read-mode sequence of the module's part.
std::vector<Token> ReadMode(const ModuleCase& c, const TraceExpectation& x) {
  if (c.family == Family::S) return {{Token::Raw, 0, 0, 0xFF}, {Token::Raw, 0, 0, 0x50}};
  if (c.family == Family::Q) {
    return {{Token::Raw, 0, 0, 0xFF}, {Token::Raw, 0, 0, 0xFF}, {Token::Raw, 0, 0, 0x00}};
  }
  // The single-cycle reset of module 51.
  if (c.index == 51) return {{Token::Raw, 0, x.eraseSet, 0xF0}};
  return {{Token::Three, x.eraseSet, x.eraseSet, 0xF0}};
}

bool MatchesAt(const std::vector<Token>& tokens, size_t at, const std::vector<Token>& want) {
  if (at + want.size() > tokens.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    const Token& a = tokens[at + i];
    const Token& b = want[i];
    if (a.kind != b.kind || a.set != b.set || a.target != b.target || a.value != b.value) {
      return false;
    }
  }
  return true;
}

// Where the byte (page) at `offset` is programmed, and how many tokens that takes; npos: not.
size_t ProgramAt(const ModuleCase& c, const TraceExpectation& x, const std::vector<Token>& t,
                 const std::vector<uint8_t>& image, uint32_t offset, size_t from, size_t& length) {
  std::vector<Token> want;
  const uint32_t data = image[offset];
  switch (c.family) {
    case Family::S:
      want = {{Token::Raw, 0, offset, 0x40},
              {Token::Raw, 0, offset, data},
              {Token::Raw, 0, offset, 0x70}};
      break;
    case Family::Q:
      want = {{Token::Raw, 0, offset, 0x40}, {Token::Raw, 0, offset, data}};
      break;
    case Family::P1:
    case Family::P2:
      if (c.family == Family::P2) want.push_back({Token::Three, x.programSet, x.programSet, 0xA0});
      for (uint32_t o = offset; o < offset + c.pageBytes; ++o) {
        want.push_back({Token::Raw, 0, o, image[o]});
      }
      break;
    default:
      want = {{Token::Three, x.programSet, x.programSet, 0xA0}, {Token::Raw, 0, offset, data}};
  }
  for (size_t i = from; i < t.size(); ++i) {
    if (MatchesAt(t, i, want)) {
      length = want.size();
      return i;
    }
  }
  return std::string::npos;
}

// The writes between two regions' bytes (or before the first): the erase of the region
// [from, to) and what may go with it. Returns what is wrong, or "".
std::string CheckErase(const ModuleCase& c, const TraceExpectation& x,
                       const std::vector<Token>& seg, uint32_t from, uint32_t to, bool first,
                       uint32_t base) {
  const std::string erase = x.erase;
  auto lockRegister = [&](const Token& t) {
    const uint32_t address = base + t.target;
    return t.kind == Token::Raw && t.value == 0x00 && address >= 0xFFB00000u &&
           address < 0xFFC80000u && (address & 0xFFF) == 2;
  };
  auto inRegion = [&](uint32_t offset) { return offset >= from && offset < to; };
  int erased = 0;
  for (size_t i = 0; i < seg.size(); ++i) {
    const Token& t = seg[i];
    if (lockRegister(t)) continue;
    if (c.family == Family::S) {
      if (MatchesAt(seg, i, {{Token::Raw, 0, 0, 0x70}}) || IsRaw(t, 0, 0xFF) || IsRaw(t, 0, 0x50)) {
        continue;
      }
      if (t.kind == Token::Raw && t.value == 0x20 && inRegion(t.target) &&
          MatchesAt(seg, i + 1,
                    {{Token::Raw, 0, t.target, 0xD0}, {Token::Raw, 0, t.target, 0x70}})) {
        ++erased;
        i += 2;
        continue;
      }
      return "unexpected write " + Text(t);
    }
    if (c.family == Family::Q) {
      if (t.kind == Token::Raw && t.value == 0x20 && t.target == from) continue;
      if (t.kind == Token::Raw && t.value == 0xD0 && inRegion(t.target)) {
        ++erased;
        continue;
      }
      if (first && i < 3) continue;  // the read mode at the start
      return "unexpected write " + Text(t);
    }
    // The JEDEC families: the erase at the erase set, resets and the preludes some modules send.
    if (IsThree(t, x.eraseSet, 0xF0)) continue;
    if (c.index == 51 && IsRaw(t, 0x5555, 0xF0)) continue;
    if (t.kind == Token::Six && t.set == x.eraseSet) {
      if (t.value == 0x10 && t.target == x.eraseSet && erase.find('\x10') != std::string::npos) {
        ++erased;
        continue;
      }
      if ((t.value == 0x30 || t.value == 0x50) && inRegion(t.target) &&
          erase.find(static_cast<char>(t.value)) != std::string::npos) {
        ++erased;
        // Multi-sector erase: further sector addresses in one burst.
        while (c.family == Family::J1 && i + 1 < seg.size() && seg[i + 1].kind == Token::Raw &&
               seg[i + 1].value == 0x30 && inRegion(seg[i + 1].target)) {
          ++i;
          ++erased;
        }
        continue;
      }
      // Protection off before the erase (modules 21, 45; module 22 with FF then 20; module
      // 40 to B + 0x240).
      if (first && t.value == 0x20 && t.target == x.eraseSet && (c.index == 21 || c.index == 45)) {
        continue;
      }
      if (first && c.index == 22 && t.value == 0xFF && i + 1 < seg.size() &&
          IsRaw(seg[i + 1], 0x5555, 0x20)) {
        ++i;
        continue;
      }
      if (first && c.index == 40 && t.target == 0x240) continue;
    }
    // Module 23 reads the boot block's protection in ID mode before erasing it.
    if (c.index == 23 && IsThree(t, x.eraseSet, 0x90)) continue;
    return "unexpected write " + Text(t);
  }
  if (PageFamily(c.family)) return "";
  if (c.family == Family::E && !first) return erased == 0 ? "" : "an erase past the start";
  return erased > 0 ? "" : "no erase of the region";
}

class EveryModuleUpdate : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(EveryModuleUpdate, SendsTheDatasheetSequences) {
  const ModuleCase& c = GetParam();
  const TraceExpectation& x = ExpectationOf(c.index);
  ASSERT_EQ(x.index, c.index) << "no expectation row";
  const Windows w = TraceWindows(c);
  ASSERT_EQ(w.ax, 0);
  const ModuleLayout& l = w.layout;
  const uint32_t base = static_cast<uint32_t>(0x100000000ull - l.sizeBytes);
  const uint32_t step = c.pageBytes != 0 ? c.pageBytes : 1;
  const uint32_t start[3] = {0, l.mainEnd, l.nvramEnd};
  const uint32_t end[3] = {l.mainEnd, l.nvramEnd, l.sizeBytes};
  for (int k = 0; k < 3; ++k) {
    const std::vector<Token>& t = w.window[k];
    SCOPED_TRACE("region " + std::to_string(k) + ":" + Text(t).substr(0, 1200));
    size_t from = 0;
    size_t length = 0;
    if (k == 0) {
      const std::vector<Token> reset = ReadMode(c, x);
      ASSERT_TRUE(MatchesAt(t, 0, reset)) << "no read mode first";
      from = reset.size();
    } else {
      const size_t last = ProgramAt(c, x, t, w.image, start[k] - step, 0, length);
      ASSERT_NE(last, std::string::npos) << "the region before ends unseen";
      from = last + length;
    }
    const size_t first = ProgramAt(c, x, t, w.image, start[k], from, length);
    ASSERT_NE(first, std::string::npos) << "no program sequence of the region's first byte";
    std::vector<Token> seg(t.begin() + static_cast<long>(from),
                           t.begin() + static_cast<long>(first));
    if (PageFamily(c.family)) {
      // Protection off before the first page (module 18: inside the bracket), on and off
      // again between regions where the module does so.
      std::vector<Token> want;
      const uint32_t c1 = x.eraseSet;
      if (k == 0 && (c.index == 18 || c.index == 19)) {
        want = {{Token::Six, c1, c1, 0x40}, {Token::Raw, 0, 0x2AAA, 0xAA}};
      }
      if (k == 0 && c.family == Family::P1) want.push_back({Token::Six, c1, c1, 0x20});
      if (k > 0 && !seg.empty()) {
        want = {{Token::Three, c1, c1, 0xA0}, {Token::Six, c1, c1, 0x20}};
      }
      EXPECT_TRUE(MatchesAt(seg, 0, want) && seg.size() == want.size()) << Text(seg);
    } else {
      const std::string wrong = CheckErase(c, x, seg, start[k], end[k], k == 0, base);
      EXPECT_EQ(wrong, "") << Text(seg);
    }
    // The second byte (page) follows with its own program sequence.
    EXPECT_NE(ProgramAt(c, x, t, w.image, start[k] + step, first + length, length),
              std::string::npos);
  }
  // The end: the last byte (page), then the part back in read mode.
  const std::vector<Token>& t = w.window[3];
  SCOPED_TRACE("end:" + Text(t).substr(t.size() > 40 ? Text(t).size() - 600 : 0));
  size_t length = 0;
  const size_t last = ProgramAt(c, x, t, w.image, l.sizeBytes - step, 0, length);
  ASSERT_NE(last, std::string::npos) << "the last byte is not programmed";
  std::vector<Token> after(t.begin() + static_cast<long>(last + length), t.end());
  std::vector<Token> want;
  if (c.family == Family::P1) want.push_back({Token::Three, 0x5555, 0x5555, 0xA0});
  if (c.family == Family::S) want.push_back({Token::Raw, 0, 0, 0x70});
  for (const Token& r : ReadMode(c, x)) want.push_back(r);
  if (c.family == Family::S)
    want.insert(want.end(), {{Token::Raw, 0, 0, 0xFF}, {Token::Raw, 0, 0, 0x50}});
  // The bracket's close: on the 512 KB part of module 18 B + 0x3FFFF lies outside both boot
  // blocks; module 19 ends it with the read-mode reset, since there it is the last byte.
  if (c.index == 18) {
    want.insert(want.end(), {{Token::Six, 0x5555, 0x5555, 0x40}, {Token::Raw, 0, 0x3FFFF, 0xFF}});
  }
  if (c.index == 19) {
    want.insert(want.end(),
                {{Token::Six, 0x5555, 0x5555, 0x40}, {Token::Three, 0x5555, 0x5555, 0xF0}});
  }
  if (c.index == 40) {
    // The protection of the boot sector set again, at B + 0x200, then read mode.
    want = {{Token::Six, 0x555, 0x200, 0x00},
            {Token::Three, 0x555, 0x555, 0xF0},
            {Token::Three, 0x555, 0x555, 0xF0}};
  }
  EXPECT_TRUE(MatchesAt(after, 0, want) && after.size() == want.size()) << Text(after);
}
INSTANTIATE_TEST_SUITE_P(Modules, EveryModuleUpdate, ::testing::ValuesIn(kModuleCases),
                         [](const auto& p) { return CaseName(p.param); });

}  // namespace
}  // namespace vortline::testing
