// An include of the platform root from the simulated PC: the check must refuse it.
#include "platform/machine.h"
