// The checks a module image must pass to be a module file: what `vortline-module build` proves
// of what NASM assembled, and what `run` asks of the file it is given before it runs anything.
// The store's insert (modules/store/module_edits.h) makes its own checks of a file; these go
// further, to what the program needs of a module to call it: entry offsets inside the module's
// own code and names that fit their fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vortline::tools {

// Where in a module source a problem of its image belongs: the header macro, or one of the two
// routine labels.
enum class ImageProblemSite { None, Header, EntryA, EntryB };

struct ImageProblem {
  ImageProblemSite site = ImageProblemSite::None;
  std::string what;  // one line, empty when the image is sound

  bool Sound() const { return site == ImageProblemSite::None; }
};

// Checks an image as NASM wrote it or as a module file holds it (the link field is not judged):
// at least a module header and at most the collection's 34,816 bytes of module space, moduleSize
// equal to the image's length, a kind of 0 (chipset) or 1 (flash part), both entry offsets in
// the code behind the header, and both names at most 13 characters (a NUL in the last byte).
ImageProblem CheckModuleImage(std::span<const uint8_t> image);

}  // namespace vortline::tools
