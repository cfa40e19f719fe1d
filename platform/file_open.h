// Opening files whose names come from the user without waiting on them. A FIFO opened for
// reading normally waits for a writer, and one opened for writing for a reader; a run must never
// hang there. Both opens here return at once (a FIFO without a writer reads as empty, one without
// a reader cannot be created: ENXIO) and then behave as ordinary blocking streams, so what is
// read stays bounded by what the caller asks for.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vortline::platform {

namespace file_open_detail {
inline std::FILE* Stream(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) ::close(fd);
  return stream;
}
}  // namespace file_open_detail

// As fopen(path, "rb").
inline std::FILE* OpenForReading(const char* path) {
  return file_open_detail::Stream(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC), "rb");
}

// As fopen(path, "wb"): created or truncated.
inline std::FILE* CreateForWriting(const char* path) {
  return file_open_detail::Stream(
      ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666), "wb");
}

}  // namespace vortline::platform
