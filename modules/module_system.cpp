// Start-up of the module system: shared blocks and the service handler.
#include "modules/module_system.h"

namespace vortline::modules {

namespace {

// The scratch area the modules own, in the program's zero-initialised data. A whole page so
// the machine can share it; modules see its first 256 bytes.
alignas(4096) uint8_t gModuleScratch[4096];

}  // namespace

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

}  // namespace vortline::modules
