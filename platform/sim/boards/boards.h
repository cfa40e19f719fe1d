// The simulated boards beyond the Board interface: which built-in chipset module each one is
// made for, for tests.
#pragma once

#include <string>

namespace vortline::sim {

// Chain index of the built-in chipset module that detection must choose on `board`; -1 when
// no module serves it (and for an unknown name).
int ExpectedChipsetModule(const std::string& board);

}  // namespace vortline::sim
