// The error numbers of the store's outcomes. The refusals that have no text of their own are
// reported with the nearest one: an oversized or undersized module as "Module size error", an
// index that names no module as "Module ID error", a broken chain as "Module format error", a
// font file that does not fit as "File I/O error".
#include "modules/store/store_result.h"

namespace vortline::modules {

uint8_t StoreErrorNumber(StoreStatus status) {
  switch (status) {
    case StoreStatus::Done:
      return 0;
    case StoreStatus::OutOfMemory:
      return 1;
    case StoreStatus::FileCreation:
      return 2;
    case StoreStatus::FileNotFound:
      return 3;
    case StoreStatus::FileIo:
    case StoreStatus::FontTooLarge:
      return 4;
    case StoreStatus::ModuleSize:
    case StoreStatus::ModuleTooSmall:
    case StoreStatus::CollectionFull:
      return 12;
    case StoreStatus::ModuleFormat:
    case StoreStatus::CollectionDamaged:
      return 13;
    case StoreStatus::ModuleId:
    case StoreStatus::NoSuchModule:
      return 14;
    case StoreStatus::ProgramFile:
    case StoreStatus::CollectionChanged:
      return 15;
    case StoreStatus::NotFlashUtility:
      return 24;
  }
  return 0;
}

}  // namespace vortline::modules
