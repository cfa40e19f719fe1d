// The built-in module store: the module collection block and the font block directly behind
// it, in the program's initialised, writable data. The bytes are generated at build time from
// the NASM module sources (vortline-pack-collection) and are found in the program file by
// their signatures when the program rewrites itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "modules/collection_layout.h"

namespace vortline::modules {

inline constexpr size_t kBuiltinModuleCount = 55;

struct BuiltinStore {
  std::array<uint8_t, kCollectionSizeBytes> collection;
  std::array<uint8_t, kFontBlockSizeBytes> fontBlock;
};
static_assert(sizeof(BuiltinStore) % 4096 == 0 || alignof(BuiltinStore) == 1);

// Defined in the generated source, page-aligned.
extern BuiltinStore gBuiltinStore;

// The ModuleCodeDigest of every built-in module's code as built, from the same generated source
// (constant data, apart from the collection the program rewrites).
extern const std::array<uint64_t, kBuiltinModuleCount> kBuiltinCodeDigests;

// The program's one module collection and font block.
inline std::span<uint8_t, kCollectionSizeBytes> ModuleCollection() {
  return gBuiltinStore.collection;
}
inline std::span<uint8_t, kFontBlockSizeBytes> FontBlock() {
  return gBuiltinStore.fontBlock;
}

}  // namespace vortline::modules
