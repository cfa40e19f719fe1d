// What a module store operation tells its caller: whether it was done and, when not, why. The
// caller shows the reason with the message table's error text of StoreErrorNumber (a message
// box in the menus, the console error line on the command line) and, where `detail` is not
// empty, that explanation behind it: the table has no words of its own for some refusals.
#pragma once

#include <cstdint>
#include <string>

namespace vortline::modules {

enum class StoreStatus : uint8_t {
  Done,
  OutOfMemory,        // a working buffer could not be had
  FileNotFound,       // the named file does not open
  ModuleFormat,       // a module file without its "$FMF" mark
  ModuleSize,         // a module file whose length is not its moduleSize
  ModuleTooSmall,     // a moduleSize below the 60-byte module header
  ModuleId,           // a moduleKind other than chipset (0) or flash part (1)
  CollectionFull,     // the module would not fit in the collection's 34,816 bytes
  NoSuchModule,       // a chain index the collection does not have
  CollectionDamaged,  // the chain runs outside the block or has a module below a header's size
  FileCreation,       // the export file cannot be created
  FileIo,             // a file could not be written whole
  ProgramFile,        // the program file cannot be read, has no block, or cannot be replaced
  CollectionChanged,  // another session saved the program file's collection since this one read it
  NotFlashUtility,    // the import source holds no whole, sound collection block
  FontTooLarge,       // the font data does not fit behind the font block's header
};

struct StoreResult {
  StoreStatus status = StoreStatus::Done;
  std::string detail;  // for the reader: which file, how many bytes; empty where the text says all

  bool Done() const { return status == StoreStatus::Done; }
};

// The error number (an index of the message table's error list) whose text reports `status`;
// 0 for Done.
uint8_t StoreErrorNumber(StoreStatus status);

}  // namespace vortline::modules
