// A small file system of a test's own, for the cases of a full or read-only directory: a tmpfs
// mounted in a mount namespace private to the test process (the programs it starts inherit
// it), so nothing outside the test sees it.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace vortline::testing {

// Mounts a tmpfs of `sizeBytes` at `path` (created when missing); false where this run may
// not mount. The caller unmounts it (umount2 with MNT_DETACH).
inline bool MountScratchFileSystem(const std::filesystem::path& path, uint64_t sizeBytes) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  std::filesystem::create_directory(path);
  const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0755";
  return ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace vortline::testing
