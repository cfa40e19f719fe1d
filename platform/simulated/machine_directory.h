// A simulated machine kept on disk: a directory with machine.json and the binary files it
// names (flash contents, the running BIOS segment, CMOS RAM).
//
//   {
//     "format": 1,
//     "board": "intel-piix3",
//     "parts": [ { "name": "SST39SF020", "file": "flash0.bin", "faults": [],
//                  "lockouts": [] } ],
//     "biosSegment": "bios-segment.bin",
//     "cmos": "cmos.bin",
//     "options": { "refuseMappings": false, "allocationFails": false, "rpAt12V": false }
//   }
//
// The board's pins of a part (WP#, TBL#) are among the part's faults ("wp",
// "top-block-locked"). "lockouts" are the boot-block lockouts the part has set on itself by its
// command in earlier runs ("lower", "upper"): non-volatile on the part, so a run that sets one
// saves machine.json with it, and nothing but a new machine clears it. "rpAt12V" is what the board
// applies to the RP# pin of 28F..BX boot-block parts: 12 V unlocks their boot block. Most boards
// tied RP# to the system reset line (5 V when running, the connection the datasheets draw for a
// system without boot-block updates), so the boot block stays locked unless a machine says
// otherwise; machine directories without the key load with that default. Loading checks everything
// before anything is used, and reports the first problem as one line naming the file and what is
// wrong: every file must be a regular file (a symlink is followed to one; a device or a FIFO is
// refused without being read) of its exact size. Saving commits the files it writes together
// (machine_commit.h), so an interrupted save leaves the old files or the new ones, never a mixture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vortline::platform {

inline constexpr int kMachineFormat = 1;
inline constexpr uint32_t kBiosSegmentSizeBytes = 0x10000;
inline constexpr uint32_t kCmosSizeBytes = 128;
inline constexpr unsigned kMaxFlashParts = 2;
// No file of a machine is larger: the largest flash part holds 1 MB.
inline constexpr uint32_t kMaxMachineFileBytes = 0x100000;

struct MachinePart {
  std::string name;  // catalogue name of the part
  std::string file;  // contents, exactly the part's size
  std::vector<std::string> faults;
  std::vector<std::string> lockouts;  // "lower", "upper": set by the part's own command
  std::vector<uint8_t> contents;
};

struct MachineOptions {
  bool refuseMappings = false;   // MapPhysical refuses; callers fall back to physical addresses
  bool allocationFails = false;  // the program's heap and conventional memory are exhausted
  bool rpAt12V = false;          // the board holds RP# at 12 V: 28F..BX boot blocks writable
};

struct MachineDescription {
  std::string directory;
  std::string board;
  std::vector<MachinePart> parts;
  std::string biosSegmentFile = "bios-segment.bin";
  std::string cmosFile = "cmos.bin";
  std::vector<uint8_t> biosSegment;  // 64 KB at 0xF0000
  std::vector<uint8_t> cmos;         // 128 bytes
  MachineOptions options;
};

// Reads and checks a machine directory. The size of each part's file is checked against
// `partSize(name)`, which returns 0 for an unknown part; `boardKnown(name)` vets the board.
bool LoadMachineDirectory(const std::string& directory, MachineDescription& out, std::string& error,
                          const std::function<uint32_t(const std::string&)>& partSize,
                          const std::function<bool(const std::string&)>& boardKnown);

// The catalogue-free core of the loader: JSON and files only.
bool ReadMachineDirectory(const std::string& directory, MachineDescription& out,
                          std::string& error);

// The text of machine.json for `machine`.
std::vector<uint8_t> MachineJson(const MachineDescription& machine);

// Writes machine.json and every binary file as one save; creates the directory when missing.
// The caller holds the directory's lock.
bool WriteMachineDirectory(const MachineDescription& machine, std::string& error);
// Writes the files a run may change, flash contents and CMOS, as one save.
bool SaveMachineState(const MachineDescription& machine, std::string& error);

// Writes `bytes` to `path` through a temporary file in the same directory and a rename.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& error);
// Reads a file to its end; one that holds more than `limit` bytes (a device such as /dev/zero
// never ends) is refused.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                   size_t limit = kMaxMachineFileBytes);
// Reads a regular file (a symlink is followed) of exactly `expected` bytes (0: any size up to
// `limit`); a device, a FIFO or a file of another size is refused with one line, unread.
bool ReadRegularFile(const std::string& path, uint32_t expected, uint32_t limit,
                     std::vector<uint8_t>& bytes, std::string& error);

// The directory of the default machine: $XDG_STATE_HOME/vortline/machine, else
// $HOME/.local/state/vortline/machine. Empty when neither variable is set.
std::string DefaultMachineDirectory();

}  // namespace vortline::platform
