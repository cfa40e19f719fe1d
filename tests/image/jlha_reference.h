// lh5 compression by Debian's jlha-utils, the reference our decoder is tested against and our
// encoder is measured against (never used by the product). Inputs are written to a temporary
// folder and archived by `lha` with method lh5; the raw bit stream of each member is taken out
// of the archive and framed as an LzhBlock. `lha` stores a member that lh5 would not shrink
// (method lh0); such inputs have no lh5 block.
//
// Needs `lha` on PATH (it starts a Java VM: batch the inputs).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vortline::testing {

// One member of an LHA archive: its method ("-lh5-", "-lh0-", ...), sizes and packed bytes.
struct LhaMember {
  std::string method;
  std::string name;
  uint32_t originalSizeBytes = 0;
  std::vector<uint8_t> packed;
};

// The members of an archive with level 0, 1 or 2 headers; nullopt when it does not parse.
std::optional<std::vector<LhaMember>> ParseLhaArchive(std::span<const uint8_t> archive);

// An LzhBlock: the 8-byte header (packed size including the header, expanded size) and stream.
std::vector<uint8_t> FrameLzhBlock(std::span<const uint8_t> stream, uint32_t expandedSizeBytes);

// Every input archived by `lha` in one run: per input its lh5 block, or nullopt where lha stored
// the input instead. nullopt (with a reason in `error`) when lha is missing or fails.
std::optional<std::vector<std::optional<std::vector<uint8_t>>>> JlhaCompressAll(
    const std::vector<std::span<const uint8_t>>& inputs, std::string* error = nullptr);

}  // namespace vortline::testing
