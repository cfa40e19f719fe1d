// The collection and font block rewrites, the collection import and the font replacement.
#include "modules/store/program_rewrite.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "modules/store/collection_check.h"

namespace vortline::modules {
namespace {

// Puts `bytes` at the first `signature` of the program file and replaces the file. With
// `expected`, only while the file's block still holds those bytes.
StoreResult WriteAtSignature(const std::string& programPath,
                             const std::array<uint8_t, 4>& signature, const char* blockName,
                             std::span<const uint8_t> bytes, const ProgramFileIo& io,
                             std::span<const uint8_t> expected = {}) {
  return RewriteProgramFile(
      programPath,
      [&](std::vector<uint8_t>& contents) -> StoreResult {
        const size_t at = FindSignature(contents, signature);
        if (at == kSignatureNotFound) {
          return {StoreStatus::ProgramFile, programPath + " holds no " + blockName};
        }
        const size_t length = std::max(bytes.size(), expected.size());
        if (contents.size() - at < length) {
          return {StoreStatus::ProgramFile, "the " + std::string(blockName) + " in " + programPath +
                                                " is cut short by its end"};
        }
        const auto block = contents.begin() + static_cast<std::ptrdiff_t>(at);
        if (!std::equal(expected.begin(), expected.end(), block)) {
          return {StoreStatus::CollectionChanged,
                  "another session saved the " + std::string(blockName) + " of " + programPath +
                      " after this one read it; nothing was written"};
        }
        std::copy(bytes.begin(), bytes.end(), block);
        return {};
      },
      io);
}

constexpr const char* kCollectionName = "module collection";
constexpr const char* kFontBlockName = "font block";

}  // namespace

StoreResult SaveCollection(CollectionBytes block, SaveMode mode, const std::string& programPath,
                           LoadedCollection& loaded, const ProgramFileIo& io) {
  const size_t length =
      mode == SaveMode::SaveWhole ? kCollectionSizeBytes : kCollectionHeaderSizeBytes;
  const std::span<const uint8_t> written = block.first(length);
  StoreResult saved = WriteAtSignature(programPath, CollectionSignature(), kCollectionName, written,
                                       io, loaded.Bytes());
  if (saved.Done()) loaded.Wrote(written);
  return saved;
}

StoreResult SaveFontBlock(FontBlockBytes font, const std::string& programPath,
                          const ProgramFileIo& io) {
  return WriteAtSignature(programPath, FontBlockSignature(), kFontBlockName, font, io);
}

StoreResult ImportCollection(CollectionBlock block, const std::string& sourcePath,
                             const std::string& programPath, LoadedCollection& loaded,
                             const ProgramFileIo& io) {
  std::vector<uint8_t> source;
  if (StoreResult read = ReadProgramFile(sourcePath, source); !read.Done()) {
    return {StoreStatus::FileNotFound, std::move(read.detail)};
  }
  const size_t at = FindSignature(source, CollectionSignature());
  if (at == kSignatureNotFound) {
    return {StoreStatus::NotFlashUtility, sourcePath + " holds no module collection"};
  }
  if (source.size() - at < kCollectionSizeBytes) {
    return {StoreStatus::NotFlashUtility,
            "the module collection in " + sourcePath + " is cut short by the end of the file"};
  }
  const std::span<const uint8_t> imported(source.data() + at, kCollectionSizeBytes);
  // The whole block is judged before any of it is written: a damaged one would otherwise
  // become the collection of every later run.
  if (std::string problem; !CheckCollectionBlock(imported.first<kCollectionSizeBytes>(), problem)) {
    return {StoreStatus::NotFlashUtility,
            "the module collection in " + sourcePath + " is damaged: " + problem};
  }
  if (StoreResult saved = SaveCollection(imported.first<kCollectionSizeBytes>(),
                                         SaveMode::SaveWhole, programPath, loaded, io);
      !saved.Done()) {
    return saved;
  }
  std::copy(imported.begin(), imported.end(), block.begin());
  return {};
}

StoreResult ReplaceFontData(FontBlockSpan font, std::span<const uint8_t> data,
                            const std::string& programPath, const ProgramFileIo& io) {
  if (data.size() > kFontDataLimitBytes) {
    return {StoreStatus::FontTooLarge, "the font file holds more than " +
                                           std::to_string(kFontDataLimitBytes) +
                                           " bytes, all that fit behind the font block's header"};
  }
  std::array<uint8_t, kFontBlockSizeBytes> replaced;
  std::copy(font.begin(), font.end(), replaced.begin());
  std::copy(data.begin(), data.end(), replaced.begin() + kFontBlockHeaderSizeBytes);
  if (StoreResult saved = SaveFontBlock(replaced, programPath, io); !saved.Done()) return saved;
  std::copy(replaced.begin(), replaced.end(), font.begin());
  return {};
}

}  // namespace vortline::modules
