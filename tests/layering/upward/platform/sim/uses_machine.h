// Includes of the machines from the simulated PC (the platform root, the simulated machine, the
// Machine interface): the check must refuse each.
#include "platform/machine/machine.h"
#include "platform/machine_factory.h"
#include "platform/simulated/simulated_machine.h"
