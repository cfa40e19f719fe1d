// Module collections made to measure for the menu tests: modules taken from the built-in
// collection or made up, packed into a block the way the store packs one, and copies of the
// built program that carry such a block; module files of those modules for inserts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "modules/builtin_store.h"
#include "modules/collection.h"
#include "modules/collection_layout.h"
#include "modules/store/program_file.h"
#include "tests/support/program_runner.h"

namespace vortline::ui::test {

using Bytes = std::vector<uint8_t>;
using Block = std::array<uint8_t, modules::kCollectionSizeBytes>;

namespace mo = modules::module_offsets;

// The module at chain index `index` of the built-in collection, as the build made it.
inline Bytes BuiltinModule(uint16_t index) {
  const auto found = modules::FindModule(modules::gBuiltinStore.collection, index);
  EXPECT_TRUE(found.has_value()) << "no built-in module " << index;
  if (!found) return {};
  const auto begin = modules::gBuiltinStore.collection.begin() + found->offset;
  return Bytes(begin, begin + found->header.moduleSize);
}

// The module file of `module`: its bytes with "$FMF" in place of the link.
inline std::string AsModuleFile(Bytes module) {
  std::memcpy(module.data(), "$FMF", 4);
  return std::string(module.begin(), module.end());
}

// A made-up flash-part module of one vendor and brand whose routines answer 0 at once.
inline Bytes TinyFlashModule(uint16_t vendorId, const std::string& brand, const std::string& code) {
  const uint8_t answerZero[] = {0x31, 0xC0, 0xC3};  // xor eax, eax; ret
  Bytes module(modules::kModuleHeaderSizeBytes + sizeof answerZero, 0);
  std::memcpy(&module[modules::kModuleHeaderSizeBytes], answerZero, sizeof answerZero);
  modules::StoreU16(&module[mo::kModuleSize], static_cast<uint16_t>(module.size()));
  modules::StoreU16(&module[mo::kModuleKind], 1);
  modules::StoreU16(&module[mo::kVendorId], vendorId);
  modules::StoreU16(&module[mo::kSbDeviceId], 4);  // a 256 KB part
  modules::StoreU32(&module[mo::kEntryA], modules::kModuleHeaderSizeBytes);
  modules::StoreU32(&module[mo::kEntryB], modules::kModuleHeaderSizeBytes);
  std::memcpy(&module[mo::kBrandName], brand.data(), std::min<size_t>(brand.size(), 13));
  std::memcpy(&module[mo::kCodeName], code.data(), std::min<size_t>(code.size(), 13));
  return module;
}

// `modules` in this order, back to back from offset 240, each linked to its own offset and the
// last with link 0, under the built-in header with the counts of these modules.
inline Block PackCollection(const std::vector<Bytes>& modules) {
  Block block{};
  modules::CollectionHeader header =
      modules::ReadCollectionHeader(modules::gBuiltinStore.collection.data());
  header.moduleCount = header.flashCount = header.chipsetCount = 0;
  uint32_t offset = modules::kCollectionHeaderSizeBytes;
  for (size_t i = 0; i < modules.size(); ++i) {
    const Bytes& module = modules[i];
    EXPECT_LE(offset + module.size(), block.size()) << "module " << i << " does not fit";
    if (offset + module.size() > block.size()) break;
    std::memcpy(block.data() + offset, module.data(), module.size());
    modules::StoreU32(block.data() + offset + mo::kLink, i + 1 == modules.size() ? 0 : offset);
    const modules::ModuleHeader h = modules::ReadModuleHeader(module.data());
    ++(h.IsChipset() ? header.chipsetCount : header.flashCount);
    ++header.moduleCount;
    offset += static_cast<uint32_t>(module.size());
  }
  modules::WriteCollectionHeader(block.data(), header);
  return block;
}

// The built-in modules of the chain indices `indices`, in that order.
inline std::vector<Bytes> BuiltinModules(const std::vector<uint16_t>& indices) {
  std::vector<Bytes> modules;
  for (uint16_t index : indices) modules.push_back(BuiltinModule(index));
  return modules;
}

// Where the collection block stands in the program file `program`.
inline size_t CollectionPosition(const std::string& program) {
  const std::string bytes = testing::ReadWholeFile(program);
  const size_t at = modules::FindSignature(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      modules::CollectionSignature());
  EXPECT_NE(at, modules::kSignatureNotFound) << program << " holds no collection";
  return at;
}

// The collection block of the program file `program`.
inline Block ProgramCollection(const std::string& program) {
  Block block{};
  const std::string bytes = testing::ReadWholeFile(program);
  const size_t at = CollectionPosition(program);
  if (at == modules::kSignatureNotFound || at + block.size() > bytes.size()) return block;
  std::memcpy(block.data(), bytes.data() + at, block.size());
  return block;
}

// A copy of the built program at `path` whose collection is `block`.
inline void WriteProgramWithCollection(const std::filesystem::path& path, const Block& block) {
  std::string bytes = testing::ReadWholeFile(testing::BuildDirectory() / "vortline");
  const size_t at = CollectionPosition((testing::BuildDirectory() / "vortline").string());
  ASSERT_NE(at, modules::kSignatureNotFound);
  std::memcpy(bytes.data() + at, block.data(), block.size());
  testing::WriteWholeFile(path, bytes);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The modules of a block's chain in order, each without the fields that binding writes (the
// switch word and the service entry) and without its link.
inline std::vector<Bytes> UnboundChain(const Block& block) {
  std::vector<Bytes> chain;
  modules::WalkCollection(block, [&](const modules::WalkedModule& m) {
    Bytes module(block.begin() + m.offset, block.begin() + m.offset + m.header.moduleSize);
    std::memset(module.data() + mo::kLink, 0, 4);
    std::memset(module.data() + mo::kSwitches, 0, 8);  // switches and serviceEntry
    chain.push_back(std::move(module));
    return true;
  });
  return chain;
}

}  // namespace vortline::ui::test
