// The contents of a new default machine, built with the synthetic image builder.
#include "driver/default_machine.h"

#include "image/bios_image_builder.h"

namespace vortline::driver {

bool FillDefaultMachine(platform::MachineDescription& machine, std::string& error) {
  if (machine.parts.empty()) {
    error = "the default machine has no flash part";
    return false;
  }
  image::synthetic::BiosImageOptions options;
  options.sizeBytes = static_cast<uint32_t>(machine.parts[0].contents.size());
  // The board's own DMI data, which an update keeps when KeepDmiData is on.
  options.dmiText = "DEFAULT MACHINE SERIAL 4711";
  const auto image = image::synthetic::BuildBiosImage(options, &error);
  if (!image) return false;
  machine.parts[0].contents = image->bytes;
  machine.biosSegment =
      image::synthetic::BuildRunningSegment(image::synthetic::SegmentOptionsFor(options)).bytes;
  return true;
}

}  // namespace vortline::driver
