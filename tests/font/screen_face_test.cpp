// The screen face: console fonts read from PSF1 and PSF2 with their Unicode tables, code page
// 437 characters looked up in them in order, and the face the build made (build/font) as the
// program's font block carries it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "image/lzh_decoder.h"
#include "modules/builtin_store.h"
#include "modules/collection_layout.h"
#include "platform/console/cp437.h"
#include "platform/graphics/fon_reader.h"
#include "tools/font/cp437_face.h"
#include "tools/font/psf_reader.h"

namespace vortline::tools {
namespace {

using Bytes = std::vector<uint8_t>;

// A PSF1 font of 256 8x16 glyphs, glyph g filled with byte g, whose table lists `codePoints[g]`
// (and a sequence entry that must not count).
Bytes Psf1(const std::map<size_t, std::vector<uint16_t>>& codePoints) {
  Bytes b = {0x36, 0x04, 0x02, 16};
  for (unsigned g = 0; g < 256; ++g) b.insert(b.end(), 16, static_cast<uint8_t>(g));
  for (unsigned g = 0; g < 256; ++g) {
    if (const auto it = codePoints.find(g); it != codePoints.end()) {
      for (uint16_t u : it->second) {
        b.push_back(static_cast<uint8_t>(u));
        b.push_back(static_cast<uint8_t>(u >> 8));
      }
    }
    for (uint16_t u : {uint16_t{0xFFFE}, uint16_t{0x0041}, uint16_t{0x030A}, uint16_t{0xFFFF}}) {
      b.push_back(static_cast<uint8_t>(u));
      b.push_back(static_cast<uint8_t>(u >> 8));
    }
  }
  return b;
}

void Le32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A PSF2 font of `count` glyphs of the given size whose UTF-8 table gives glyph g `utf8[g]`.
Bytes Psf2(uint32_t count, uint32_t width, uint32_t height, const std::vector<std::string>& utf8) {
  Bytes b = {0x72, 0xB5, 0x4A, 0x86};
  const uint32_t glyphBytes = (width + 7) / 8 * height;
  for (uint32_t v : {0u, 32u, 1u, count, glyphBytes, height, width}) Le32(b, v);
  for (uint32_t g = 0; g < count; ++g)
    b.insert(b.end(), glyphBytes, static_cast<uint8_t>(0x80 | g));
  for (uint32_t g = 0; g < count; ++g) {
    if (g < utf8.size()) b.insert(b.end(), utf8[g].begin(), utf8[g].end());
    b.push_back(0xFF);
  }
  return b;
}

TEST(PsfReader, ReadsBothVersionsWithTheirTables) {
  const auto v1 = ReadPsf(Psf1({{0x41, {0x0041, 0x0391}}, {0xDB, {0x2588}}}));
  ASSERT_TRUE(v1);
  EXPECT_EQ(v1->width, 8u);
  EXPECT_EQ(v1->height, 16u);
  ASSERT_EQ(v1->glyphs.size(), 256u);
  EXPECT_EQ(v1->glyphs[0xDB], Bytes(16, 0xDB));
  EXPECT_EQ(v1->glyphOf.at(0x0041), 0x41u);  // the sequence entries "A" later do not count
  EXPECT_EQ(v1->glyphOf.at(0x0391), 0x41u);
  EXPECT_EQ(v1->glyphOf.at(0x2588), 0xDBu);
  EXPECT_FALSE(v1->glyphOf.contains(0x030A));

  const auto v2 = ReadPsf(Psf2(3, 10, 4, {"a\xE2\x96\x88", "", "\xF0\x9F\x98\x80"}));
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->bytesPerRow, 2u);
  EXPECT_EQ(v2->glyphs[2], Bytes(8, 0x82));
  EXPECT_EQ(v2->glyphOf.at('a'), 0u);
  EXPECT_EQ(v2->glyphOf.at(0x2588), 0u);
  EXPECT_EQ(v2->glyphOf.at(0x1F600), 2u);
}

TEST(PsfReader, DamagedFontsAreRefused) {
  const Bytes good1 = Psf1({});
  const Bytes good2 = Psf2(2, 8, 16, {"x", "y"});
  ASSERT_TRUE(ReadPsf(good1));
  ASSERT_TRUE(ReadPsf(good2));
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"PSF1 glyphs cut", Bytes(good1.begin(), good1.begin() + 1000)},
      {"PSF1 table cut", Bytes(good1.begin(), good1.end() - 1)},
      {"PSF2 table cut", Bytes(good2.begin(), good2.end() - 1)},
      {"PSF2 bad UTF-8", good2},
      {"PSF2 glyph count past the file", good2},
  };
  cases[4].bytes[cases[4].bytes.size() - 2] = 0x80;  // "y" -> a lone continuation byte
  cases[5].bytes[16] = 0xFF;
  cases[5].bytes[17] = 0xFF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ReadPsf(c.bytes));
  }
}

