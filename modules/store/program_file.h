// Reading and replacing the program's own file.
//
// A running executable cannot be opened for writing, and a rewrite in place that is cut off
// leaves a broken program. So a rewrite never writes into the program file: it writes the
// complete new contents to a new file in the same directory, flushes it to the disk, and
// renames it over the program file, keeping its mode bits (and its owner where that can be
// set). Until the rename the old file is untouched; after it the new one is whole. A symbolic
// link is followed, so the link stays and the program it names is replaced.
//
// Two programs may rewrite one program file at once (two sessions of one executable, or a
// session and `vortline-module`). Each rewrite therefore reads, patches and renames under an
// exclusive lock on the directory that holds the file: the directory stays the same object
// when the new file is renamed over the old one, which a lock on the file itself would not.
// Under that lock any new file a killed rewrite left behind is removed as well.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "modules/store/store_result.h"

namespace vortline::modules {

// The largest program file a rewrite takes on: far more than the program, far less than the
// memory it runs in.
inline constexpr uint64_t kProgramFileLimitBytes = 64ull << 20;

// The file operations of a replacement that can fail once the new file exists. A test puts in
// its own to fail the way a full disk or a vanished directory does; the defaults are the
// system's.
struct ProgramFileIo {
  ssize_t (*write)(int fd, const void* data, size_t sizeBytes) = ::write;
  int (*fsync)(int fd) = ::fsync;
  int (*rename)(const char* from, const char* to) = ::rename;
  // How long a rewrite waits for another one of the same directory to end before it refuses.
  int lockWaitMs = 3000;
};

// The whole of the file `path`. Refused (ProgramFile) when it cannot be read, is not a regular
// file, or is longer than kProgramFileLimitBytes.
StoreResult ReadProgramFile(const std::string& path, std::vector<uint8_t>& contents);

// Changes the program file's contents in memory and puts them in its place.
using ProgramFilePatch = std::function<StoreResult(std::vector<uint8_t>& contents)>;

// One read-patch-rename of the file `path`, all of it under the directory's lock: the whole
// file is read, `patch` changes it (or refuses, and nothing is written), and the result
// replaces the file as described above. Refused (ProgramFile) when the file belongs to an
// installed package (package_owner.h), or when the lock is still held by another rewrite after
// io.lockWaitMs, or cannot be had; on any refusal the file is as it was
// and no new file is left behind.
StoreResult RewriteProgramFile(const std::string& path, const ProgramFilePatch& patch,
                               const ProgramFileIo& io = {});

inline constexpr size_t kSignatureNotFound = static_cast<size_t>(-1);

// The first position at which the four bytes of `signature` stand, or kSignatureNotFound.
size_t FindSignature(std::span<const uint8_t> bytes, const std::array<uint8_t, 4>& signature);

}  // namespace vortline::modules
