// Saving a machine directory whole or not at all. The new contents of every file a save
// changes are written to files of the same names in the directory's pending area (.pending),
// then a commit record (.commit) naming them is put in place with one rename: that rename is
// the moment the save happens. Only then are the files renamed over the old ones, and the
// record removed. A save cut short before the record is in place leaves the old files; one cut
// short after it is completed by the next program that takes the directory's lock. Either way
// the flash contents and the CMOS always belong to the same save.
//
// The space a save needs is reserved when the machine is loaded: the pending files are made at
// their full sizes then, so a run on a full or read-only directory is refused before it does
// anything, and never finds out only when it saves.
//
// Every operation here expects the caller to hold the directory's lock (MachineLock).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vortline::platform {

inline constexpr const char* kPendingDirectory = ".pending";
inline constexpr const char* kCommitRecord = ".commit";
inline constexpr const char* kCommitRecordNew = ".commit.new";

// Whether `name` is one the directory keeps for itself (lock, pending area, commit record).
bool ReservedMachineFileName(const std::string& name);

// Completes a save whose commit record is in place, or throws away what a save cut short
// before that left (pending files, an unfinished record). Writes nothing when there is
// nothing to put right. False with one line when the directory cannot be put right.
bool RecoverMachineDirectory(const std::string& directory, std::string& error);
// Whether a save was committed but its files not yet all put in place: the files of the
// directory are then not the machine until RecoverMachineDirectory has completed it.
bool SaveAwaitsCompletion(const std::string& directory);

struct MachineFile {
  std::string name;  // a plain file name inside the directory
  const std::vector<uint8_t>* bytes = nullptr;
};

// The space for a later save of some of the files reserved.
class SaveReservation {
 public:
  SaveReservation() = default;
  ~SaveReservation();
  SaveReservation(const SaveReservation&) = delete;
  SaveReservation& operator=(const SaveReservation&) = delete;

  // Makes the pending area with a file of the full size for each of `files` and room for the
  // commit record. False with one line (read-only directory, no space) and nothing left behind.
  bool Reserve(const std::string& directory, const std::vector<MachineFile>& files,
               std::string& error);
  // Writes `changed` (names among the reserved ones; others get their pending file now) and
  // commits them together. An empty list writes nothing. The reservation is used up either
  // way; a later Commit in the same directory reserves again.
  bool Commit(const std::vector<MachineFile>& changed, std::string& error);
  // Gives the reserved space back (removes the pending area).
  void Release();
  // For tests: called with the number of each step of a commit as it is done (each pending
  // file written, the record written, the record in place, each file renamed, the record
  // removed), so that a test can end the process between two steps as a kill would.
  void SetStepHook(std::function<void(int step)> hook) { stepHook_ = std::move(hook); }

 private:
  bool ReserveFiles(const std::vector<MachineFile>& files, std::string& error);

  void Step();

  std::string directory_;
  bool reserved_ = false;
  std::function<void(int)> stepHook_;
  int step_ = 0;
};

// Writes `files` into `directory` as one save (reservation and commit).
bool CommitMachineFiles(const std::string& directory, const std::vector<MachineFile>& files,
                        std::string& error);

}  // namespace vortline::platform
