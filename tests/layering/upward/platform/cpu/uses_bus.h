// An include of the simulated PC from the executor: the check must refuse it.
#include "platform/sim/bus.h"
