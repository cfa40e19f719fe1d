// What the switches of the command line do beyond setting a bit: the handlers of the switch
// table's rows, run in argument order after set-up.
#pragma once

#include "driver/switch_table.h"
#include "run/program.h"

namespace vortline::driver {

// /INFO (the four letters after the slash): the module information report; no menus follow.
// /I with other letters after it does nothing here.
void ModuleReportSwitch(run::Program& program, const Argument& argument);
// /-x: clears the bit of flag x.
void ClearFlagSwitch(run::Program& program, const Argument& argument);
// /S<file>: the command-line save, when both modules are there to read the part.
void SaveRomSwitch(run::Program& program, const Argument& argument);
// /T<n>: the retry count and its initial value; /T alone keeps them.
void RetryCountSwitch(run::Program& program, const Argument& argument);
// /U<file>: the collection imported from the file into the program file.
void ImportCollectionSwitch(run::Program& program, const Argument& argument);
// /F<file>: the font block's data replaced by the file's first bytes.
void FontSwitch(run::Program& program, const Argument& argument);
// /L and /X: the ITE8888 transfers.
void IteLoadSwitch(run::Program& program, const Argument& argument);
void IteSaveSwitch(run::Program& program, const Argument& argument);

}  // namespace vortline::driver
