// Writing the module collection and the font block back into the program file, and taking
// them over from elsewhere: the collection from another copy of the program file, the font
// data from a packed font file.
//
// The program file holds the collection block at the first collection signature in the file
// and the font block at the first font signature. A rewrite reads the whole file, puts the
// block's bytes at that place and replaces the file (program_file.h); its length never changes.
// A program file without the signature, or whose block would run past its end, is refused and
// left alone. The operations that take data from elsewhere change the blocks in memory only
// once the program file holds the new data: a refused or failed one changes nothing.
//
// A session edits the collection it read, and another session of the same program file may
// have saved its own since. Each collection save therefore first compares the block the file
// holds now with the one this session read (or last wrote itself) and writes nothing when they
// differ: never one collection's header over another's chain, never a deletion undone unseen.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "modules/collection.h"
#include "modules/collection_layout.h"
#include "modules/store/program_file.h"
#include "modules/store/store_result.h"

namespace vortline::modules {

using FontBlockBytes = std::span<const uint8_t, kFontBlockSizeBytes>;
using FontBlockSpan = std::span<uint8_t, kFontBlockSizeBytes>;
using CollectionBlock = std::span<uint8_t, kCollectionSizeBytes>;

enum class SaveMode : uint8_t {
  SaveHeader = 0,  // the 240-byte collection header alone (the saved switches)
  SaveWhole = 1,   // the whole 35,056-byte block
};

// The font data behind the font block's 16-byte header: at most 4,080 bytes.
inline constexpr uint32_t kFontDataLimitBytes = kFontBlockSizeBytes - kFontBlockHeaderSizeBytes;

// The collection block as the program file held it when this session read it, or when the
// session last wrote it: what a save expects to find in the file.
class LoadedCollection {
 public:
  explicit LoadedCollection(CollectionBytes loaded) : bytes_(loaded.begin(), loaded.end()) {}
  CollectionBytes Bytes() const { return CollectionBytes(bytes_.data(), kCollectionSizeBytes); }
  // What the file holds after this session wrote `written` at the block's start.
  void Wrote(std::span<const uint8_t> written) {
    std::copy(written.begin(), written.end(), bytes_.begin());
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Writes `block` (whole, or its header) into the program file `programPath`. Refused
// (CollectionChanged) when the file's block is no longer `loaded`; after a save `loaded` is
// what the file holds.
StoreResult SaveCollection(CollectionBytes block, SaveMode mode, const std::string& programPath,
                           LoadedCollection& loaded, const ProgramFileIo& io = {});

// Writes the 4,096-byte font block, header included, into the program file.
StoreResult SaveFontBlock(FontBlockBytes font, const std::string& programPath,
                          const ProgramFileIo& io = {});

// Takes over the whole collection block of another copy of the program file, `sourcePath`
// (the counts and the saved switches come along), writes it into the program file and then
// into `block`. Refused: the source does not open (FileNotFound); it holds no collection
// signature, its block is cut short by the end of the file, or the block fails the checks of
// collection_check.h (NotFlashUtility); the program file's block is no longer `loaded`
// (CollectionChanged). A refused import writes nothing.
StoreResult ImportCollection(CollectionBlock block, const std::string& sourcePath,
                             const std::string& programPath, LoadedCollection& loaded,
                             const ProgramFileIo& io = {});

// Puts `data` (a packed font) behind the font block's header, writes the block into the program
// file and then into `font`. Bytes of the old data past the new data's length stay. Refused:
// more than kFontDataLimitBytes of data (FontTooLarge).
StoreResult ReplaceFontData(FontBlockSpan font, std::span<const uint8_t> data,
                            const std::string& programPath, const ProgramFileIo& io = {});

}  // namespace vortline::modules
