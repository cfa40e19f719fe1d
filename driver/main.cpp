// vortline: BIOS flash-ROM update utility.
#include "driver/entry.h"
#include "platform/console/standard_streams.h"

int main(int argc, char** argv) {
  vortline::platform::OpenClosedStandardStreams();
  return vortline::driver::VortlineMain(argc, argv);
}
