// Start-up of the module system: shared blocks and the service handler.
#include "modules/module_system.h"

namespace vortline::modules {

namespace {

// The scratch area the modules own, in the program's zero-initialised data. A whole page so
// the machine can share it; modules see its first 256 bytes.
alignas(4096) uint8_t gModuleScratch[kModuleScratchPageBytes];

}  // namespace

std::span<uint8_t, kModuleScratchPageBytes> ModuleScratchArea() {
  return gModuleScratch;
}

bool StartModuleSystem(ModuleSystem& system, platform::Machine& machine,
                       std::span<uint8_t, kCollectionSizeBytes> collection, std::string& error) {
  system.machine = &machine;
  system.collection = collection;
  system.services.scratchAddress = machine.ShareHostBlock(gModuleScratch, sizeof gModuleScratch);
  if (system.services.scratchAddress == 0) {
    error = "cannot share the module scratch area with module code";
    return false;
  }
  system.collectionAddress = machine.ShareHostBlock(collection.data(), kCollectionSizeBytes);
  if (system.collectionAddress == 0) {
    error = "cannot share the module collection with module code";
    return false;
  }
  machine.SetServiceHandler([&system](platform::Registers& regs) {
    HandleService(*system.machine, system.services, regs);
  });
  return true;
}

namespace {

int PositionOf(CollectionBytes block, ModuleRef module) {
  if (module == kNoModule) return -1;
  int found = -1, index = 0;
  WalkCollection(block, [&](const WalkedModule& m) {
    if (m.offset == module) {
      found = index;
      return false;
    }
    ++index;
    return true;
  });
  return found;
}

// Where the module at `position` before the edit lies now; kNoModule when it was deleted.
ModuleRef Follow(CollectionBytes block, int position, ChainEdit edit, int index) {
  if (position < 0) return kNoModule;
  if (edit == ChainEdit::Inserted && position >= index) ++position;
  if (edit == ChainEdit::Deleted) {
    if (position == index) return kNoModule;
    if (position > index) --position;
  }
  const std::optional<WalkedModule> m = FindModule(block, static_cast<uint16_t>(position));
  return m ? m->offset : kNoModule;
}

}  // namespace

SelectionPositions PositionsOf(const ModuleSystem& system) {
  const CollectionBytes block = Collection(system);
  const Selection& s = system.selection;
  return {PositionOf(block, s.selectedChipset), PositionOf(block, s.selectedFlash),
          PositionOf(block, s.detectedChipset), PositionOf(block, s.detectedFlash)};
}

void FollowChainEdit(ModuleSystem& system, const SelectionPositions& before, ChainEdit edit,
                     uint16_t index) {
  const CollectionBytes block = Collection(system);
  Selection& s = system.selection;
  s.selectedChipset = Follow(block, before.selectedChipset, edit, index);
  s.selectedFlash = Follow(block, before.selectedFlash, edit, index);
  s.detectedChipset = Follow(block, before.detectedChipset, edit, index);
  s.detectedFlash = Follow(block, before.detectedFlash, edit, index);
  if (s.selectedChipset == kNoModule) s.chipsetFound = false;
  if (s.selectedFlash == kNoModule) s.flashFound = false;
}

}  // namespace vortline::modules
