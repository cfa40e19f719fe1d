// Reads the raster fonts of a .FON file; see fon_reader.h for what is and is not read.
#include "platform/graphics/fon_reader.h"

#include <algorithm>

namespace vortline::platform {
namespace {

// MZ stub and NE header.
constexpr size_t kMzNewHeaderPointer = 0x3C;  // dword: file offset of the NE header
constexpr size_t kNeHeaderBytes = 0x40;
constexpr size_t kNeResourceTable = 0x24;  // word: resource table offset from the NE header

// Resource table: alignment shift, then type records until a type ID of 0.
constexpr size_t kTypeRecordBytes = 8;   // type ID, count, reserved dword
constexpr size_t kNameRecordBytes = 12;  // offset, length (alignment units), flags, ID, reserved
constexpr uint16_t kIntegerType = 0x8000;
constexpr uint16_t kRtFont = 8;
constexpr unsigned kMaxAlignShift = 16;  // 64 KB units already span 4 GB

// FNT header fields (offsets from the resource's start).
constexpr size_t kFntVersion = 0;
constexpr size_t kFntType = 66;  // bit 0: vector font
constexpr size_t kFntAscent = 74;
constexpr size_t kFntPixHeight = 88;
constexpr size_t kFntFirstChar = 95;
constexpr size_t kFntLastChar = 96;
constexpr size_t kFntDefaultChar = 97;  // relative to the first character
constexpr size_t kFntFace = 105;        // dword: offset of the face name
constexpr size_t kFnt3Flags = 118;      // dword, version 3.0 only

struct FntLayout {
  size_t headerBytes = 0;
  size_t entryBytes = 0;  // character table entry: width word, then a word or dword offset
};
constexpr FntLayout kFnt2 = {118, 4};
constexpr FntLayout kFnt3 = {148, 6};
constexpr uint16_t kFntVectorType = 0x0001;
constexpr uint32_t kFnt3ColourFlags = 0x20 | 0x40 | 0x80;  // 16-colour, 256-colour, RGB

// No real .FON comes near this; it bounds what a file of shared, overlapping bitmaps can make
// the reader allocate.
constexpr size_t kMaxGlyphBytesPerFile = size_t{16} << 20;

// A bounded view: every read says whether the bytes were there.
class Bytes {
 public:
  explicit Bytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t size() const { return bytes_.size(); }
  bool Has(size_t at, size_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  std::optional<uint8_t> U8(size_t at) const {
    if (!Has(at, 1)) return std::nullopt;
    return bytes_[at];
  }
  std::optional<uint16_t> U16(size_t at) const {
    if (!Has(at, 2)) return std::nullopt;
    return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  }
  std::optional<uint32_t> U32(size_t at) const {
    if (!Has(at, 4)) return std::nullopt;
    return static_cast<uint32_t>(bytes_[at]) | static_cast<uint32_t>(bytes_[at + 1]) << 8 |
           static_cast<uint32_t>(bytes_[at + 2]) << 16 |
           static_cast<uint32_t>(bytes_[at + 3]) << 24;
  }
  // The resource at [at, at + count), cut at the end of the file (the last resource's length
  // is often rounded up to the alignment past the file's end).
  std::optional<Bytes> Sub(uint64_t at, uint64_t count) const {
    if (at >= bytes_.size()) return std::nullopt;
    const size_t start = static_cast<size_t>(at);
    return Bytes(bytes_.subspan(
        start, static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - start))));
  }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  std::span<const uint8_t> bytes_;
};

enum class FntOutcome : uint8_t { Read, Skipped, Malformed };

// One FNT resource; `budget` is what may still be allocated for glyph bitmaps.
FntOutcome ReadFnt(const Bytes& fnt, size_t& budget, RasterFont& font) {
  const auto version = fnt.U16(kFntVersion);
  if (!version) return FntOutcome::Malformed;
  const FntLayout* layout = nullptr;
  if (*version == 0x0200) layout = &kFnt2;
  if (*version == 0x0300) layout = &kFnt3;
  if (layout == nullptr || !fnt.Has(0, layout->headerBytes)) return FntOutcome::Malformed;

  if (*fnt.U16(kFntType) & kFntVectorType) return FntOutcome::Skipped;
  if (layout == &kFnt3 && (*fnt.U32(kFnt3Flags) & kFnt3ColourFlags) != 0) {
    return FntOutcome::Skipped;
  }
  font.pixelHeight = *fnt.U16(kFntPixHeight);
  font.ascent = *fnt.U16(kFntAscent);
  font.firstChar = *fnt.U8(kFntFirstChar);
  font.lastChar = *fnt.U8(kFntLastChar);
  font.defaultChar = static_cast<uint8_t>(font.firstChar + *fnt.U8(kFntDefaultChar));
  if (font.pixelHeight == 0 || font.lastChar < font.firstChar) return FntOutcome::Malformed;

  if (const uint32_t face = *fnt.U32(kFntFace); face != 0) {
    if (!fnt.Has(face, 1)) return FntOutcome::Malformed;
    const uint8_t* begin = fnt.data() + face;
    const uint8_t* end = fnt.data() + fnt.size();
    const uint8_t* nul = std::find(begin, end, uint8_t{0});
    if (nul == end) return FntOutcome::Malformed;
    font.faceName.assign(begin, nul);
  }

  const size_t count = size_t{font.lastChar} - font.firstChar + 1;
  if (!fnt.Has(layout->headerBytes, count * layout->entryBytes)) return FntOutcome::Malformed;
  font.glyphs.resize(count);
  for (size_t k = 0; k < count; ++k) {
    const size_t entry = layout->headerBytes + k * layout->entryBytes;
    const uint16_t width = *fnt.U16(entry);
    const uint32_t offset = layout == &kFnt2 ? *fnt.U16(entry + 2) : *fnt.U32(entry + 2);
    const size_t columns = (size_t{width} + 7) / 8;
    const size_t glyphBytes = columns * font.pixelHeight;
    if (!fnt.Has(offset, glyphBytes) || glyphBytes > budget) return FntOutcome::Malformed;
    budget -= glyphBytes;
    RasterGlyph& glyph = font.glyphs[k];
    glyph.width = width;
    glyph.bits.resize(glyphBytes);
    // Stored column after column; returned row after row.
    const uint8_t* stored = fnt.data() + offset;
    for (size_t column = 0; column < columns; ++column) {
      for (size_t row = 0; row < font.pixelHeight; ++row) {
        glyph.bits[row * columns + column] = stored[column * font.pixelHeight + row];
      }
    }
  }
  return FntOutcome::Read;
}

}  // namespace

