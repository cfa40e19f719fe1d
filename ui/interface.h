// What the menus of the interactive mode work with: the screen and the program's run (its
// state, module system and collection).
#pragma once

#include <cstdint>

#include "driver/program.h"
#include "modules/module_system.h"
#include "ui/screen.h"

namespace vortline::ui {

struct Interface {
  Interface(Screen& s, driver::Program& p, modules::ModuleSystem& m)
      : screen(s), program(p), modules(m) {}

  Screen& screen;
  driver::Program& program;
  modules::ModuleSystem& modules;
};

}  // namespace vortline::ui
