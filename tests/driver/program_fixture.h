// A whole program over a FakeMachine: console echo captured in a temporary file, keys from a
// script, and a scratch directory for the files a test names on the command line.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run/program.h"
#include "driver/startup.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "tests/console/captured_echo.h"
#include "tests/driver/fake_machine.h"
#include "tests/driver/usage_text.h"

namespace vortline::testing {

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vortline-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Creates `name` with `sizeBytes` bytes of a counting pattern; returns its full path.
  std::string MakeFile(const std::string& name, size_t sizeBytes) const {
    const std::filesystem::path file = path_ / name;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    for (size_t i = 0; i < sizeBytes; ++i) std::fputc(static_cast<int>(i * 7 % 251), out);
    std::fclose(out);
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

class ProgramFixture {
 public:
  // Without keys of its own a run that ends in menu mode leaves it at once (kLeaveMenuKeys).
  // The menus draw on a headless display.
  explicit ProgramFixture(std::vector<platform::KeyCode> keys = kLeaveMenuKeys)
      : keyboard(platform::MakeScriptKeySource(std::move(keys))) {
    setenv("VORTLINE_DISPLAY", "headless", 1);
  }
  ProgramFixture(const ProgramFixture&) = delete;
  ProgramFixture& operator=(const ProgramFixture&) = delete;

  int Run(const std::vector<std::string>& args) {
    // A program file that does not exist: nothing a test runs may rewrite a real one.
    return driver::RunProgram(program, "/nonexistent/vortline-test/vortline", args);
  }

  // Every byte the console has echoed so far.
  std::string Output() const { return echo.Bytes(); }

  FakeMachine machine;
  CapturedEcho echo;
  platform::Console console{machine.LowMemory(), echo.Fd(), platform::EchoMode::Raw};
  platform::Keyboard keyboard;
  run::Program program{machine, console, keyboard};
};

}  // namespace vortline::testing
