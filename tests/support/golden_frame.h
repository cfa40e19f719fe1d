// Golden frames: a 640x480 frame compared pixel for pixel with a reviewed PNG file in the
// tests. On a mismatch (or when the golden file is missing) the frame that was got is written
// beside the golden one as NAME.got.png, so it can be looked at and, once reviewed, renamed over
// the golden file. VORTLINE_UPDATE_GOLDEN=1 writes the golden files themselves instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "platform/graphics/frame_buffer.h"
#include "platform/graphics/png_file.h"

namespace vortline::testing {

// A golden file named relative to the source tree (VORTLINE_SOURCE_DIR), e.g.
// "tests/ui/golden/opening_screen.png"; an absolute path is taken as it is.
inline std::filesystem::path GoldenPath(const std::filesystem::path& name) {
  if (name.is_absolute()) return name;
  const char* source = std::getenv("VORTLINE_SOURCE_DIR");
  return std::filesystem::path(source != nullptr ? source : ".") / name;
}

inline std::filesystem::path GotPathFor(const std::filesystem::path& golden) {
  std::filesystem::path got = golden;
  got.replace_extension(".got.png");
  return got;
}

// Compares colour indices (row-major, `width` x `height`) with the golden PNG.
inline ::testing::AssertionResult PixelsMatchGolden(std::span<const uint8_t> pixels, int width,
                                                    int height,
                                                    const std::filesystem::path& goldenName) {
  const std::filesystem::path golden = GoldenPath(goldenName);
  const std::filesystem::path got = GotPathFor(golden);
  std::string error;
  if (const char* update = std::getenv("VORTLINE_UPDATE_GOLDEN");
      update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(golden.parent_path());
    if (!platform::WriteIndexedPng(golden, pixels, width, height, error)) {
      return ::testing::AssertionFailure() << "cannot write " << golden << ": " << error;
    }
    return ::testing::AssertionSuccess() << "wrote " << golden;
  }
  const auto writeGot = [&] {
    std::string ignored;
    platform::WriteIndexedPng(got, pixels, width, height, ignored);
  };
  platform::PngImage expected;
  if (!platform::ReadPng(golden, expected, error)) {
    writeGot();
    return ::testing::AssertionFailure() << "golden frame " << golden << " cannot be read ("
                                         << error << "); the frame got is in " << got;
  }
  if (expected.width != width || expected.height != height) {
    writeGot();
    return ::testing::AssertionFailure()
           << "golden frame " << golden << " is " << expected.width << "x" << expected.height
           << ", the frame " << width << "x" << height << "; the frame got is in " << got;
  }
  int differing = 0;
  int left = width, top = height, right = -1, bottom = -1;
  int firstX = -1, firstY = -1;
  uint32_t firstGot = 0, firstWanted = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const uint32_t have = platform::kVgaPalette[pixels[i] & 15];
      if (have == expected.pixels[i]) continue;
      if (differing++ == 0) {
        firstX = x;
        firstY = y;
        firstGot = have;
        firstWanted = expected.pixels[i];
      }
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (differing == 0) {
    std::error_code ignored;
    std::filesystem::remove(got, ignored);  // a stale one from an earlier failure
    return ::testing::AssertionSuccess();
  }
  writeGot();
  char detail[160];
  std::snprintf(detail, sizeof detail,
                "%d pixels differ within (%d, %d)-(%d, %d); first at (%d, %d): got %06X, golden "
                "%06X",
                differing, left, top, right, bottom, firstX, firstY, firstGot, firstWanted);
  return ::testing::AssertionFailure()
         << "frame differs from " << golden << ": " << detail << "; the frame got is in " << got;
}

inline ::testing::AssertionResult FrameMatchesGolden(const platform::FrameBuffer& frame,
                                                     const std::filesystem::path& goldenName) {
  return PixelsMatchGolden(frame.Pixels(), platform::kScreenWidth, platform::kScreenHeight,
                           goldenName);
}

}  // namespace vortline::testing
