// The constants of the lh5 method as LzhBlock uses them, shared by the decoder and the encoder.
#pragma once

namespace vortline::image::lh5 {

constexpr unsigned kWindowBits = 13;     // 8 KB sliding dictionary
constexpr unsigned kMatchThreshold = 3;  // shortest match; code c >= 256 is a match of c - 253
constexpr unsigned kMaxMatch = 256;
constexpr unsigned kCharCodes = 510;  // 256 literals + 254 match lengths (3 to 256)
constexpr unsigned kPositionCodes = 14;
constexpr unsigned kPreTreeCodes = 19;
constexpr unsigned kPositionCountBits = 4;
constexpr unsigned kPreTreeCountBits = 5;
constexpr unsigned kCharCountBits = 9;
constexpr unsigned kPreTreeSpecialIndex = 3;  // a 2-bit count of zero lengths follows it
constexpr unsigned kNoSpecialIndex = ~0U;
constexpr unsigned kBlockSizeBits = 16;
constexpr unsigned kMaxCodeBits = 16;

}  // namespace vortline::image::lh5
