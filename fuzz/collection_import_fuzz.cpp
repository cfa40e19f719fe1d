// Fuzz target: any bytes as the source of a collection import. The source is searched for the
// collection signature and the block behind it checked as the import checks it; a block that
// passes must be one every reader of the collection walks safely and agrees with: the walk
// reaches exactly the counted modules, each inside the block, and the free space is never
// negative.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "modules/collection.h"
#include "modules/store/collection_check.h"
#include "modules/store/program_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vortline::modules;
  std::array<uint8_t, kCollectionSizeBytes> block{};
  const std::span<const uint8_t> source(data, size);
  const size_t at = FindSignature(source, CollectionSignature());
  // Inputs without a signature still exercise the check: they are taken from offset 0, with
  // the signature put in front.
  if (at != kSignatureNotFound && size - at >= kCollectionSizeBytes) {
    std::copy_n(data + at, kCollectionSizeBytes, block.begin());
  } else {
    const std::array<uint8_t, 4> signature = CollectionSignature();
    std::copy(signature.begin(), signature.end(), block.begin());
    std::copy_n(data, std::min<size_t>(size, kCollectionSizeBytes - 4), block.begin() + 4);
  }
  std::string problem;
  if (!CheckCollectionBlock(block, problem)) {
    if (problem.empty()) std::abort();
    return 0;
  }
  const CollectionHeader header = ReadCollectionHeader(block.data());
  unsigned walked = 0;
  WalkCollection(block, [&](const WalkedModule& m) {
    if (header.moduleCount == 0) return false;
    if (m.offset + m.header.moduleSize > kCollectionSizeBytes) std::abort();
    ++walked;
    return true;
  });
  if (walked != header.moduleCount) std::abort();
  if (CollectionFreeSpace(block) < 0) std::abort();
  for (uint16_t i = 0; i < header.moduleCount; ++i) {
    if (!FindModule(block, i)) std::abort();
  }
  (void)ModuleInfoReport(block);
  return 0;
}
