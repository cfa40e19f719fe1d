// PNG files through libpng's simplified interface: the frame goes out with a 16-entry colour map
// (the VGA palette) so each stored pixel is its colour index.
#include "platform/graphics/png_file.h"

#include <png.h>

#include <cstring>
#include <system_error>

#include "platform/graphics/graphics.h"

namespace vortline::platform {

bool WriteIndexedPng(const std::filesystem::path& path, std::span<const uint8_t> pixels, int width,
                     int height, std::string& error) {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    error = "no frame to write";
    return false;
  }
  uint8_t colourMap[16 * 3];
  for (int i = 0; i < 16; ++i) {
    colourMap[3 * i] = static_cast<uint8_t>(kVgaPalette[i] >> 16);
    colourMap[3 * i + 1] = static_cast<uint8_t>(kVgaPalette[i] >> 8);
    colourMap[3 * i + 2] = static_cast<uint8_t>(kVgaPalette[i]);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  // Written under a name of its own and renamed into place, so that whoever watches the
  // directory (a test waiting for the next snapshot) never reads half a file.
  std::filesystem::path partial = path;
  partial.replace_filename("." + path.filename().string() + ".part");
  std::error_code failure;
  const int ok =
      png_image_write_to_file(&image, partial.c_str(), 0, pixels.data(), width, colourMap);
  if (ok == 0) {
    error = image.message[0] != '\0' ? image.message : "the PNG could not be written";
    std::filesystem::remove(partial, failure);
    png_image_free(&image);
    return false;
  }
  std::filesystem::rename(partial, path, failure);
  if (failure) {
    error = "the PNG could not be put in place (" + failure.message() + ")";
    std::filesystem::remove(partial, failure);
    return false;
  }
  return true;
}

bool ReadPng(const std::filesystem::path& path, PngImage& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    error = image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    out.pixels[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  }
  return true;
}

}  // namespace vortline::platform
