// An include of the update from the run layer: the check must refuse it.
#include "update/update_steps.h"
// A header of its own room and one below: allowed.
#include "platform/machine/machine.h"
#include "run/program.h"
