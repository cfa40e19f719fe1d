// Fuzz target: any bytes as a BIOS image and as a running BIOS segment, through every search,
// the module walk and extraction into a 64 KB destination, the checks and the DMI pointer walk.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "image/bios_file_check.h"
#include "image/image_layout.h"
#include "image/running_bios.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vortline::image;
  const std::span<const uint8_t> image(data, size);
  const std::span<const uint8_t> segment = image.first(std::min<size_t>(size, 0x10000));

  (void)ClassifyBiosImage(image);
  (void)FindQuendalId(image);
  (void)FindQuendalSignature(image);
  (void)FindBs1Record(image);
  (void)FindBbssRecord(image);
  std::vector<uint8_t> low(0x10000);
  for (uint8_t type = 0; type < 4; ++type) {
    const auto at = FindImageModule(image, type);
    if (at && *at + kImageModuleHeaderBytes > size) std::abort();
    (void)ExtractImageModule(image, type, low);
  }
  (void)ProbeRunningBios(segment);
  (void)FindDmiDescriptor(segment);
  (void)FindDmiDescriptor(image, 0);
  (void)CheckBiosTag(segment, low);
  (void)CheckBoardId(segment, image);
  return 0;
}
