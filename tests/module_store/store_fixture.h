// Shared pieces of the module store tests: a scratch directory, whole-file read and write, a
// module file made to measure, a copy of the built-in collection, and the chain of a block as
// module bytes with their links taken out.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modules/builtin_store.h"
#include "modules/collection.h"
#include "modules/collection_layout.h"
#include "tests/support/scratch_directory.h"

namespace vortline::modules::test {

using Bytes = std::vector<uint8_t>;
using Block = std::array<uint8_t, kCollectionSizeBytes>;

// A directory of its own for each test, removed with everything in it at the end.
using testing::ScratchDirectory;

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A module file of `size` bytes: the "$FMF" mark, the size, the kind, 14-character names (the
// insert cuts them to 13) and code bytes that differ from module to module by `seed`.
inline Bytes ModuleFile(uint16_t size, uint16_t kind, uint8_t seed) {
  Bytes bytes(size < kModuleHeaderSizeBytes ? kModuleHeaderSizeBytes : size, 0);
  std::memcpy(bytes.data(), "$FMF", 4);
  StoreU16(bytes.data() + module_offsets::kModuleSize, size);
  StoreU16(bytes.data() + module_offsets::kModuleKind, kind);
  StoreU16(bytes.data() + module_offsets::kVendorId, 0xBF);
  StoreU16(bytes.data() + module_offsets::kDeviceId, seed);
  StoreU32(bytes.data() + module_offsets::kEntryA, kModuleHeaderSizeBytes);
  StoreU32(bytes.data() + module_offsets::kEntryB, kModuleHeaderSizeBytes);
  std::memcpy(bytes.data() + module_offsets::kBrandName, "TestMakerBrand", 14);
  std::memcpy(bytes.data() + module_offsets::kCodeName, "TestPart-12345", 14);
  for (size_t i = kModuleHeaderSizeBytes; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7 + seed);
  }
  bytes.resize(size);
  return bytes;
}

// The module of a module file as the collection holds it: names cut to 13, link left out.
inline Bytes AsStored(Bytes module) {
  module[module_offsets::kBrandName + 13] = 0;
  module[module_offsets::kCodeName + 13] = 0;
  std::memset(module.data(), 0, 4);
  return module;
}

inline Block BuiltinCollection() {
  Block block;
  std::copy(gBuiltinStore.collection.begin(), gBuiltinStore.collection.end(), block.begin());
  return block;
}

// The modules of the chain in order, each with its link zeroed, and the links themselves.
struct Chain {
  std::vector<Bytes> modules;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> links;
};

inline Chain ReadChain(const Block& block) {
  Chain chain;
  WalkCollection(block, [&](const WalkedModule& m) {
    Bytes bytes(block.begin() + m.offset, block.begin() + m.offset + m.header.moduleSize);
    std::memset(bytes.data(), 0, 4);
    chain.modules.push_back(std::move(bytes));
    chain.offsets.push_back(m.offset);
    chain.links.push_back(m.header.link);
    return true;
  });
  return chain;
}

// The collection's link rule after any edit of a store packed like the built-in one: modules
// back to back from offset 240, each linked to its own offset, the last with link 0.
inline void ExpectPackedChain(const Block& block) {
  const Chain chain = ReadChain(block);
  uint32_t offset = kCollectionHeaderSizeBytes;
  for (size_t i = 0; i < chain.modules.size(); ++i) {
    EXPECT_EQ(chain.offsets[i], offset) << "module " << i;
    const uint32_t expected = i + 1 == chain.modules.size() ? 0 : offset;
    EXPECT_EQ(chain.links[i], expected) << "link of module " << i;
    offset += static_cast<uint32_t>(chain.modules[i].size());
  }
}

}  // namespace vortline::modules::test
