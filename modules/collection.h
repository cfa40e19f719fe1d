// Reading the module collection: the walk every reader uses, the collection size and free
// space, finding a module by its chain index, and the module information report.
//
// The walk starts at offset 240, takes a copy of each module's header, and stops after the
// module whose link is 0 (links are only ever tested against 0). It is a do-while: the first
// module is always visited, so callers check the counts where an empty collection matters.
// A damaged block (a module size below a header, or a chain running past the block) ends the
// walk at the last whole header instead of reading past the block.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "modules/collection_layout.h"

namespace vortline::modules {

using CollectionBytes = std::span<const uint8_t, kCollectionSizeBytes>;

// A module of the walk: its offset from the start of the block and a copy of its header.
struct WalkedModule {
  uint32_t offset = 0;
  ModuleHeader header;
};

// Calls `visit` for each module in chain order until it returns false or the chain ends.
void WalkCollection(CollectionBytes block, const std::function<bool(const WalkedModule&)>& visit);

// Sum of moduleSize over the chain.
uint32_t CollectionSize(CollectionBytes block);
// 35,056 - CollectionSize - 240; negative only for a damaged block.
int32_t CollectionFreeSpace(CollectionBytes block);

// The module at 0-based chain index `index`, or nothing when the chain ends before it.
std::optional<WalkedModule> FindModule(CollectionBytes block, uint16_t index);

// The text of the module information report: an empty line and the three lines of counts,
// size and free space.
std::string ModuleInfoReport(CollectionBytes block);

// The four-byte signatures of the collection block and the font block. The program file is
// searched for their first occurrence, so this code keeps them masked and builds them at run
// time: the bytes never appear as a constant or an instruction immediate in the program.
std::array<uint8_t, 4> CollectionSignature();
std::array<uint8_t, 4> FontBlockSignature();

}  // namespace vortline::modules
