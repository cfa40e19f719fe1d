// Fuzz target: any bytes as an LzhBlock. The destination is exactly as large as the block asks
// (up to 64 KB, smaller otherwise), so a write past it or a read past the input trips
// AddressSanitizer; the count must be what was written.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "image/lzh_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vortline::image;
  const std::span<const uint8_t> block(data, size);
  const auto header = ReadLzhBlockHeader(block);
  const size_t room = header ? std::min<size_t>(header->expandedSizeBytes, 0x10000) : 16;
  std::vector<uint8_t> destination(room);
  LzhDecodeStats stats;
  const uint16_t count = LzhDecode(destination, block, &stats);
  if (!header) {
    if (count != 0 || stats.bytesWritten != 0) std::abort();
    return 0;
  }
  if (stats.bytesWritten != room || count != static_cast<uint16_t>(room)) std::abort();
  if (stats.streamBytesRead > size - kLzhHeaderBytes) std::abort();
  return 0;
}
