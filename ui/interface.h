// What the menus of the interactive mode work with: the screen and the program's run (its
// state, module system and collection).
#pragma once

#include <cstdint>

#include "modules/module_system.h"
#include "run/program.h"
#include "ui/screen.h"

namespace vortline::ui {

struct Interface {
  Interface(Screen& s, run::Program& p) : screen(s), program(p), modules(p.modules) {}

  Screen& screen;
  run::Program& program;
  modules::ModuleSystem& modules;  // the program's
};

}  // namespace vortline::ui
