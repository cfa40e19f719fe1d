// The frame as a PNG file: 640x480, indexed, the standard VGA palette, pixel value = colour index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vortline::platform {

// Writes `pixels` (row-major colour indices 0-15) as an indexed PNG with the 16-colour VGA
// palette. Returns false with a one-line reason; a file left half-written is removed.
bool WriteIndexedPng(const std::filesystem::path& path, std::span<const uint8_t> pixels, int width,
                     int height, std::string& error);

// An image read back, any PNG: 0xRRGGBB per pixel, row-major.
struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
bool ReadPng(const std::filesystem::path& path, PngImage& image, std::string& error);

}  // namespace vortline::platform
