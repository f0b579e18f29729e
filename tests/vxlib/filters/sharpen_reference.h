// Plain references of the sharpening filters' float steps, written from
// their definitions: float grids, the separable 7-tap blur and EnhEdge.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "filters/gauss_kernel7.h"
#include "planes/planebuf.h"

namespace vxtest {

struct Grid {
  int w = 0, h = 0;
  std::vector<float> v;
  Grid() = default;
  Grid(int w_, int h_, float fill = 0.f) : w(w_), h(h_), v(static_cast<size_t>(w_) * h_, fill) {}
  explicit Grid(const vx::PlaneBuf<float>& p) : Grid(p.width, p.height) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y) = p.at(x, y);
  }
  float& at(int x, int y) { return v[static_cast<size_t>(y) * w + x]; }
  float at(int x, int y) const { return v[static_cast<size_t>(y) * w + x]; }
  void storeInto(vx::PlaneBuf<float>& p) const {
    p.resize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.at(x, y) = at(x, y);
  }
};

// Taps added in order, single precision, as the kernels are defined.
inline float tapSum(const float* k, const float* s, int stride) {
  float sum = k[0] * s[0];
  for (int i = 1; i < 7; ++i) sum = sum + k[i] * s[i * stride];
  return sum;
}

// Column pass of rows 3 .. h - 4 (every column) of src into dst.
inline void columnPass(const Grid& src, Grid& dst, float sigma) {
  const float* k = vx::selectGaussKernel7(sigma);
  for (int y = 3; y < src.h - 3; ++y)
    for (int x = 0; x < src.w; ++x) dst.at(x, y) = tapSum(k, &src.v[static_cast<size_t>(y - 3) * src.w + x], src.w);
}
// Row pass of columns 3 .. w - 4 over rows y0 .. y1 - 1 of src into dst.
inline void rowPass(const Grid& src, Grid& dst, float sigma, int y0, int y1) {
  const float* k = vx::selectGaussKernel7(sigma);
  for (int y = y0; y < y1; ++y)
    for (int x = 3; x < src.w - 3; ++x) dst.at(x, y) = tapSum(k, &src.v[static_cast<size_t>(y) * src.w + x - 3], 1);
}

// The chroma blur: columns then rows, each only above 0.4; only the
// interior 3 .. size - 4 changes; planes below 7 stay.
inline Grid blur7(const Grid& in, float sx, float sy) {
  Grid out = in;
  if (in.w < 7 || in.h < 7 || !(sx > 0.4f || sy > 0.4f)) return out;
  Grid mid = in;
  if (sy > 0.4f) columnPass(in, mid, sy);
  Grid across = mid;
  if (sx > 0.4f) rowPass(mid, across, sx, 3, in.h - 3);
  for (int y = 3; y < in.h - 3; ++y)
    for (int x = 3; x < in.w - 3; ++x) out.at(x, y) = across.at(x, y);
  return out;
}

struct EnhEdgeSettings {
  float sigmaX, sigmaY, eps, gain, limit, detailWeight;
};

struct EnhEdgeParts {
  Grid base, detail, contrast, result;
};

// EnhEdge at scale 1 on planes of at least 7 x 7.
inline EnhEdgeParts enhEdgeReference(const Grid& R, const EnhEdgeSettings& s) {
  const int W = R.w, H = R.h;
  EnhEdgeParts p;
  Grid mid = R;
  if (s.sigmaY > 0.4f) columnPass(R, mid, s.sigmaY);
  p.base = mid;
  if (s.sigmaX > 0.4f) rowPass(mid, p.base, s.sigmaX, 0, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (x < 3 || y < 3 || x >= W - 3 || y >= H - 3) p.base.at(x, y) = R.at(x, y);
  p.detail = Grid(W, H);
  for (size_t i = 0; i < R.v.size(); ++i) p.detail.v[i] = R.v[i] - p.base.v[i];

  Grid mx = R, mn = R;
  for (int y = 1; y < H - 1; ++y)
    for (int x = 1; x < W - 1; ++x) {
      float hi = R.at(x, y), lo = hi;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          hi = std::max(hi, R.at(x + i, y + j));
          lo = std::min(lo, R.at(x + i, y + j));
        }
      mx.at(x, y) = hi;
      mn.at(x, y) = lo;
    }
  Grid range(W, H);
  for (size_t i = 0; i < R.v.size(); ++i) range.v[i] = mx.v[i] - mn.v[i];
  Grid smoothV = range, smooth = range;
  columnPass(range, smoothV, 2.f * s.sigmaY);
  rowPass(smoothV, smooth, 2.f * s.sigmaX, 3, H - 3);

  p.contrast = Grid(W, H);
  p.result = Grid(W, H);
  for (size_t i = 0; i < R.v.size(); ++i) {
    const float toMax = mx.v[i] - R.v[i], toMin = R.v[i] - mn.v[i];
    p.contrast.v[i] = (toMax < toMin ? toMax : toMin) / (smooth.v[i] + s.eps);
    float f = p.contrast.v[i] * s.gain;
    if (static_cast<double>(s.limit) < 99.0 && f > s.limit) f = s.limit;
    p.result.v[i] = (f + s.detailWeight) * p.detail.v[i] + p.base.v[i];
  }
  return p;
}

}  // namespace vxtest
