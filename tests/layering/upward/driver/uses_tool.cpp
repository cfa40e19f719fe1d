// An include of a tool from the driver: the check must refuse it.
#include "tools/fixtures/bios_fixture.h"
