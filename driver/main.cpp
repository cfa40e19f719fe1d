// vortline: BIOS flash-ROM update utility.
#include "driver/entry.h"

int main(int argc, char** argv) {
  return vortline::driver::VortlineMain(argc, argv);
}
