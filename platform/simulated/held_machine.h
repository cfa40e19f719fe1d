// A machine directory in use by this process, from loading to the end of its use: the lock
// (one program at a time), an interrupted save of an earlier program put right first, and for a
// run the space its save needs reserved at load and the contents as loaded, so that the save
// writes only the files that changed, committed together.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/simulated/machine_commit.h"
#include "platform/simulated/machine_directory.h"
#include "platform/simulated/machine_lock.h"

namespace vortline::platform {

class HeldMachineDirectory {
 public:
  enum class Use {
    Run,   // a run: may change flash and CMOS; refused unless its save can be written
    Read,  // reads the machine only (vortline-machine show, rom)
  };
  // Reads and checks the machine directory (LoadCheckedMachineDirectory).
  using Loader = std::function<bool(const std::string& directory, MachineDescription& out,
                                    std::string& error)>;
  // Fills a new machine, written when the directory holds none yet (null: none is made).
  using Maker = std::function<bool(MachineDescription& fresh, std::string& error)>;

  // Takes the lock, puts an interrupted save right, makes the machine if `make` is given and
  // the directory holds none, loads it with `load`, and for a run reserves the space of every
  // file the save may write. Null with one line (nothing written but the lock file) when any
  // step fails.
  static std::unique_ptr<HeldMachineDirectory> Open(const std::string& directory, Use use,
                                                    const Loader& load, MachineDescription& out,
                                                    std::string& error, const Maker& make = {});

  // Commits the flash and CMOS files whose contents differ from the last save (or the load),
  // and machine.json with them when a part's lockouts changed.
  bool Save(const MachineDescription& now, std::string& error);

 private:
  HeldMachineDirectory() = default;

  std::unique_ptr<MachineLock> lock_;
  SaveReservation reservation_;
  std::string directory_;
  std::vector<std::vector<uint8_t>> savedParts_;
  std::vector<uint8_t> savedCmos_;
  std::vector<std::vector<std::string>> savedLockouts_;
};

}  // namespace vortline::platform
