// Decodes a raw lh5 stream with Debian's lhasa library, the reference the decoder is compared
// with in tests and benchmarks.
#pragma once

#include <lha_decoder.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace vortline::testing {

class LhasaLh5 {
 public:
  // `stream` is the bit stream without the LzhBlock header.
  static std::optional<std::vector<uint8_t>> Decode(std::span<const uint8_t> stream,
                                                    size_t expandedBytes) {
    Source source{stream, 0};
    static char kMethod[] = "-lh5-";
    LHADecoderType* type = lha_decoder_for_name(kMethod);
    if (type == nullptr) return std::nullopt;
    LHADecoder* decoder = lha_decoder_new(type, &Read, &source, expandedBytes);
    if (decoder == nullptr) return std::nullopt;
    std::vector<uint8_t> out(expandedBytes);
    size_t got = 0;
    while (got < expandedBytes) {
      const size_t n = lha_decoder_read(decoder, out.data() + got, expandedBytes - got);
      if (n == 0) break;
      got += n;
    }
    lha_decoder_free(decoder);
    out.resize(got);
    return out;
  }

 private:
  struct Source {
    std::span<const uint8_t> bytes;
    size_t at = 0;
  };
  static size_t Read(void* buffer, size_t length, void* data) {
    Source& s = *static_cast<Source*>(data);
    const size_t n = std::min(length, s.bytes.size() - s.at);
    std::memcpy(buffer, s.bytes.data() + s.at, n);
    s.at += n;
    return n;
  }
};

}  // namespace vortline::testing
