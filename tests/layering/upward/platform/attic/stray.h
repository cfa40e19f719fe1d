// A folder of platform/ that the check has no room for: the check must refuse it.
#include "platform/machine/machine.h"
