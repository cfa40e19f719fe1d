// The module system's state: the collection it runs modules from, its guest
// address, the scratch area, what the services read, and which modules are selected.
//
// Module references are offsets from the start of the collection block (0 = none; no module
// starts in the header). They name a place in the block, so any edit of the collection makes
// them stale: detection runs again before they are used.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "modules/collection.h"
#include "modules/services.h"
#include "platform/machine/machine.h"

namespace vortline::modules {

using ModuleRef = uint32_t;
inline constexpr ModuleRef kNoModule = 0;

struct Selection {
  ModuleRef selectedChipset = kNoModule;
  ModuleRef selectedFlash = kNoModule;
  ModuleRef detectedChipset = kNoModule;
  ModuleRef detectedFlash = kNoModule;
  bool chipsetFound = false;
  bool flashFound = false;
};

// A call into foreign code (a module routine or a BIOS hook) that did not come back normally.
struct ForeignCallFailure {
  uint32_t address = 0;  // where the call went
  platform::ExecuteResult execution;
};

struct ModuleSystem {
  platform::Machine* machine = nullptr;
  std::span<uint8_t, kCollectionSizeBytes> collection{static_cast<uint8_t*>(nullptr),
                                                      kCollectionSizeBytes};
  uint32_t collectionAddress = 0;  // guest address of byte 0 of the block
  ServiceState services;
  Selection selection;
  // Called when foreign code faulted or ran out of budget, or when the board was reset by it
  // (whether or not the code came back), after the machine gave control back. It returns: the
  // program object records a reset as the end of the run, and callers look for that end after
  // the call and return.
  std::function<void(const ForeignCallFailure&)> onForeignCallFailed;
  // Set when the program asks the chipset module to reset the board (BoardReset): a reset that
  // follows is the one the run asked for.
  bool boardResetAsked = false;
};

// Makes the block and the scratch area visible to foreign code and serves the machine's service
// calls from `system`. The scratch area is a zeroed page of the program's data. `system` must
// stay where it is while the machine runs code. False with a reason when a block cannot be
// shared.
bool StartModuleSystem(ModuleSystem& system, platform::Machine& machine,
                       std::span<uint8_t, kCollectionSizeBytes> collection, std::string& error);

// The scratch area's bytes. There is one in the process, shared by every module system started
// in it: a second one (the rehearsal's) keeps what the first one's modules left there.
inline constexpr uint32_t kModuleScratchPageBytes = 4096;
std::span<uint8_t, kModuleScratchPageBytes> ModuleScratchArea();

// The chain positions of the selection's four references (-1: none), taken before an edit moves
// the modules, so that the references can follow their modules (FollowChainEdit).
struct SelectionPositions {
  int selectedChipset = -1;
  int selectedFlash = -1;
  int detectedChipset = -1;
  int detectedFlash = -1;
};
SelectionPositions PositionsOf(const ModuleSystem& system);

enum class ChainEdit { Inserted, Deleted };

// Makes the references anew after the module at chain position `index` was inserted or deleted
// (the positions taken before): each names its module where it lies now, and one to the deleted
// module names none (with chipsetFound or flashFound cleared for a selected one). A run that ends
// before detection runs again (the Module menu left by an ending signal) then finishes the board
// with the chipset module it started, never with whatever bytes came to lie at its old offset.
void FollowChainEdit(ModuleSystem& system, const SelectionPositions& before, ChainEdit edit,
                     uint16_t index);

inline CollectionBytes Collection(const ModuleSystem& system) {
  return system.collection;
}
inline ModuleHeader HeaderOf(const ModuleSystem& system, ModuleRef module) {
  return ReadModuleHeader(system.collection.data() + module);
}
inline uint32_t GuestAddressOf(const ModuleSystem& system, ModuleRef module) {
  return system.collectionAddress + module;
}

}  // namespace vortline::modules
