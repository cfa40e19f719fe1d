// A fresh directory under the system's temporary directory, removed with everything in it when
// the test is done.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vortline::testing {

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vortline-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Empty when the directory could not be made.
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // The names in the directory, for telling that nothing was left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // Creates `name` with `sizeBytes` bytes of a counting pattern; returns its full path.
  std::string MakeFile(const std::string& name, size_t sizeBytes) const {
    const std::string file = File(name);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    for (size_t i = 0; i < sizeBytes; ++i) std::fputc(static_cast<int>(i * 7 % 251), out);
    std::fclose(out);
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vortline::testing
