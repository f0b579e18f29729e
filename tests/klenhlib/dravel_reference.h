// Brute-force references for the stage tests, written from the definitions
// (no max-tree): plain 8-bit planes in vectors and images filled from them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "klenhlib/img.h"
#include "tests/engine_common/leak_checked.h"

namespace ref {

struct Plane8 {
  int32_t w = 0, h = 0;
  std::vector<int> v;  // row after row
  int& at(int32_t x, int32_t y) { return v[static_cast<size_t>(y) * w + x]; }
  int at(int32_t x, int32_t y) const { return v[static_cast<size_t>(y) * w + x]; }
};

// Area opening by thresholds: a pixel keeps the highest level k at or below
// its own whose 4-connected component of {v >= k} has at least `area`
// pixels; the image minimum is the floor (its component is the whole image).
inline Plane8 areaOpening(const Plane8& in, int64_t area) {
  Plane8 out = in;
  if (area <= 1) return out;
  const int32_t n = in.w * in.h;
  const int mn = *std::min_element(in.v.begin(), in.v.end());
  std::fill(out.v.begin(), out.v.end(), mn);
  std::vector<int32_t> label(n), stack, members;
  for (int k = mn + 1; k < 256; ++k) {
    std::fill(label.begin(), label.end(), 0);
    for (int32_t s = 0; s < n; ++s) {
      if (in.v[s] < k || label[s]) continue;
      members.clear();
      stack.assign(1, s);
      label[s] = 1;
      while (!stack.empty()) {
        const int32_t p = stack.back();
        stack.pop_back();
        members.push_back(p);
        const int32_t x = p % in.w, y = p / in.w;
        const int32_t nx[4] = {x + 1, x, x - 1, x}, ny[4] = {y, y - 1, y, y + 1};
        for (int i = 0; i < 4; ++i) {
          if (nx[i] < 0 || nx[i] >= in.w || ny[i] < 0 || ny[i] >= in.h) continue;
          const int32_t q = ny[i] * in.w + nx[i];
          if (in.v[q] >= k && !label[q]) {
            label[q] = 1;
            stack.push_back(q);
          }
        }
      }
      if (static_cast<int64_t>(members.size()) >= area)
        for (int32_t p : members) out.v[p] = std::max(out.v[p], k);
    }
  }
  return out;
}

inline Plane8 inverted(const Plane8& in) {
  Plane8 out = in;
  for (int& x : out.v) x = 255 - x;
  return out;
}

inline Plane8 areaClosing(const Plane8& in, int64_t area) { return inverted(areaOpening(inverted(in), area)); }

// 8-bit level of a float sample after multiplying by `scale` in single
// precision: round half to even, saturate.
inline int quantised(float v, float scale) {
  const float s = v * scale;
  if (!(s == s)) return 0;
  return static_cast<int>(std::min(255.0f, std::max(0.0f, std::nearbyint(s))));
}

template <class T>
void fill(GIMG<T>& img, const std::vector<T>& values) {
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x) img.row(y)[x] = values[static_cast<size_t>(y) * img.width + x];
}

template <class T>
std::vector<T> read(const GIMG<T>& img) {
  std::vector<T> out;
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x) out.push_back(img.row(y)[x]);
  return out;
}

inline Plane8 read8(const GIMG<unsigned char>& img) {
  Plane8 p{img.width, img.height, {}};
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x) p.v.push_back(img.row(y)[x]);
  return p;
}

inline void fill8(GIMG<unsigned char>& img, const Plane8& p) {
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x) img.row(y)[x] = static_cast<unsigned char>(p.at(x, y));
}

}  // namespace ref
