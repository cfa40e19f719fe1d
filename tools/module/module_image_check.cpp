// Checks of an assembled module image.
#include "tools/module/module_image_check.h"

#include "modules/collection_layout.h"

namespace vortline::tools {

namespace mo = modules::module_offsets;

// Tests run in a fixed order and the first that fails is returned, so a caller sees one problem at
// a time. Later tests lean on earlier ones: the length makes the header readable, and the size
// match lets moduleSize stand for the image's length.
ImageProblem CheckModuleImage(std::span<const uint8_t> image) {
  using modules::kModuleHeaderSizeBytes;
  const auto problem = [](ImageProblemSite site, std::string what) {
    return ImageProblem{site, std::move(what)};
  };
  // Has to precede ReadModuleHeader, which gets a bare pointer and no length.
  if (image.size() < kModuleHeaderSizeBytes) {
    return problem(ImageProblemSite::Header,
                   std::to_string(image.size()) + " bytes, shorter than the 60-byte module header");
  }
  if (image.size() > modules::kModuleAreaSizeBytes) {
    return problem(ImageProblemSite::Header,
                   std::to_string(image.size()) +
                       " bytes, more than the collection's 34,816 bytes of module space");
  }
  const modules::ModuleHeader h = modules::ReadModuleHeader(image.data());
  if (h.moduleSize != image.size()) {
    return problem(ImageProblemSite::Header,
                   "moduleSize is " + std::to_string(h.moduleSize) + " but the module is " +
                       std::to_string(image.size()) + " bytes (moduleSize counts header and code)");
  }
  if (!h.IsChipset() && !h.IsFlash()) {
    return problem(ImageProblemSite::Header, "moduleKind is " + std::to_string(h.moduleKind) +
                                                 "; a module is a chipset (0) or flash part (1)");
  }
  // Half-open range: with a 200-byte module, entries 60 to 199 pass, while 59 (header) and 200
  // (past the end) do not.
  const auto inCode = [&](uint32_t entry) {
    return entry >= kModuleHeaderSizeBytes && entry < h.moduleSize;
  };
  const auto entryProblem = [&](const char* field, uint32_t entry) {
    return field + std::string(" is ") + std::to_string(entry) + ", outside the module's code (" +
           std::to_string(kModuleHeaderSizeBytes) + " to " + std::to_string(h.moduleSize - 1) + ")";
  };
  if (!inCode(h.entryA)) return problem(ImageProblemSite::EntryA, entryProblem("entryA", h.entryA));
  if (!inCode(h.entryB)) return problem(ImageProblemSite::EntryB, entryProblem("entryB", h.entryB));
  // Looks at the field's last byte alone: 13 characters leave it as the NUL, a 14th would fill it.
  // The read stays inside the image since the header length was checked.
  const auto nameTooLong = [&](uint32_t offset) {
    return image[offset + modules::kModuleNameSizeBytes - 1] != 0;
  };
  if (nameTooLong(mo::kBrandName)) {
    return problem(ImageProblemSite::Header, "brandName has more than 13 characters");
  }
  if (nameTooLong(mo::kCodeName)) {
    return problem(ImageProblemSite::Header, "codeName has more than 13 characters");
  }
  // A default ImageProblem has site None, which is what Sound() tests.
  return {};
}

}  // namespace vortline::tools
