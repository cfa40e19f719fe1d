// Build-time tool for the built-in module store.
//
//   vortline-pack-collection pack OUT.cpp OUT-COLLECTION.bin OUT-FONT.bin FONT.FON MODULE.bin...
//     packs the assembled modules, in the order given, into the 35,056-byte collection block
//     (header values of the shipped store, chain links, counts) and the 4,096-byte font block
//     behind it, and writes them as a C++ source that places both, page-aligned and directly
//     one after the other, in the program's initialised data. FONT.FON is the screen font; it
//     is compressed (lh5) into the LzhBlock behind the font block's 16-byte header.
//   vortline-pack-collection check PROGRAM COLLECTION.bin FONT.bin
//     fails (and removes PROGRAM) unless the first collection signature in the program file
//     starts exactly these collection bytes and the first font signature starts the font
//     block directly behind it (the program rewrites its own file at those first matches), and
//     unless that font block unpacks, as the program unpacks it, to a .FON file the program's
//     font reader accepts.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/lzh_decoder.h"
#include "image/lzh_encoder.h"
#include "modules/collection_layout.h"
#include "platform/console/diagnostics.h"
#include "platform/graphics/fon_reader.h"

namespace {

using vortline::modules::kCollectionHeaderSizeBytes;
using vortline::modules::kCollectionSizeBytes;
using vortline::modules::kFontBlockHeaderSizeBytes;
using vortline::modules::kFontBlockSizeBytes;
using vortline::modules::kModuleAreaSizeBytes;
using vortline::modules::kModuleHeaderSizeBytes;
using vortline::modules::ModuleHeader;
using vortline::modules::ReadModuleHeader;
using vortline::modules::StoreU32;
namespace mo = vortline::modules::module_offsets;

// Values of the shipped collection header.
using vortline::modules::kShippedFlashSwitches;
constexpr uint16_t kShippedMenuMask = 0xFFFF;

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

int Fail(const std::string& message) {
  vortline::platform::Diagnose(message);
  return 1;
}

// The working buffer the program unpacks the font into bounds the .FON file's size.
constexpr size_t kFontWorkBytes = 0x8800;

// What is wrong with the font block's contents, or "" when they unpack (as the program does:
// LzhDecode into the working buffer, the 16-bit count as the file's length) to a .FON file that
// the font reader accepts.
std::string FontBlockProblem(const std::vector<uint8_t>& font) {
  const std::span<const uint8_t> lzh = std::span(font).subspan(kFontBlockHeaderSizeBytes);
  const auto header = vortline::image::ReadLzhBlockHeader(lzh);
  if (!header || header->packedSizeBytes > lzh.size()) return "the font's LzhBlock does not fit";
  if (header->expandedSizeBytes > kFontWorkBytes) {
    return "the font expands to more than the 34,816-byte working buffer";
  }
  std::vector<uint8_t> unpacked(kFontWorkBytes);
  unpacked.resize(vortline::image::LzhDecode(unpacked, lzh));
  const auto fonts = vortline::platform::ReadFonFile(unpacked);
  if (!fonts) return "the font block does not unpack to a .FON file the font reader accepts";
  return "";
}

void AppendBytes(std::string& out, const std::vector<uint8_t>& bytes) {
  char buf[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out += "\n   ";
    std::snprintf(buf, sizeof buf, " 0x%02X,", bytes[i]);
    out += buf;
  }
}

int Pack(int argc, char** argv) {
  if (argc < 7)
    return Fail("pack needs OUT.cpp OUT-COLLECTION.bin OUT-FONT.bin FONT.FON MODULE.bin...");
  const std::string outCpp = argv[2], outCollection = argv[3], outFont = argv[4], fontFon = argv[5];

  std::vector<uint8_t> block(kCollectionSizeBytes, 0);
  uint32_t offset = kCollectionHeaderSizeBytes;
  uint16_t chipsets = 0, flashes = 0;
  uint32_t lastOffset = 0;
  std::string digests;
  for (int i = 6; i < argc; ++i) {
    std::vector<uint8_t> module;
    if (!ReadFile(argv[i], module)) return Fail(std::string("cannot read ") + argv[i]);
    if (module.size() < kModuleHeaderSizeBytes)
      return Fail(std::string(argv[i]) + ": shorter than a module header");
    const ModuleHeader h = ReadModuleHeader(module.data());
    if (h.moduleSize != module.size())
      return Fail(std::string(argv[i]) + ": moduleSize differs from the file size");
    if (!h.IsChipset() && !h.IsFlash()) return Fail(std::string(argv[i]) + ": unknown moduleKind");
    if (h.entryA != kModuleHeaderSizeBytes || h.entryB < kModuleHeaderSizeBytes ||
        h.entryB >= h.moduleSize) {
      return Fail(std::string(argv[i]) + ": routine offsets outside the module's code");
    }
    if (offset - kCollectionHeaderSizeBytes + module.size() > kModuleAreaSizeBytes) {
      return Fail("the modules do not fit in the collection's 34,816 bytes");
    }
    std::copy(module.begin(), module.end(), block.begin() + offset);
    StoreU32(block.data() + offset + mo::kLink, offset);  // nonzero; the last is cleared below
    StoreU32(block.data() + offset + mo::kSwitches, 0);
    StoreU32(block.data() + offset + mo::kServiceEntry, 0);
    (h.IsChipset() ? chipsets : flashes)++;
    char digest[32];
    std::snprintf(digest, sizeof digest, "\n    0x%016llXull,",
                  static_cast<unsigned long long>(vortline::modules::ModuleCodeDigest(
                      std::span(module).subspan(kModuleHeaderSizeBytes))));
    digests += digest;
    lastOffset = offset;
    offset += static_cast<uint32_t>(module.size());
  }
  StoreU32(block.data() + lastOffset + mo::kLink, 0);

  vortline::modules::CollectionHeader header;
  header.signature = {'#', 'F', 'M', 'F'};
  header.moduleCount = static_cast<uint16_t>(chipsets + flashes);
  header.flashCount = flashes;
  header.chipsetCount = chipsets;
  header.savedSwitches = kShippedFlashSwitches;
  header.menuMask = kShippedMenuMask;
  header.statusText[0] = 0xFF;
  header.statusText[1] = 0xFF;
  vortline::modules::WriteCollectionHeader(block.data(), header);

  std::vector<uint8_t> font(kFontBlockSizeBytes, 0);
  font[0] = '#';
  font[1] = 'F';
  font[2] = 'D';
  font[3] = 'B';
  std::vector<uint8_t> fon;
  if (!ReadFile(fontFon, fon)) return Fail("cannot read " + fontFon);
  if (!vortline::platform::ReadFonFile(fon)) return Fail(fontFon + ": not a .FON raster font");
  const std::vector<uint8_t> lzh = vortline::image::LzhEncode(fon);
  if (lzh.size() > kFontBlockSizeBytes - kFontBlockHeaderSizeBytes) {
    return Fail(fontFon + ": packs to " + std::to_string(lzh.size()) +
                " bytes, more than the 4,080 behind the font block's header");
  }
  std::copy(lzh.begin(), lzh.end(), font.begin() + kFontBlockHeaderSizeBytes);
  if (const std::string problem = FontBlockProblem(font); !problem.empty()) {
    return Fail(fontFon + ": " + problem);
  }

  std::string cpp =
      "// Generated by vortline-pack-collection from the built-in module sources; do not edit.\n"
      "// The module collection and the font block, in initialised writable data, page-aligned.\n"
      "#include \"modules/builtin_store.h\"\n\n"
      "namespace vortline::modules {\n\n"
      "alignas(4096) BuiltinStore gBuiltinStore = {\n  {{";
  AppendBytes(cpp, block);
  cpp += "\n  }},\n  {{";
  AppendBytes(cpp, font);
  cpp += "\n  }},\n};\n\nconst std::array<uint64_t, kBuiltinModuleCount> kBuiltinCodeDigests = {{";
  cpp += digests;
  cpp += "\n}};\n\n}  // namespace vortline::modules\n";

  if (!WriteFile(outCollection, block.data(), block.size()))
    return Fail("cannot write " + outCollection);
  if (!WriteFile(outFont, font.data(), font.size())) return Fail("cannot write " + outFont);
  if (!WriteFile(outCpp, cpp.data(), cpp.size())) return Fail("cannot write " + outCpp);
  return 0;
}

size_t FindFirst(const std::vector<uint8_t>& data, const char* signature) {
  for (size_t i = 0; i + 4 <= data.size(); ++i) {
    if (data[i] == uint8_t(signature[0]) && data[i + 1] == uint8_t(signature[1]) &&
        data[i + 2] == uint8_t(signature[2]) && data[i + 3] == uint8_t(signature[3])) {
      return i;
    }
  }
  return data.size();
}

int Check(int argc, char** argv) {
  if (argc != 5) return Fail("check needs PROGRAM COLLECTION.bin FONT.bin");
  const std::string program = argv[2];
  std::vector<uint8_t> file, collection, font;
  if (!ReadFile(program, file)) return Fail("cannot read " + program);
  if (!ReadFile(argv[3], collection) || !ReadFile(argv[4], font))
    return Fail("cannot read the packed blocks");
  std::string problem;
  const size_t at = FindFirst(file, "#FMF");
  const size_t fontAt = FindFirst(file, "#FDB");
  if (at == file.size()) {
    problem = "no collection signature in the program file";
  } else if (at + collection.size() > file.size() ||
             !std::equal(collection.begin(), collection.end(),
                         file.begin() + static_cast<long>(at))) {
    problem = "the first collection signature at file offset " + std::to_string(at) +
              " is not the module collection (the bytes occur earlier in code or constants)";
  } else if (fontAt != at + collection.size()) {
    problem = "the first font signature (file offset " + std::to_string(fontAt) +
              ") is not the font block directly behind the collection";
  } else if (!std::equal(font.begin(), font.end(), file.begin() + static_cast<long>(fontAt))) {
    problem = "the font block in the program file differs from the packed one";
  } else {
    problem = FontBlockProblem(
        std::vector<uint8_t>(file.begin() + static_cast<long>(fontAt),
                             file.begin() + static_cast<long>(fontAt + kFontBlockSizeBytes)));
  }
  if (problem.empty()) return 0;
  std::remove(program.c_str());
  return Fail(program + ": " + problem + "; program removed");
}

}  // namespace

int main(int argc, char** argv) {
  vortline::platform::SetDiagnosticsProgram("vortline-pack-collection");
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "pack") return Pack(argc, argv);
  if (mode == "check") return Check(argc, argv);
  return Fail("usage: vortline-pack-collection pack|check ...");
}
