// Opening a machine directory for a run or for reading, and saving what a run changed.
#include "platform/simulated/held_machine.h"

#include <sys/stat.h>

namespace vortline::platform {

// Locks the directory before looking inside it, finishes or refuses an interrupted save, and then
// loads the machine, writing a fresh one first if asked to. Copies of the part contents, CMOS and
// lockouts stay in the held object as a baseline. Save compares the caller's machine with that
// baseline, commits the files that differ and moves the baseline forward. A run also reserves room
// for its files here, so a full disk shows at load.
std::unique_ptr<HeldMachineDirectory> HeldMachineDirectory::Open(const std::string& directory,
                                                                 Use use, const Loader& load,
                                                                 MachineDescription& out,
                                                                 std::string& error,
                                                                 const Maker& make) {
  std::unique_ptr<HeldMachineDirectory> held(new HeldMachineDirectory);
  held->directory_ = directory;
  const bool changes = use == Use::Run || make;
  held->lock_ = MachineLock::Take(
      directory, changes ? MachineLock::Use::Change : MachineLock::Use::Read, error);
  if (!held->lock_) return nullptr;
  if (held->lock_->Exclusive()) {
    if (!RecoverMachineDirectory(directory, error)) return nullptr;
  } else if (SaveAwaitsCompletion(directory)) {
    // Completing the save means renaming files, which needs the exclusive lock. Loading now could
    // mix old and new files.
    error = directory + ": holds a save that was cut short; a program that may write the " +
            "directory completes it";
    return nullptr;
  }
  struct stat st {};
  // Checked after recovery, which may just have moved a machine.json into place.
  if (make && ::stat((directory + "/machine.json").c_str(), &st) != 0) {
    MachineDescription fresh;
    if (!make(fresh, error)) return nullptr;
    fresh.directory = directory;
    if (!WriteMachineDirectory(fresh, error)) return nullptr;
  }
  if (!load(directory, out, error)) return nullptr;
  for (const MachinePart& part : out.parts) {
    held->savedParts_.push_back(part.contents);
    held->savedLockouts_.push_back(part.lockouts);
  }
  held->savedCmos_ = out.cmos;
  if (use == Use::Run) {
    // The entries point into `out`, so the reserved sizes are those of the contents just loaded.
    std::vector<MachineFile> files;
    for (const MachinePart& part : out.parts) files.push_back({part.file, &part.contents});
    files.push_back({out.cmosFile, &out.cmos});
    if (!held->reservation_.Reserve(directory, files, error)) return nullptr;
  }
  return held;
}

bool HeldMachineDirectory::Save(const MachineDescription& now, std::string& error) {
  std::vector<MachineFile> changed;
  for (size_t i = 0; i < now.parts.size() && i < savedParts_.size(); ++i) {
    if (now.parts[i].contents != savedParts_[i]) {
      changed.push_back({now.parts[i].file, &now.parts[i].contents});
    }
  }
  if (now.cmos != savedCmos_) changed.push_back({now.cmosFile, &now.cmos});
  // A lockout a part set on itself is kept by machine.json, saved with the flash it protects.
  bool lockoutsChanged = false;
  for (size_t i = 0; i < now.parts.size() && i < savedLockouts_.size(); ++i) {
    lockoutsChanged |= now.parts[i].lockouts != savedLockouts_[i];
  }
  // Kept in a local that outlives Commit, because `changed` holds a pointer to it.
  const std::vector<uint8_t> json = lockoutsChanged ? MachineJson(now) : std::vector<uint8_t>{};
  if (lockoutsChanged) changed.push_back({"machine.json", &json});
  // A reader with no changes succeeds, so callers may save unconditionally.
  if (!lock_->Exclusive()) {
    if (changed.empty()) return true;
    error = directory_ + ": was opened for reading only";
    return false;
  }
  if (!reservation_.Commit(changed, error)) return false;
  // Updated after a successful commit only; after a failure the same differences are found again.
  for (size_t i = 0; i < now.parts.size() && i < savedParts_.size(); ++i) {
    savedParts_[i] = now.parts[i].contents;
  }
  savedCmos_ = now.cmos;
  for (size_t i = 0; i < now.parts.size() && i < savedLockouts_.size(); ++i) {
    savedLockouts_[i] = now.parts[i].lockouts;
  }
  return true;
}

}  // namespace vortline::platform
