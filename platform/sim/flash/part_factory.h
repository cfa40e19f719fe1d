// The model of a catalogue row: the row names its command-set family, and the factory makes the
// family's class, so that FlashPart, the side every family shares, knows none of them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/sim/flash/catalogue.h"
#include "platform/sim/flash/faults.h"
#include "platform/sim/flash/flash_part.h"

namespace vortline::sim {

// A model of `row` holding `contents` (empty: an erased part), with the faults of this part.
// Returns null with a one-line reason when the contents or a fault do not fit the part.
std::unique_ptr<FlashPart> CreateFlashPart(const FlashPartRow& row, std::vector<uint8_t> contents,
                                           std::span<const FlashFault> faults, std::string& error);

}  // namespace vortline::sim
