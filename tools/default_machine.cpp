// The contents of a new default machine, built with the image fixtures.
#include "tools/default_machine.h"

#include "tools/fixtures/bios_fixture.h"

namespace vortline::tools {

bool FillDefaultMachine(platform::MachineDescription& machine, std::string& error) {
  if (machine.parts.empty()) {
    error = "the default machine has no flash part";
    return false;
  }
  fixtures::BiosImageOptions options;
  options.sizeBytes = static_cast<uint32_t>(machine.parts[0].contents.size());
  // The board's own DMI data, which an update keeps when KeepDmiData is on.
  options.dmiText = "DEFAULT MACHINE SERIAL 4711";
  const auto image = fixtures::BuildBiosImage(options, &error);
  if (!image) return false;
  machine.parts[0].contents = image->bytes;
  machine.biosSegment = fixtures::BuildRunningSegment(fixtures::SegmentOptionsFor(options)).bytes;
  return true;
}

}  // namespace vortline::tools
