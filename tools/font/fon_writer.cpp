// Lays out an NE .FON file around FNT raster font resources.
#include "tools/font/fon_writer.h"

#include <algorithm>
#include <cstring>

namespace vortline::tools {
namespace {

using platform::RasterFont;

class Out {
 public:
  size_t size() const { return b_.size(); }
  void U8(uint8_t v) { b_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Bytes(const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b_.insert(b_.end(), c, c + n);
  }
  void Zeros(size_t n) { b_.insert(b_.end(), n, 0); }
  void Pascal(const std::string& s) {
    U8(static_cast<uint8_t>(std::min<size_t>(s.size(), 255)));
    Bytes(s.data(), std::min<size_t>(s.size(), 255));
  }
  void AlignTo(size_t unit) {
    while (b_.size() % unit != 0) U8(0);
  }
  void Put16(size_t at, uint16_t v) {
    b_[at] = static_cast<uint8_t>(v);
    b_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    Put16(at, static_cast<uint16_t>(v));
    Put16(at + 2, static_cast<uint16_t>(v >> 16));
  }
  std::vector<uint8_t>& bytes() { return b_; }

 private:
  std::vector<uint8_t> b_;
};

std::nullopt_t Fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return std::nullopt;
}

constexpr size_t kFnt2HeaderBytes = 118;
constexpr size_t kFnt3HeaderBytes = 148;
constexpr size_t kFontDirEntryHeaderBytes = 113;  // FNT header up to and with dfFace, + reserved

// One FNT resource. The character table has one entry more than there are characters, as the
// format wants; it points at a blank glyph of the average width.
std::optional<std::vector<uint8_t>> BuildFnt(const RasterFont& font, const FonOptions& options,
                                             std::string* error) {
  const bool v3 = options.version == FntVersion::V3;
  const size_t count = size_t{font.lastChar} - font.firstChar + 1;
  if (font.lastChar < font.firstChar || font.glyphs.size() != count || font.pixelHeight == 0) {
    return Fail(error, "font '" + font.faceName + "': glyphs do not match its character range");
  }
  uint16_t maxWidth = 0;
  uint32_t widthSum = 0;
  bool fixed = true;
  for (const auto& g : font.glyphs) {
    if (g.bits.size() != (size_t{g.width} + 7) / 8 * font.pixelHeight) {
      return Fail(error, "font '" + font.faceName + "': a glyph's bits do not match its size");
    }
    fixed = fixed && g.width == font.glyphs.front().width;
    maxWidth = std::max(maxWidth, g.width);
    widthSum += g.width;
  }
  const auto avgWidth = static_cast<uint16_t>(widthSum / count);

  const size_t entry = v3 ? 6 : 4;
  Out f;
  f.U16(static_cast<uint16_t>(options.version));
  f.U32(0);  // dfSize, below
  char copyright[60] = {};
  std::memcpy(copyright, options.copyright.data(), std::min<size_t>(options.copyright.size(), 60));
  f.Bytes(copyright, 60);
  f.U16(0);  // raster
  f.U16(options.points);
  f.U16(96);  // vertical and horizontal resolution
  f.U16(96);
  f.U16(font.ascent);
  f.U16(0);  // internal and external leading
  f.U16(0);
  f.U8(0);  // italic, underline, strike-out
  f.U8(0);
  f.U8(0);
  f.U16(400);  // normal weight
  f.U8(options.charSet);
  f.U16(fixed ? font.glyphs.front().width : 0);
  f.U16(font.pixelHeight);
  f.U8(fixed ? 0x30 : 0x31);  // FF_MODERN; bit 0 set means variable pitch
  f.U16(avgWidth);
  f.U16(maxWidth);
  f.U8(font.firstChar);
  f.U8(font.lastChar);
  f.U8(static_cast<uint8_t>(font.defaultChar - font.firstChar));
  f.U8(static_cast<uint8_t>(' ' >= font.firstChar ? ' ' - font.firstChar : 0));
  size_t widthBytes = 0;
  for (const auto& g : font.glyphs) widthBytes += (g.width + 7) / 8;
  f.U16(static_cast<uint16_t>(std::min<size_t>((widthBytes + 1) & ~size_t{1}, 0xFFFF)));
  f.U32(0);  // no device name
  f.U32(0);  // dfFace, below
  f.U32(0);  // dfBitsPointer: set by the loader
  f.U32(0);  // dfBitsOffset, below
  f.U8(0);
  if (v3) {
    f.U32(fixed ? 0x11 : 0x12);  // DFF_FIXED or DFF_PROPORTIONAL, DFF_1COLOR
    f.Zeros(6);                  // A, B and C space
    f.U32(0);                    // no colour table
    f.Zeros(16);
  }
  const size_t table = f.size();
  if (table != (v3 ? kFnt3HeaderBytes : kFnt2HeaderBytes)) return Fail(error, "FNT header layout");
  f.Zeros((count + 1) * entry);
  const size_t bitsOffset = f.size();
  for (size_t k = 0; k <= count; ++k) {
    const uint16_t width = k < count ? font.glyphs[k].width : avgWidth;
    const size_t at = table + k * entry;
    f.Put16(at, width);
    if (v3) {
      f.Put32(at + 2, static_cast<uint32_t>(f.size()));
    } else {
      if (f.size() > 0xFFFF)
        return Fail(error, "font '" + font.faceName + "': too large for FNT 2.0");
      f.Put16(at + 2, static_cast<uint16_t>(f.size()));
    }
    const size_t columns = (size_t{width} + 7) / 8;
    for (size_t column = 0; column < columns; ++column) {
      for (size_t row = 0; row < font.pixelHeight; ++row) {
        f.U8(k < count ? font.glyphs[k].bits[row * columns + column] : 0);
      }
    }
  }
  const size_t face = f.size();
  f.Bytes(font.faceName.data(), font.faceName.size());
  f.U8(0);
  f.Put32(2, static_cast<uint32_t>(f.size()));
  f.Put32(105, static_cast<uint32_t>(face));
  f.Put32(113, static_cast<uint32_t>(bitsOffset));
  return std::move(f.bytes());
}

}  // namespace

std::optional<std::vector<uint8_t>> WriteFonFile(const std::vector<RasterFont>& fonts,
                                                 const FonOptions& options, std::string* error) {
  if (fonts.empty() || fonts.size() > 0x7FFF) return Fail(error, "no fonts to write");
  std::vector<std::vector<uint8_t>> fnts;
  for (const RasterFont& font : fonts) {
    auto fnt = BuildFnt(font, options, error);
    if (!fnt) return std::nullopt;
    fnts.push_back(std::move(*fnt));
  }
  // The font directory: the count, then per font its ordinal, the head of its FNT header,
  // and its (empty) device and face names.
  Out dir;
  dir.U16(static_cast<uint16_t>(fonts.size()));
  for (size_t k = 0; k < fonts.size(); ++k) {
    dir.U16(static_cast<uint16_t>(k + 1));
    dir.Bytes(fnts[k].data(), kFontDirEntryHeaderBytes - 4);
    dir.U32(0);
    dir.U8(0);
    dir.Bytes(fonts[k].faceName.data(), fonts[k].faceName.size());
    dir.U8(0);
  }

  constexpr unsigned kShift = 4;
  constexpr size_t kNe = 0x80;
  Out o;
  // DOS header and a stub that ends with exit code 1.
  o.Bytes("MZ", 2);
  o.U16(kNe + 8);  // bytes in the last page
  o.U16(1);        // pages
  o.U16(0);        // relocations
  o.U16(4);        // header paragraphs
  o.U16(0);
  o.U16(0xFFFF);
  o.U16(0);  // ss, sp
  o.U16(0xB8);
  o.U16(0);  // checksum, ip, cs
  o.U16(0);
  o.U16(0);
  o.U16(0x40);  // relocation table
  o.Zeros(0x3C - o.size());
  o.U32(kNe);
  const uint8_t stub[] = {0xB8, 0x01, 0x4C, 0xCD, 0x21};  // mov ax, 4C01h; int 21h
  o.Bytes(stub, sizeof stub);
  o.Zeros(kNe - o.size());

  // NE header; table offsets are filled in as the tables are laid out.
  o.Bytes("NE", 2);
  o.U8(5);  // linker version
  o.U8(10);
  o.Zeros(0x0C - 4);
  o.U16(0x8000);  // library module
  o.Zeros(0x36 - 0x0E);
  o.U8(2);  // Windows
  o.U8(0);
  o.Zeros(0x3E - 0x38);
  o.U16(0x0300);  // expected Windows version

  const auto rel = [&](size_t at) { return static_cast<uint16_t>(at - kNe); };
  o.Put16(kNe + 0x22, rel(o.size()));  // no segments
  o.Put16(kNe + 0x24, rel(o.size()));
  const size_t table = o.size();
  o.U16(kShift);
  o.U16(0x8007);  // RT_FONTDIR, one resource
  o.U16(1);
  o.U32(0);
  const size_t dirEntry = o.size();
  o.Zeros(12);
  o.U16(0x8008);  // RT_FONT
  o.U16(static_cast<uint16_t>(fonts.size()));
  o.U32(0);
  const size_t fontEntries = o.size();
  o.Zeros(12 * fonts.size());
  o.U16(0);
  const size_t dirName = o.size();
  o.Pascal("FONTDIR");
  o.U8(0);

  o.Put16(kNe + 0x26, rel(o.size()));  // resident names: the module name, ordinal 0
  o.Pascal(options.moduleName);
  o.U16(0);
  o.U8(0);
  o.Put16(kNe + 0x28, rel(o.size()));  // no module references
  o.Put16(kNe + 0x2A, rel(o.size()));  // imported names: empty
  o.U8(0);
  o.Put16(kNe + 0x04, rel(o.size()));  // entry table: empty
  o.Put16(kNe + 0x06, 2);
  o.U16(0);
  const size_t nonResident = o.size();  // the description Windows shows for a font file
  const std::string description = "FONTRES 100,96,96 : " + fonts.front().faceName + " " +
                                  std::to_string(fonts.front().pixelHeight);
  o.Pascal(description);
  o.U16(0);
  o.U8(0);
  o.Put32(kNe + 0x2C, static_cast<uint32_t>(nonResident));
  o.Put16(kNe + 0x20, static_cast<uint16_t>(o.size() - nonResident));
  o.Put16(kNe + 0x32, kShift);
  o.Put16(kNe + 0x34, static_cast<uint16_t>(fonts.size() + 1));

  // The resources, each starting on the alignment; lengths in alignment units, rounded up.
  const auto place = [&](size_t entryAt, const std::vector<uint8_t>& data, uint16_t id) {
    o.AlignTo(size_t{1} << kShift);
    const size_t units = (data.size() + (size_t{1} << kShift) - 1) >> kShift;
    if ((o.size() >> kShift) > 0xFFFF || units > 0xFFFF) return false;
    o.Put16(entryAt, static_cast<uint16_t>(o.size() >> kShift));
    o.Put16(entryAt + 2, static_cast<uint16_t>(units));
    o.Put16(entryAt + 4, 0x1030);  // moveable, shareable, discardable
    o.Put16(entryAt + 6, id);
    o.Bytes(data.data(), data.size());
    return true;
  };
  bool fits = place(dirEntry, dir.bytes(), static_cast<uint16_t>(dirName - table));
  for (size_t k = 0; fits && k < fnts.size(); ++k) {
    fits = place(fontEntries + 12 * k, fnts[k], static_cast<uint16_t>(0x8000 | (k + 1)));
  }
  if (!fits) return Fail(error, "the fonts do not fit a .FON file");
  o.AlignTo(size_t{1} << kShift);
  return std::move(o.bytes());
}

}  // namespace vortline::tools
