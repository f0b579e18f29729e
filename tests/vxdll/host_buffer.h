// Host pixel buffers of every klPixelFormat layout for the engine's tests:
// padded rows, sample access by (x, y, sample), and a fill that runs the
// colour samples through the whole host range.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vxdll/include/klidravel20.h"

namespace hosttest {

struct FormatInfo {
  int32_t format;
  int bytesPerSample;
  int samples;  // samples a pixel
  int first;    // first colour sample
  int colours;  // colour samples (3, or 1 for grey)
};
inline const FormatInfo kColour[] = {{KL_RGB8, 1, 3, 0, 3}, {KL_RGB16, 2, 3, 0, 3}, {KL_ARGB8, 1, 4, 1, 3}, {KL_ARGB16, 2, 4, 1, 3}};
inline const FormatInfo kGrey[] = {{KL_GRAY8, 1, 1, 0, 1}, {KL_GRAY16, 2, 1, 0, 1}};
inline const int32_t kNotColour[] = {-1, 0, 2, 4, 7, 8, 9};
inline const int32_t kNotGrey[] = {-1, 0, 1, 2, 3, 5, 6, 9};

inline std::string name(const FormatInfo& f) { return "format " + std::to_string(f.format); }

// A host buffer with padding after every row; 16-bit rows stay aligned.
struct HostBuffer {
  HostBuffer(const FormatInfo& f, int32_t w, int32_t h)
      : info(f), width(w), height(h), rowBytes(w * f.samples * f.bytesPerSample + 6),
        storage((static_cast<size_t>(rowBytes) * h + 1) / 2) {}
  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(storage.data()); }
  size_t size() const { return static_cast<size_t>(rowBytes) * height; }
  unsigned char* at(int32_t x, int32_t y, int k) {
    return bytes() + static_cast<size_t>(y) * rowBytes + (static_cast<size_t>(x) * info.samples + k) * info.bytesPerSample;
  }
  uint32_t get(int32_t x, int32_t y, int k) {
    if (info.bytesPerSample == 1) return *at(x, y, k);
    uint16_t v;
    std::memcpy(&v, at(x, y, k), 2);
    return v;
  }
  void set(int32_t x, int32_t y, int k, uint32_t v) {
    if (info.bytesPerSample == 1) {
      *at(x, y, k) = static_cast<unsigned char>(v);
    } else {
      const uint16_t s = static_cast<uint16_t>(v);
      std::memcpy(at(x, y, k), &s, 2);
    }
  }
  // Every byte, colour samples with values that run through the whole host
  // range (0..255 or 0..32768), every other byte (alpha, padding) with noise.
  void fillPattern(uint32_t seed = 1) {
    for (size_t i = 0; i < storage.size(); ++i) storage[i] = static_cast<uint16_t>((i * 2654435761u + seed) >> 7);
    const uint32_t top = info.bytesPerSample == 1 ? 255 : 32768;
    uint32_t v = seed % (top + 1);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        for (int c = 0; c < info.colours; ++c) {
          set(x, y, info.first + c, v);
          v = (v + 1) % (top + 1);
        }
  }
  // Colour samples drawn at random from the host range, the rest noise.
  void fillRandom(uint32_t seed) {
    fillPattern(seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> dist(0, info.bytesPerSample == 1 ? 255 : 32768);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        for (int c = 0; c < info.colours; ++c) set(x, y, info.first + c, dist(rng));
  }
  std::vector<unsigned char> snapshot() { return std::vector<unsigned char>(bytes(), bytes() + size()); }

  FormatInfo info;
  int32_t width, height, rowBytes;
  std::vector<uint16_t> storage;
};

}  // namespace hosttest
