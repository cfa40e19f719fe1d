// Little-endian reads and signature searches over byte areas, with the bounds rule every BIOS
// record reader here follows: a search only looks at start positions it is told to, and bytes of
// a record that lie beyond the end of the area read as 0 (the area is never read past its end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vortline::image {

inline uint8_t ByteAt(std::span<const uint8_t> area, size_t at) {
  return at < area.size() ? area[at] : uint8_t{0};
}

inline uint16_t Le16At(std::span<const uint8_t> area, size_t at) {
  return static_cast<uint16_t>(ByteAt(area, at) | ByteAt(area, at + 1) << 8);
}

inline uint32_t Le32At(std::span<const uint8_t> area, size_t at) {
  return static_cast<uint32_t>(Le16At(area, at)) | static_cast<uint32_t>(Le16At(area, at + 2))
                                                       << 16;
}

// Copies out.size() bytes from `at`, zero past the end of the area.
inline void CopyBytesAt(std::span<const uint8_t> area, size_t at, std::span<uint8_t> out) {
  for (size_t i = 0; i < out.size(); ++i) out[i] = ByteAt(area, at + i);
}

inline bool MatchesAt(std::span<const uint8_t> area, size_t at, std::string_view word) {
  if (at > area.size() || area.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (area[at + i] != static_cast<uint8_t>(word[i])) return false;
  }
  return true;
}

// The first start position p < `limit` (and inside the area) where `word` occurs.
inline std::optional<size_t> FindFirst(std::span<const uint8_t> area, std::string_view word,
                                       size_t limit) {
  const size_t end = limit < area.size() ? limit : area.size();
  for (size_t p = 0; p < end; ++p) {
    if (area[p] == static_cast<uint8_t>(word[0]) && MatchesAt(area, p, word)) return p;
  }
  return std::nullopt;
}

// `size` - `tail` as a search limit, 0 when the area is shorter than the tail.
inline size_t LimitBefore(size_t size, size_t tail) {
  return size > tail ? size - tail : 0;
}

}  // namespace vortline::image
