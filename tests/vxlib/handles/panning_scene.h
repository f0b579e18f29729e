// A seeded stand-in for a panning photograph: a canvas of smooth value noise
// at three scales with flat discs and bars (hard edges) over it, seen
// through a window that pans a few pixels a frame, back and forth. Integer
// arithmetic only, so every machine builds the same pictures. Used by the
// output-hash tests of the pipelines and by their benchmark, both driving the
// handle interface through sourceCallback.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/source_frame.h"

namespace vxtest {

class PanningScene {
 public:
  // Pictures of width x height; frame index i is asked for at time i x period.
  PanningScene(int width, int height, int period, uint32_t seed)
      : width_(width), height_(height), period_(period), cw_(width + 2 * kPanX), ch_(height + 2 * kPanY),
        canvas_(static_cast<size_t>(cw_) * ch_ * 3) {
    paintNoise(seed);
    paintShapes(seed);
  }

  // The FrameSourceCallback: user is the scene; 8-bit samples for one-byte
  // pictures (stride >= 4 x width), 15-bit samples for short pictures.
  template <class T>
  static int sourceCallback(void* user, int time, void* argb, int stride, int width, int height, int* format) {
    const PanningScene& s = *static_cast<const PanningScene*>(user);
    if (time < 0) return vx::FrameSourceNoFrame;
    if (width != s.width_ || height != s.height_) return vx::FrameSourceRefused;
    *format = 1;
    const int i = time / s.period_;
    const int ox = triangle(3 * i, 2 * kPanX), oy = triangle(i, 2 * kPanY);
    for (int y = 0; y < height; ++y) {
      T* row = reinterpret_cast<T*>(static_cast<unsigned char*>(argb) + static_cast<ptrdiff_t>(y) * stride);
      const uint16_t* c = &s.canvas_[(static_cast<size_t>(y + oy) * s.cw_ + ox) * 3];
      for (int x = 0; x < width; ++x) {
        row[4 * x] = 0;
        for (int k = 0; k < 3; ++k)
          row[4 * x + 1 + k] = static_cast<T>(sizeof(T) == 1 ? c[3 * x + k] >> 7 : c[3 * x + k]);
      }
    }
    return 0;
  }

 private:
  static constexpr int kPanX = 80, kPanY = 24;

  static int triangle(int v, int amplitude) {
    const int m = v % (2 * amplitude);
    return m < amplitude ? m : 2 * amplitude - m;
  }
  static uint32_t hash(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du ^ d * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ (h >> 15);
  }

  void paintNoise(uint32_t seed) {
    const int spacing[3] = {96, 24, 6}, weight[3] = {11, 6, 3};
    for (int y = 0; y < ch_; ++y)
      for (int x = 0; x < cw_; ++x)
        for (int k = 0; k < 3; ++k) {
          int64_t sum = 0;
          for (int o = 0; o < 3; ++o) {
            const int s = spacing[o], lx = x / s, ly = y / s, fx = x % s, fy = y % s;
            auto lattice = [&](int a, int b) -> int64_t { return hash(seed, a, b, k * 8 + o) & 32767; };
            const int64_t top = lattice(lx, ly) * (s - fx) + lattice(lx + 1, ly) * fx;
            const int64_t bottom = lattice(lx, ly + 1) * (s - fx) + lattice(lx + 1, ly + 1) * fx;
            sum += weight[o] * ((top * (s - fy) + bottom * fy) / (s * s));
          }
          canvas_[(static_cast<size_t>(y) * cw_ + x) * 3 + k] = static_cast<uint16_t>(sum / 20);
        }
  }

  void paintShapes(uint32_t seed) {
    for (uint32_t n = 0; n < 40; ++n) {
      const int cx = hash(seed, n, 1, 99) % cw_, cy = hash(seed, n, 2, 99) % ch_;
      const int r = 6 + hash(seed, n, 3, 99) % 40;
      const bool disc = (hash(seed, n, 4, 99) & 1) != 0;
      uint16_t colour[3];
      for (int k = 0; k < 3; ++k) colour[k] = hash(seed, n, 5 + k, 99) & 32767;
      for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - (disc ? r : 3 * r); x <= cx + (disc ? r : 3 * r); ++x) {
          if (x < 0 || y < 0 || x >= cw_ || y >= ch_) continue;
          if (disc && (x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
          if (!disc && 2 * (y - cy) > r) continue;
          for (int k = 0; k < 3; ++k) canvas_[(static_cast<size_t>(y) * cw_ + x) * 3 + k] = colour[k];
        }
    }
  }

  int width_, height_, period_, cw_, ch_;
  std::vector<uint16_t> canvas_;
};

}  // namespace vxtest
