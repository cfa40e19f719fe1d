// The .FON reader over files made by our writer: FNT 2.0 and 3.0 read back glyph for glyph,
// fonts that are not raster skipped, and every kind of broken offset or count a failed read.
#include "platform/graphics/fon_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "tools/font/fon_writer.h"

namespace vortline::platform {
namespace {

using tools::FntVersion;
using tools::FonOptions;
using tools::WriteFonFile;

// Glyphs of several widths (0, 5, 8, 12, 17 pixels) with a pattern that differs per row,
// column byte and character, so a mixed-up row or column order shows.
RasterFont PatternFont(std::string face, uint16_t height, uint8_t first, uint8_t last) {
  RasterFont font;
  font.faceName = std::move(face);
  font.pixelHeight = height;
  font.ascent = static_cast<uint16_t>(height * 3 / 4);
  font.firstChar = first;
  font.lastChar = last;
  font.defaultChar = static_cast<uint8_t>(first + (last - first) / 2);
  static constexpr uint16_t kWidths[] = {0, 5, 8, 12, 17};
  for (unsigned c = first; c <= last; ++c) {
    RasterGlyph g;
    g.width = kWidths[c % std::size(kWidths)];
    const size_t columns = (g.width + 7u) / 8;
    for (size_t row = 0; row < height; ++row) {
      for (size_t col = 0; col < columns; ++col) {
        uint8_t v = static_cast<uint8_t>(c * 7 + row * 13 + col * 101);
        if (col + 1 == columns && g.width % 8 != 0)
          v &= static_cast<uint8_t>(0xFF << (8 - g.width % 8));
        g.bits.push_back(v);
      }
    }
    font.glyphs.push_back(std::move(g));
  }
  return font;
}

std::vector<uint8_t> Write(const std::vector<RasterFont>& fonts, FntVersion version) {
  FonOptions options;
  options.version = version;
  std::string error;
  auto bytes = WriteFonFile(fonts, options, &error);
  EXPECT_TRUE(bytes) << error;
  return bytes ? *bytes : std::vector<uint8_t>{};
}

void ExpectSameFont(const RasterFont& got, const RasterFont& want) {
  EXPECT_EQ(got.faceName, want.faceName);
  EXPECT_EQ(got.pixelHeight, want.pixelHeight);
  EXPECT_EQ(got.ascent, want.ascent);
  EXPECT_EQ(got.firstChar, want.firstChar);
  EXPECT_EQ(got.lastChar, want.lastChar);
  EXPECT_EQ(got.defaultChar, want.defaultChar);
  ASSERT_EQ(got.glyphs.size(), want.glyphs.size());
  for (size_t k = 0; k < got.glyphs.size(); ++k) {
    EXPECT_EQ(got.glyphs[k].width, want.glyphs[k].width) << "glyph " << k;
    EXPECT_EQ(got.glyphs[k].bits, want.glyphs[k].bits) << "glyph " << k;
  }
}

uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void Set16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Set16(b, at, static_cast<uint16_t>(v));
  Set16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// Where things are in a file our writer made: the NE header, the resource table, and the
// RT_FONT entries (the writer puts the font directory's type record first, with one entry).
struct Layout {
  size_t ne = 0;
  size_t table = 0;
  unsigned shift = 0;
  size_t fontType = 0;  // the RT_FONT type record
  size_t FontEntry(size_t k) const { return fontType + 8 + 12 * k; }
};
Layout LayoutOf(const std::vector<uint8_t>& b) {
  Layout l;
  l.ne = Get16(b, 0x3C);
  l.table = l.ne + Get16(b, l.ne + 0x24);
  l.shift = Get16(b, l.table);
  l.fontType = l.table + 2 + 8 + 12;
  return l;
}
size_t FntAt(const std::vector<uint8_t>& b, size_t k) {
  const Layout l = LayoutOf(b);
  return size_t{Get16(b, l.FontEntry(k))} << l.shift;
}

TEST(FonReader, ReadsBackWhatTheWriterWrote) {
  const std::vector<RasterFont> fonts = {PatternFont("Pattern 16", 16, 1, 254),
                                         PatternFont("Small", 7, 32, 40),
                                         PatternFont("One", 3, 'A', 'A')};
  for (const FntVersion version : {FntVersion::V2, FntVersion::V3}) {
    SCOPED_TRACE(static_cast<int>(version));
    const auto read = ReadFonFile(Write(fonts, version));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), fonts.size());
    for (size_t k = 0; k < fonts.size(); ++k) ExpectSameFont((*read)[k], fonts[k]);
  }
}

