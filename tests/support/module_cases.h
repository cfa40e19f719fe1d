// The 49 built-in flash-part modules against the simulated parts they serve: chain index,
// catalogue part, family, and what the family's checks make of a faulty part. Tests and
// benchmarks that name a module take its part and board from here (ModuleAt), and pick their
// cases from the table (ModuleCasesWhere).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vortline::testing {

enum class Family { S, Q, J1, J2, J3, J4, JP, E, H, P1, P2 };

// What an update makes of a byte with a stuck bit.
enum class StuckBits {
  Fails,      // the module notices: status 1
  GoesOn,     // the module retries, gives up on the byte and finishes the rest: status 0
  Unchecked,  // the module does not read bytes back: status 0, the verification must catch it
};

struct ModuleCase {
  uint16_t index = 0;     // chain index in the built-in collection
  const char* part = "";  // catalogue row of the part the module serves
  Family family = Family::J4;
  StuckBits stuck = StuckBits::Unchecked;
  bool hub = false;        // firmware hub with lock registers: on the board that unlocks them
  uint32_t pageBytes = 0;  // page-write parts
  // A byte the main area's erase check reads (module offset); -1: the main area's last byte.
  int32_t eraseCheck = -1;
  uint32_t firstEraseUnits = 1;  // units of the first erase command (the whole main area)
  // Command bytes of the module's protection sequences that this part does not know: it
  // returns to read mode, as its datasheet has it for any sequence it does not know, and the
  // model records them as out of sequence.
  const char* unknownCommands = "";
  // The module reads the ID codes right after the entry command, inside the part's datasheet
  // pause; the part answers them and the model records the early read.
  bool idsBeforeThePause = false;

  const char* Board() const { return hub ? "intel-ich2" : "intel-piix3"; }
};

inline std::ostream& operator<<(std::ostream& os, const ModuleCase& c) {
  return os << "module " << c.index << " on " << c.part;
}

using F = Family;
using B = StuckBits;

inline constexpr ModuleCase kModuleCases[] = {
    {6, "82802AC", F::S, B::Fails, true},
    {7, "82802AB", F::S, B::Fails, true},
    {8, "EN29F002T", F::J1, B::Unchecked, false, 0, -1, 5},
    {9, "MBM29F002TC", F::J1, B::Unchecked, false, 0, -1, 5},
    {10, "AT49F002T", F::E, B::Fails},
    {11, "AT49F001T", F::E, B::Fails},
    {12, "AT29C020", F::P1, B::GoesOn, false, 256},
    {13, "AT29C010A", F::P1, B::GoesOn, false, 128},
    {14, "BM29F040", F::J2, B::Fails},
    {15, "M29F002T", F::J3, B::GoesOn},
    {16, "M50FW040", F::S, B::Fails, true},
    {17, "W49V002A", F::E, B::Fails},
    {18, "W29C040", F::P1, B::GoesOn, false, 256},
    {19, "W29C020", F::P2, B::GoesOn, false, 128},
    {20, "W29EE011", F::P1, B::GoesOn, false, 128},
    {21, "W49F002U", F::J3, B::GoesOn, false, 0, -1, 1, "0x20"},
    {22, "W49V002A", F::E, B::Fails, false, 0, -1, 1, "0xFF 0x20", true},
    {23, "W49V002FA", F::J2, B::Unchecked, false, 0, -1, 1, "0xFF 0x20", true},
    {24, "SST29EE020", F::P2, B::GoesOn, false, 128},
    {25, "SST29EE010", F::P1, B::GoesOn, false, 128},
    {26, "SST39SF020A", F::J4, B::Unchecked},
    {27, "SST39SF010A", F::J4, B::Unchecked},
    {28, "SST49LF002A", F::H, B::Fails, true},
    {29, "SST49LF004", F::H, B::Fails, false, 0, 0x50000},
    {30, "SST49LF004A", F::H, B::Fails, true},
    {31, "SST39SF040", F::J4, B::Unchecked},
    {32, "V29C51002T", F::J4, B::Unchecked},
    {33, "V29C51001T", F::J4, B::Unchecked},
    {34, "MX29F004T", F::J2, B::Unchecked},
    {35, "MX29F002T", F::J3, B::GoesOn},
    {36, "MX29F001T", F::J1, B::Unchecked, false, 0, -1, 5},
    {37, "MX28F2000P", F::Q, B::Unchecked, false, 0, -1, 17},
    {38, "MX28F2000T", F::Q, B::Unchecked, false, 0, -1, 16},
    {39, "MX28F1000P", F::Q, B::Unchecked, false, 0, -1, 8},
    {40, "MX29F022T", F::J1, B::Unchecked, false, 0, -1, 5, "0x00"},
    {41, "MX29F040", F::J2, B::Unchecked},
    {42, "28F001BX-T", F::S, B::Fails},
    {43, "28F002BX-T", F::S, B::Fails},
    {44, "28F004BX-T", F::S, B::Fails},
    {45, "Pm29F002T", F::JP, B::Fails, false, 0, -1, 1, "0x20"},
    {46, "EN29F002T", F::J1, B::Unchecked, false, 0, -1, 5},
    {47, "A29002T", F::J3, B::GoesOn},
    {48, "HY29F002T", F::J3, B::GoesOn},
    {49, "HY29F040A", F::J2, B::Fails},
    {50, "S29C51002T", F::J4, B::Unchecked},
    {51, "S29C51004T", F::J4, B::Unchecked, false, 0, 0},
    {52, "SST49LF003A", F::H, B::Fails, true},
    {53, "SST49LF004", F::H, B::Fails},
    {54, "SST49LF004A", F::H, B::Fails, true},
};

// The case of the built-in module at chain index `index`; a case naming no part (which no rig
// can be made for) when there is no such module.
inline const ModuleCase& ModuleAt(uint16_t index) {
  for (const ModuleCase& c : kModuleCases) {
    if (c.index == index) return c;
  }
  static const ModuleCase none{.part = ""};
  return none;
}

// The cases that `keep` keeps, in chain order.
template <typename Keep>
std::vector<ModuleCase> ModuleCasesWhere(Keep keep) {
  std::vector<ModuleCase> cases;
  for (const ModuleCase& c : kModuleCases) {
    if (keep(c)) cases.push_back(c);
  }
  return cases;
}

// A case's name in a test's name: "m" and the chain index.
inline std::string CaseName(const ModuleCase& c) {
  return "m" + std::to_string(c.index);
}

}  // namespace vortline::testing
