// Per-phase parameter records for the super-resolution core tests.
#pragma once

#include <cstdint>
#include <vector>

#include "planes/planebuf.h"
#include "tests/vxlib/plane_testing.h"
#include "upscale/phase_params.h"

namespace vxtest {

inline vx::PhaseParams params(float a, float b, float c, float d) {
  vx::PhaseParams p;
  p[0] = a;
  p[1] = b;
  p[2] = c;
  p[3] = d;
  return p;
}
inline vx::PhaseParams all(float v) { return params(v, v, v, v); }

// The three planes of a record, one after the other.
inline std::vector<uint8_t> all3(const vx::Plane3Buf<uint8_t>& p) {
  std::vector<uint8_t> v;
  for (int k = 0; k < 3; ++k) {
    auto s = samples(p, k);
    v.insert(v.end(), s.begin(), s.end());
  }
  return v;
}

// 2c + 1 three-plane frames and four phase outputs, the outputs filled
// with 7 so that untouched pixels show.
struct PhaseFrames3 {
  int centre;
  std::vector<vx::Plane3Buf<uint8_t>> frames;
  vx::Plane3Buf<uint8_t> out[4];
  PhaseFrames3(int c, int w, int h) : centre(c) {
    for (int t = 0; t < 2 * c + 1; ++t) frames.emplace_back(w, h);
    for (auto& o : out) {
      o.resize(w, h);
      fill(o, [](int, int, int) { return 7; });
    }
  }
  // f(t, k, x, y): plane k of frame t.
  template <class F>
  void fillFrames(F f) {
    for (int t = 0; t < static_cast<int>(frames.size()); ++t)
      fill(frames[t], [&](int k, int x, int y) { return f(t, k, x, y); });
  }
};

}  // namespace vxtest
