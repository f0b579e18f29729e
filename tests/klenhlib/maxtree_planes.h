// Test planes of the max-tree filters: crops of the sample photo, noise
// over a few or all levels, a noisy slope; and their copies in and out of
// 8-bit images; the allocation failure walk.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "klenhlib/img.h"
#include "platform/prim/alloc.h"
#include "tools/klhost/images/image_io.h"

namespace planes {

struct Plane {
  std::string name;
  int32_t width, height;
  std::vector<uint8_t> v;
};

inline void fill(GIMG<unsigned char>& g, const Plane& p) {
  for (int32_t y = 0; y < p.height; ++y) std::copy_n(&p.v[static_cast<size_t>(y) * p.width], p.width, g.row(y));
}

inline std::vector<uint8_t> read(const GIMG<unsigned char>& g) {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < g.height; ++y) v.insert(v.end(), g.row(y), g.row(y) + g.width);
  return v;
}

// A crop of the sample photo, one channel.
inline Plane photo(int channel, int32_t width, int32_t height) {
  const klhost::FileImage img = klhost::readImage(std::string(KL_SOURCE_DIR) + "/samples/coffee.png");
  Plane p{"coffee" + std::to_string(channel), std::min(width, img.width), std::min(height, img.height), {}};
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      const uint16_t s = img.at(x, y, channel);
      p.v.push_back(static_cast<uint8_t>(img.depth == 16 ? s >> 8 : s));
    }
  return p;
}

// Levels spread over `levels` values from `low` on: 256 values for the fine
// quantisation of 16-bit input, a few for flat 8-bit areas with plateaus
// that run across band borders.
inline Plane noise(std::string name, int32_t w, int32_t h, int levels, int low, unsigned seed) {
  std::mt19937 rng(seed);
  Plane p{std::move(name), w, h, {}};
  for (int32_t i = 0; i < w * h; ++i) p.v.push_back(static_cast<uint8_t>(low + rng() % levels));
  return p;
}

inline Plane slope(int32_t w, int32_t h, unsigned seed) {
  std::mt19937 rng(seed);
  Plane p{"slope", w, h, {}};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p.v.push_back(static_cast<uint8_t>((x + 2 * y) * 200 / (w + 2 * h) + rng() % 24));
  return p;
}

inline std::vector<Plane> all() {
  std::vector<Plane> out;
  for (int c = 0; c < 3; ++c) out.push_back(photo(c, 150, 130));
  out.push_back(noise("noise256", 61, 97, 256, 0, 3));
  out.push_back(noise("noise4", 83, 70, 4, 0, 4));
  out.push_back(noise("noise2-shifted", 40, 66, 2, 100, 5));
  out.push_back(slope(90, 75, 6));
  return out;
}

// Runs filter(image) on p with the first, second, ... heap allocation
// failing until it succeeds: each failure must give 7, leave the image and
// leak nothing; the success must give `want`. Returns the failures seen.
template <class Filter>
int failEachAllocation(const Plane& p, const std::vector<uint8_t>& want, Filter filter) {
  int failures = 0;
  for (long nth = 1;; ++nth) {
    GIMG<unsigned char> g(p.width, p.height);
    fill(g, p);
    const long live = prim::fault::liveHeapBlocks();
    prim::fault::failHeapAllocations(nth);
    const int32_t rc = filter(g);
    prim::fault::reset();
    EXPECT_EQ(prim::fault::liveHeapBlocks(), live) << "allocation " << nth;
    if (rc == 0) {
      EXPECT_EQ(read(g), want);
      return failures;
    }
    ++failures;
    EXPECT_EQ(rc, 7) << "allocation " << nth;
    EXPECT_EQ(read(g), p.v) << "allocation " << nth;
    if (nth >= 100) {
      ADD_FAILURE() << "still failing after 100 allocations";
      return failures;
    }
  }
}

}  // namespace planes
