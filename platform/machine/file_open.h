// Opening files whose names come from the user without waiting on them. A FIFO opened for
// reading normally waits for a writer, and one opened for writing for a reader; a run must never
// hang there. Both opens here return at once (a FIFO without a writer reads as empty, one without
// a reader cannot be created: ENXIO) and then behave as ordinary blocking streams, so what is
// read stays bounded by what the caller asks for.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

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

// The path as the program resolves it: from the current directory when it is relative, without
// "." steps ("..", which may follow a link or a file, stays as it was written).
inline std::string ResolvedPath(std::string_view path) {
  if (path.empty()) return std::string();
  std::error_code error;
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) return std::string(path);
  std::filesystem::path resolved;
  for (const std::filesystem::path& step : absolute) {
    if (step != "." && !step.empty()) resolved /= step;
  }
  return resolved.string();
}

// "cannot ACTION PATH: CAUSE", the path resolved: what a refused file's line on standard error
// says (ACTION is, say, "read the BIOS file"); "cannot ACTION: no file name was given" for an
// empty name.
inline std::string RefusedFileText(std::string_view action, std::string_view path,
                                   std::string_view cause) {
  std::string text = "cannot ";
  text += action;
  // An empty name opens nothing, whatever the cause an open of it gave.
  if (path.empty()) return text + ": no file name was given";
  text += ' ';
  text += ResolvedPath(path);
  text += ": ";
  text += cause;
  return text;
}

// As OpenForReading, and a directory (which opens, then reads as nothing) is refused too. Null,
// with `cause` saying why ("No such file or directory", "is a directory"), when it does not open.
inline std::FILE* OpenForReading(const char* path, std::string& cause) {
  std::FILE* stream = OpenForReading(path);
  if (stream == nullptr) {
    cause = std::strerror(errno);
    return nullptr;
  }
  struct stat status {};
  if (::fstat(::fileno(stream), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(stream);
    cause = "is a directory";
    return nullptr;
  }
  return stream;
}

// As CreateForWriting; null with `cause` saying why when it cannot be created.
inline std::FILE* CreateForWriting(const char* path, std::string& cause) {
  std::FILE* stream = CreateForWriting(path);
  if (stream == nullptr) cause = std::strerror(errno);
  return stream;
}

}  // namespace vortline::platform
