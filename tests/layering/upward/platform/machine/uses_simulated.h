// An include of the simulated machine from the Machine interface: the check must refuse it.
#include "platform/simulated/machine_directory.h"
