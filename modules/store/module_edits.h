// Editing the module collection in memory: inserting a module from a module file, deleting a
// module, and exporting one to a module file.
//
// A module file holds one module byte for byte as it lies in the collection, with the four
// characters "$FMF" in place of its link; its length is its moduleSize. The edits keep the
// chain gap-free from offset 240: modules behind an inserted or deleted one move, and every
// moved module gets its new offset as link except the last, whose link stays 0. The counts live
// in a collection header the caller passes (the module menu's working copy); the block's own
// header is the caller's to write. A refused edit changes neither the block nor that header.
//
// Modules move, so every module reference into the block is stale after an edit: detection
// runs again before one is used.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "modules/collection.h"
#include "modules/collection_layout.h"
#include "modules/store/store_result.h"

namespace vortline::modules {

using CollectionBlock = std::span<uint8_t, kCollectionSizeBytes>;

// The most a module file may hold: all the space the collection has for modules.
inline constexpr uint32_t kModuleFileLimitBytes = kModuleAreaSizeBytes;

// Inserts the module of the module file `path` at chain position `index` (0 to moduleCount;
// moduleCount appends). Refused, in this order: no working memory; the file does not open; no
// "$FMF" mark; a length other than its moduleSize; a moduleSize below the module header; a
// kind other than 0 or 1; an index past the chain; more bytes than the collection has free.
// The last byte of both names is cleared, as a module file's names are at most 13 characters.
StoreResult InsertModule(CollectionBlock block, CollectionHeader& header, uint16_t index,
                         const std::string& path);

// Deletes the module at chain position `index` (below moduleCount). The bytes freed at the end
// of the chain keep their old contents, except when the only module goes: the collection is
// then empty and holds only zeros behind its header, as an empty collection does.
StoreResult DeleteModule(CollectionBlock block, CollectionHeader& header, uint16_t index);

// True when `path` names an existing file, which an export would overwrite (the menu asks
// first).
bool ExportTargetExists(const std::string& path);

// Writes the module at chain position `index` (below moduleCount) to the module file `path`,
// creating or truncating it. A file that could not be written whole is removed. The module in
// the collection stays as it is.
StoreResult ExtractModule(CollectionBytes block, const CollectionHeader& header, uint16_t index,
                          const std::string& path);

}  // namespace vortline::modules
