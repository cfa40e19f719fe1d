// Inputs for the lh5 tests and benchmarks, made from fixed seeds: text, firmware-like code and
// tables, structured binary, repetitive and incompressible bytes, and a mix of them.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vortline::testing {

inline std::vector<uint8_t> Lh5Text(size_t size, uint32_t seed = 7) {
  static const std::string kWords[] = {"flash ",  "ROM ",    "boot block ", "erase ", "program ",
                                       "verify ", "sector ", "chipset ",    "\r\n",   "BIOS "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    const std::string& w = kWords[rng() % std::size(kWords)];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(size);
  return out;
}

inline std::vector<uint8_t> Lh5Random(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Structured binary: little-endian counters, small tables and noise, like code and data.
inline std::vector<uint8_t> Lh5Binary(size_t size) {
  std::mt19937 rng(11);
  std::vector<uint8_t> out;
  for (uint32_t i = 0; out.size() < size; ++i) {
    const uint32_t v = (i * 0x10) | (rng() & 3);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    if (i % 7 == 0) out.push_back(static_cast<uint8_t>(rng()));
  }
  out.resize(size);
  return out;
}

inline std::vector<uint8_t> Lh5Repetitive(size_t size) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>("VORTLINE"[i % 8]);
  return out;
}

// Code and tables with some noise, roughly what a BIOS image's modules hold.
inline std::vector<uint8_t> Lh5Firmware(size_t size, uint32_t seed = 3) {
  std::minstd_rand rng(seed);
  std::vector<uint8_t> out;
  for (uint32_t i = 0; out.size() < size; ++i) {
    switch (rng() % 4) {
      case 0: {
        const auto t = Lh5Text(8 + rng() % 40, i);
        out.insert(out.end(), t.begin(), t.end());
        break;
      }
      case 1:
        for (unsigned k = 0; k < 4 + rng() % 24; ++k) out.push_back(static_cast<uint8_t>(rng()));
        break;
      case 2: {
        const uint8_t op[] = {0x66, 0xB8, 0x00, 0x00, 0xE6, 0x80, 0xEB, 0x00, 0xC3};
        out.insert(out.end(), std::begin(op), std::end(op));
        break;
      }
      default:
        for (unsigned k = 0; k < 16; ++k) out.push_back(static_cast<uint8_t>(i + 2 * k));
    }
  }
  out.resize(size);
  return out;
}

// Text, binary and incompressible stretches one after the other.
inline std::vector<uint8_t> Lh5Mixed(size_t size) {
  std::vector<uint8_t> out;
  for (uint32_t k = 0; out.size() < size; ++k) {
    const auto part = k % 3 == 0   ? Lh5Text(50000)
                      : k % 3 == 1 ? Lh5Binary(40000)
                                   : Lh5Random(9000, k);
    out.insert(out.end(), part.begin(), part.end());
  }
  out.resize(size);
  return out;
}

}  // namespace vortline::testing