TEST(Cp437Face, TakesEachCharacterFromTheFirstFontThatHasIt) {
  // First font: every code page 437 glyph but 0xDB (full block) and 0x10 (listed under the
  // equivalent U+25B6). Second font: the full block.
  std::map<size_t, std::vector<uint16_t>> first;
  for (unsigned c = 1; c <= 254; ++c) {
    if (c == 0xDB) continue;
    const char32_t cp = c == 0x10 ? 0x25B6 : platform::Cp437Glyph(static_cast<uint8_t>(c));
    first[c] = {static_cast<uint16_t>(cp)};
  }
  const auto a = ReadPsf(Psf1(first));
  const auto b = ReadPsf(Psf1({{7, {0x2588}}}));
  ASSERT_TRUE(a && b);
  std::string error;
  const auto face = BuildCp437Face({*a, *b}, &error);
  ASSERT_TRUE(face) << error;
  EXPECT_EQ(face->firstChar, 1);
  EXPECT_EQ(face->lastChar, 254);
  EXPECT_EQ(face->ascent, 12);
  EXPECT_EQ(face->pixelHeight, 16);
  ASSERT_EQ(face->glyphs.size(), 254u);
  EXPECT_EQ(face->glyphs['A' - 1].bits, Bytes(16, 'A'));
  EXPECT_EQ(face->glyphs[0x10 - 1].bits, Bytes(16, 0x10));
  EXPECT_EQ(face->glyphs[0xDB - 1].bits, Bytes(16, 7));

  EXPECT_FALSE(BuildCp437Face({*a}, &error));
  EXPECT_NE(error.find("0xDB (U+2588)"), std::string::npos) << error;
  const auto wide = ReadPsf(Psf2(1, 9, 16, {"A"}));
  ASSERT_TRUE(wide);
  EXPECT_FALSE(BuildCp437Face({*wide, *a, *b}, &error));
}

// The face the build made and the font block of the built program.
std::filesystem::path BuildDir() {
  const char* dir = std::getenv("VORTLINE_BUILD_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path();
}
Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(ScreenFace, TheFontBlockUnpacksToTheBuiltFace) {
  const Bytes fon = ReadAll(BuildDir() / "font" / "vortline.fon");
  ASSERT_FALSE(fon.empty()) << "needs the build's font/vortline.fon";
  const auto block = modules::FontBlock();
  const std::span<const uint8_t> lzh = std::span(block).subspan(modules::kFontBlockHeaderSizeBytes);
  const auto header = image::ReadLzhBlockHeader(lzh);
  ASSERT_TRUE(header);
  EXPECT_LE(header->packedSizeBytes,
            modules::kFontBlockSizeBytes - modules::kFontBlockHeaderSizeBytes);
  Bytes unpacked(0x8800);
  const uint16_t length = image::LzhDecode(unpacked, lzh);
  unpacked.resize(length);
  EXPECT_EQ(unpacked, fon);

  const auto fonts = platform::ReadFonFile(unpacked);
  ASSERT_TRUE(fonts);
  ASSERT_EQ(fonts->size(), 1u);
  const platform::RasterFont& f = (*fonts)[0];
  EXPECT_EQ(f.pixelHeight, 16);
  EXPECT_EQ(f.ascent, 12);
  EXPECT_EQ(f.firstChar, 1);
  EXPECT_EQ(f.lastChar, 254);
  for (const auto& g : f.glyphs) EXPECT_EQ(g.width, 8);
  const auto glyph = [&](uint8_t c) { return f.glyphs[c - f.firstChar].bits; };
  EXPECT_EQ(glyph(0xDB), Bytes(16, 0xFF));  // full block
  EXPECT_EQ(glyph(' '), Bytes(16, 0x00));
  const Bytes lowerHalf = glyph(0xDC);
  EXPECT_EQ(Bytes(lowerHalf.begin(), lowerHalf.begin() + 8), Bytes(8, 0x00));
  EXPECT_EQ(Bytes(lowerHalf.begin() + 8, lowerHalf.end()), Bytes(8, 0xFF));
  const Bytes leftHalf = glyph(0xDD);
  EXPECT_EQ(leftHalf, Bytes(16, 0xF0));
  // Every printable character has pixels, and no two letters look alike.
  for (unsigned c = 0x21; c <= 0x7E; ++c)
    EXPECT_NE(glyph(static_cast<uint8_t>(c)), Bytes(16, 0)) << c;
  EXPECT_NE(glyph('O'), glyph('0'));
}

}  // namespace
}  // namespace vortline::tools
