// Includes of the flash parts and the core from a board: allowed.
#include "platform/sim/bus.h"
#include "platform/sim/flash/flash_part.h"
