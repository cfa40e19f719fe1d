// vortline-make-font: builds the program's screen font at build time.
//
//   vortline-make-font OUT.FON FONT.psf[.gz]...
//
// Reads the console fonts (PSF, gzip-compressed or not), takes code page 437 characters 1 to
// 254 from them in the order given (see cp437_face.h) and writes one FNT 2.0 raster face in a
// .FON file. Fails, naming what is missing, when a character is in none of the fonts.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/font/cp437_face.h"
#include "tools/font/fon_writer.h"
#include "tools/font/psf_reader.h"

namespace {

// The whole file, unpacked when it is gzip data (zlib reads plain files as they are).
std::optional<std::vector<uint8_t>> ReadMaybeGzipped(const char* path) {
  gzFile f = gzopen(path, "rb");
  if (f == nullptr) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  int n = 0;
  while ((n = gzread(f, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool ok = n == 0;
  gzclose(f);
  if (!ok) return std::nullopt;
  return bytes;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "vortline-make-font: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vortline::tools;
  if (argc < 3) return Fail("usage: vortline-make-font OUT.FON FONT.psf[.gz]...");
  std::vector<PsfFont> sources;
  for (int i = 2; i < argc; ++i) {
    const auto bytes = ReadMaybeGzipped(argv[i]);
    if (!bytes) return Fail(std::string("cannot read ") + argv[i]);
    auto font = ReadPsf(*bytes);
    if (!font) return Fail(std::string(argv[i]) + ": not a PSF console font");
    sources.push_back(std::move(*font));
  }
  std::string error;
  const auto face = BuildCp437Face(sources, &error);
  if (!face) return Fail(error);
  FonOptions options;
  options.copyright = "(C) 2000, 2001 Dmitry Bolkhovityanov; console-setup VGA16";
  const auto fon = WriteFonFile({*face}, options, &error);
  if (!fon) return Fail(error);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(fon->data()), static_cast<std::streamsize>(fon->size()));
  out.close();
  if (!out) return Fail(std::string("cannot write ") + argv[1]);
  return 0;
}