TEST(FonReader, GlyphRowsComeFromColumnMajorStorage) {
  // One 12-pixel glyph, two rows: the file stores column 0 (rows 0, 1) then column 1.
  RasterFont font;
  font.faceName = "Tiny";
  font.pixelHeight = 2;
  font.firstChar = font.lastChar = font.defaultChar = 'x';
  font.glyphs = {{12, {0x81, 0xF0, 0x42, 0x30}}};
  auto bytes = Write({font}, FntVersion::V2);
  const size_t fnt = FntAt(bytes, 0);
  const size_t bits = fnt + Get16(bytes, fnt + 118 + 2);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + bits, bytes.begin() + bits + 4),
            (std::vector<uint8_t>{0x81, 0x42, 0xF0, 0x30}));
  const auto read = ReadFonFile(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[0].glyphs[0].bits, font.glyphs[0].bits);
}

TEST(FonReader, SkipsVectorAndColourFonts) {
  const std::vector<RasterFont> fonts = {PatternFont("First", 8, 32, 126),
                                         PatternFont("Second", 10, 32, 126)};
  // Vector: dfType bit 0 (both layouts). Colour: FNT 3.0 dfFlags 16-colour.
  struct Case {
    const char* name;
    FntVersion version;
    size_t field;
    uint16_t value;
  };
  for (const Case& c :
       {Case{"vector 2.0", FntVersion::V2, 66, 1}, Case{"vector 3.0", FntVersion::V3, 66, 1},
        Case{"16-colour 3.0", FntVersion::V3, 118, 0x20}}) {
    SCOPED_TRACE(c.name);
    auto bytes = Write(fonts, c.version);
    Set16(bytes, FntAt(bytes, 0) + c.field, c.value);
    const auto read = ReadFonFile(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].faceName, "Second");
    // With the second one changed too, nothing raster is left.
    Set16(bytes, FntAt(bytes, 1) + c.field, c.value);
    EXPECT_FALSE(ReadFonFile(bytes));
  }
}

TEST(FonReader, LastResourceRoundedPastTheFileEndIsRead) {
  auto bytes = Write({PatternFont("Cut", 9, 32, 90)}, FntVersion::V3);
  // The writer pads to the alignment; a file without the padding must read the same.
  const auto padded = ReadFonFile(bytes);
  ASSERT_TRUE(padded);
  while (bytes.back() == 0 && bytes[bytes.size() - 2] == 0) bytes.pop_back();
  const auto cut = ReadFonFile(bytes);
  ASSERT_TRUE(cut);
  ExpectSameFont((*cut)[0], (*padded)[0]);
}

TEST(FonReader, BrokenOffsetsAndCountsAreFailedReads) {
  const auto good = Write({PatternFont("Good", 16, 1, 254)}, FntVersion::V2);
  const Layout l = LayoutOf(good);
  const size_t fnt = FntAt(good, 0);
  using Edit = void (*)(std::vector<uint8_t>&, const Layout&, size_t);
  struct Case {
    const char* name;
    Edit edit;
  };
  const Case cases[] = {
      {"not MZ", [](auto& b, auto&, size_t) { b[0] = 'Z'; }},
      {"NE pointer past the end", [](auto& b, auto&, size_t) { Set32(b, 0x3C, 0xFFFFFFF0); }},
      {"NE pointer leaves no header",
       [](auto& b, auto&, size_t) { Set32(b, 0x3C, static_cast<uint32_t>(b.size() - 8)); }},
      {"not NE", [](auto& b, auto& t, size_t) { b[t.ne + 1] = 'X'; }},
      {"resource table past the end",
       [](auto& b, auto& t, size_t) { Set16(b, t.ne + 0x24, 0xFFF0); }},
      {"alignment shift 17", [](auto& b, auto& t, size_t) { Set16(b, t.table, 17); }},
      {"resource count past the table",
       [](auto& b, auto& t, size_t) { Set16(b, t.fontType + 2, 0x7FFF); }},
      {"no end of the type records", [](auto& b, auto& t, size_t) { b.resize(t.FontEntry(1)); }},
      {"resource offset past the end",
       [](auto& b, auto& t, size_t) { Set16(b, t.FontEntry(0), 0xFFFF); }},
      {"FNT version 1.0", [](auto& b, auto&, size_t f) { Set16(b, f, 0x0100); }},
      {"FNT header cut by the resource length",
       [](auto& b, auto& t, size_t) {
         Set16(b, t.FontEntry(0) + 2, 4);  // 64 bytes: less than the 118-byte header
       }},
      {"pixel height 0", [](auto& b, auto&, size_t f) { Set16(b, f + 88, 0); }},
      {"pixel height past the bitmaps", [](auto& b, auto&, size_t f) { Set16(b, f + 88, 0x4000); }},
      {"last character before the first", [](auto& b, auto&, size_t f) { b[f + 96] = 0; }},
      {"glyph offset past the resource",
       [](auto& b, auto&, size_t f) { Set16(b, f + 118 + 4 * 200 + 2, 0xFFF0); }},
      {"glyph width past the resource",
       [](auto& b, auto&, size_t f) { Set16(b, f + 118 + 4 * 253, 0xFFFF); }},
      {"face name past the resource",
       [](auto& b, auto&, size_t f) { Set32(b, f + 105, 0x7FFFFFFF); }},
      {"face name without its end",
       [](auto& b, auto&, size_t f) {
         const size_t face = f + (b[f + 105] | b[f + 106] << 8);
         std::fill(b.begin() + static_cast<long>(face), b.end(), 'A');
       }},
  };
  ASSERT_TRUE(ReadFonFile(good));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = good;
    c.edit(bytes, l, fnt);
    EXPECT_FALSE(ReadFonFile(bytes));
  }
}

