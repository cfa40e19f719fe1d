// vortline-make-font: builds the program's fonts at build time.
//
//   vortline-make-font OUT.FON FONT.psf[.gz]...
//   vortline-make-font --default-font OUT.cpp FONT.psf[.gz]...
//
// Reads the console fonts (PSF, gzip-compressed or not) and takes code page 437 characters 1 to
// 254 from them in the order given (see cp437_face.h). The first form writes the 8x16 screen
// face as one FNT 2.0 raster face in a .FON file; the second writes the graphics platform's
// 8x8 default font as a C++ table. Fails, naming what is missing, when a character is in none
// of the fonts.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console/diagnostics.h"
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
  vortline::platform::Diagnose(text);
  return 1;
}

// The default font's table: 256 characters of 8 rows, 0 and 255 blank.
// `blank` names the characters the sources lack, which stay blank.
std::string DefaultFontSource(const vortline::platform::RasterFont& face,
                              const std::string& blank) {
  std::string text =
      "// Made by vortline-make-font --default-font from console-setup's VGA8 console fonts\n"
      "// (see tools/font/FONT-NOTICE): code page 437 in 8x8 cells, one byte a row.\n";
  if (!blank.empty()) text += "// Blank: " + blank + ".\n";
  text +=
      "#include <cstdint>\n\n"
      "namespace vortline::platform {\n\n"
      "extern const uint8_t kDefaultFontRows[256][8];\n"
      "const uint8_t kDefaultFontRows[256][8] = {\n";
  for (unsigned c = 0; c < 256; ++c) {
    const bool inFace = c >= face.firstChar && c <= face.lastChar;
    text += "    {";
    for (unsigned row = 0; row < 8; ++row) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X%s",
                    inFace ? face.glyphs[c - face.firstChar].bits[row] : 0, row < 7 ? ", " : "");
      text += byte;
    }
    text += "},\n";
  }
  return text + "};\n\n}  // namespace vortline::platform\n";
}

bool WriteFile(const char* path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vortline::tools;
  vortline::platform::SetDiagnosticsProgram("vortline-make-font");
  const bool defaultFont = argc > 1 && std::string(argv[1]) == "--default-font";
  const int first = defaultFont ? 2 : 1;
  if (argc < first + 2) {
    return Fail(
        "usage: vortline-make-font OUT.FON FONT.psf[.gz]...\n"
        "       vortline-make-font --default-font OUT.cpp FONT.psf[.gz]...");
  }
  const char* outPath = argv[first];
  std::vector<PsfFont> sources;
  for (int i = first + 1; i < argc; ++i) {
    const auto bytes = ReadMaybeGzipped(argv[i]);
    if (!bytes) return Fail(std::string("cannot read ") + argv[i]);
    auto font = ReadPsf(*bytes);
    if (!font) return Fail(std::string(argv[i]) + ": not a PSF console font");
    sources.push_back(std::move(*font));
  }
  std::string error;
  const auto face = BuildCp437Face(sources, &error, defaultFont ? 8 : 16, defaultFont);
  if (!face) return Fail(error);
  if (defaultFont) {
    const std::string source = DefaultFontSource(*face, error);
    if (!WriteFile(outPath, source.data(), source.size())) {
      return Fail(std::string("cannot write ") + outPath);
    }
    return 0;
  }
  FonOptions options;
  options.copyright = "(C) 2000, 2001 Dmitry Bolkhovityanov; console-setup VGA16";
  const auto fon = WriteFonFile({*face}, options, &error);
  if (!fon) return Fail(error);
  if (!WriteFile(outPath, fon->data(), fon->size())) {
    return Fail(std::string("cannot write ") + outPath);
  }
  return 0;
}
