// A whole program over a FakeMachine: console echo captured in a temporary file, keys from a
// script, and a scratch directory for the files a test names on the command line.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/startup.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "run/program.h"
#include "tests/console/captured_echo.h"
#include "tests/driver/fake_machine.h"
#include "tests/driver/usage_text.h"
#include "tests/support/scratch_directory.h"

namespace vortline::testing {

class ProgramFixture {
 public:
  // Without keys of its own a run that ends in menu mode leaves it at once (kLeaveMenuKeys).
  // The menus draw on a headless display.
  explicit ProgramFixture(std::vector<platform::KeyCode> keys = kLeaveMenuKeys)
      : keyboard(platform::MakeScriptKeySource(std::move(keys))) {
    program.settings.display = "headless";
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