TEST(FonReader, EveryCharacterTableEntryIsChecked) {
  // FNT 3.0 offsets are dwords: one past the resource fails even when the rest are fine.
  auto bytes = Write({PatternFont("Three", 5, 'a', 'c')}, FntVersion::V3);
  const size_t fnt = FntAt(bytes, 0);
  ASSERT_TRUE(ReadFonFile(bytes));
  Set32(bytes, fnt + 148 + 6 * 2 + 2, 0x10000);
  EXPECT_FALSE(ReadFonFile(bytes));
}

TEST(FonReader, SharedBitmapsCannotInflateWithoutBound) {
  // 256 glyphs whose table entries all claim one 2,040-pixel-wide bitmap over the whole
  // resource: 16.6 MB of rows from a 65 KB resource. Once is within the reader's bound; the
  // same resource listed a second time passes it, and the read fails instead of allocating on.
  RasterFont font;
  font.faceName = "Wide";
  font.pixelHeight = 255;
  font.firstChar = 0;
  font.lastChar = 255;
  for (int c = 0; c < 256; ++c) font.glyphs.push_back({8, std::vector<uint8_t>(255, 0x55)});
  auto bytes = Write({font}, FntVersion::V3);
  const Layout l = LayoutOf(bytes);
  const size_t fnt = FntAt(bytes, 0);
  const uint32_t bits = bytes[fnt + 150] | bytes[fnt + 151] << 8 | bytes[fnt + 152] << 16;
  for (int c = 0; c < 256; ++c) {
    Set16(bytes, fnt + 148 + 6 * c, 2040);
    Set32(bytes, fnt + 148 + 6 * c + 2, bits);
  }
  const auto once = ReadFonFile(bytes);
  ASSERT_TRUE(once);
  EXPECT_EQ((*once)[0].glyphs[255].bits.size(), 255u * 255u);
  // The font directory's type record and entry become a second RT_FONT for the same resource.
  const size_t dirType = l.table + 2;
  Set16(bytes, dirType, 0x8008);
  std::copy(bytes.begin() + static_cast<long>(l.FontEntry(0)),
            bytes.begin() + static_cast<long>(l.FontEntry(1)),
            bytes.begin() + static_cast<long>(dirType + 8));
  EXPECT_FALSE(ReadFonFile(bytes));
}

TEST(FonReader, EveryPrefixAndRandomDamageStaysInBounds) {
  const auto good =
      Write({PatternFont("Prefix", 12, 30, 80), PatternFont("B", 4, 60, 61)}, FntVersion::V3);
  const auto full = ReadFonFile(good);
  ASSERT_TRUE(full);
  for (size_t n = 0; n < good.size(); ++n) {
    const auto read = ReadFonFile(std::span(good).first(n));
    if (read) {
      EXPECT_EQ(read->size(), full->size()) << "prefix " << n;
    }
  }
  std::minstd_rand rng(17);
  for (int k = 0; k < 2000; ++k) {
    auto bytes = good;
    for (int e = 0; e < 4; ++e) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    (void)ReadFonFile(bytes);
  }
}

}  // namespace
}  // namespace vortline::platform
