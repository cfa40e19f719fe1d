// An include of a board from the flash parts: the check must refuse it.
#include "platform/sim/boards/it8888.h"