std::optional<std::vector<RasterFont>> ReadFonFile(std::span<const uint8_t> bytes) {
  const Bytes file(bytes);
  if (file.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') return std::nullopt;
  const auto ne = file.U32(kMzNewHeaderPointer);
  if (!ne || !file.Has(*ne, kNeHeaderBytes) || bytes[*ne] != 'N' || bytes[*ne + 1] != 'E') {
    return std::nullopt;
  }
  const size_t table = *ne + *file.U16(*ne + kNeResourceTable);
  const auto shift = file.U16(table);
  if (!shift || *shift > kMaxAlignShift) return std::nullopt;

  std::vector<RasterFont> fonts;
  size_t budget = kMaxGlyphBytesPerFile;
  size_t at = table + 2;
  for (;;) {
    const auto type = file.U16(at);
    if (!type) return std::nullopt;  // the table runs off the file before its end mark
    if (*type == 0) break;
    if (!file.Has(at, kTypeRecordBytes)) return std::nullopt;
    const uint16_t count = *file.U16(at + 2);
    at += kTypeRecordBytes;
    if (!file.Has(at, size_t{count} * kNameRecordBytes)) return std::nullopt;
    if (*type == (kIntegerType | kRtFont)) {
      for (uint16_t k = 0; k < count; ++k) {
        const size_t entry = at + size_t{k} * kNameRecordBytes;
        const uint64_t offset = uint64_t{*file.U16(entry)} << *shift;
        const uint64_t length = uint64_t{*file.U16(entry + 2)} << *shift;
        const auto fnt = file.Sub(offset, length);
        if (!fnt) return std::nullopt;
        RasterFont font;
        const FntOutcome outcome = ReadFnt(*fnt, budget, font);
        if (outcome == FntOutcome::Malformed) return std::nullopt;
        if (outcome == FntOutcome::Read) fonts.push_back(std::move(font));
      }
    }
    at += size_t{count} * kNameRecordBytes;
  }
  if (fonts.empty()) return std::nullopt;
  return fonts;
}

}  // namespace vortline::platform
