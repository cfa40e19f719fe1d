// The font file the screen set-up hands to the graphics library: the .FON unpacked from the
// program's font block, written under its fixed name in the current directory.
//
// A file of that name that is already there is never truncated, registered or deleted: the
// file is created exclusively, and when that fails (the name exists, the directory is
// read-only, ...) the screen goes on with the library's default font. The name leaves the
// directory as soon as the bytes are written (signals held meanwhile); the library reads the
// still-open file through /proc/self/fd, so no crash or signal after that can leave it behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vortline::ui {

inline constexpr const char* kFontFileName = "#@!~$%^&.FON";

class TemporaryFontFile {
 public:
  TemporaryFontFile() = default;
  ~TemporaryFontFile();
  TemporaryFontFile(const TemporaryFontFile&) = delete;
  TemporaryFontFile& operator=(const TemporaryFontFile&) = delete;

  // Creates the file in the current directory and writes `bytes`; false, with nothing created
  // and nothing existing touched, when it cannot.
  bool Create(std::span<const uint8_t> bytes);
  // A name the graphics library can open the written file by; empty when none was created.
  std::string Path() const;
  // Gives the open file up.
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace vortline::ui
