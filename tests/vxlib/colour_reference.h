// Reference formulas of the colour conversions, in double, for the frame
// library's tests.
#pragma once

#include <cmath>

namespace vxtest {
namespace colour {

struct Rgb { double a, b, c; };

inline Rgb refToYCbCr(Rgb p, double span) {
  return {0.257 * p.a + 0.504 * p.b + 0.098 * p.c + span * 16 / 255,
          -0.148 * p.a - 0.291 * p.b + 0.439 * p.c + span * 128 / 255,
          0.439 * p.a - 0.368 * p.b - 0.071 * p.c + span * 128 / 255};
}
inline Rgb refToRGB(Rgb p, double span) {
  const double y = p.a - span * 16 / 255, cb = p.b - span * 128 / 255, cr = p.c - span * 128 / 255;
  return {1.164 * y + 1.596 * cr, 1.164 * y - 0.813 * cr - 0.392 * cb, 1.164 * y + 2.017 * cb};
}
inline Rgb refToYUV(Rgb p) {
  return {0.299 * p.a + 0.587 * p.b + 0.114 * p.c, -0.147 * p.a - 0.289 * p.b + 0.436 * p.c,
          0.615 * p.a - 0.515 * p.b - 0.100 * p.c};
}
inline Rgb refFromYUV(Rgb p) { return {p.a + 1.140 * p.c, p.a - 0.394 * p.b - 0.581 * p.c, p.a + 2.032 * p.b}; }

inline double channel(Rgb p, int k) { return k == 0 ? p.a : (k == 1 ? p.b : p.c); }

// Half-even rounding with saturation, as the 16-bit outputs use.
inline int roundSat(double v, int lo, int hi) {
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  return static_cast<int>(std::nearbyint(v));
}

// Studio-range 8-bit conversions: the same formulas on 0..255, rounded and
// saturated.
inline Rgb refToYCbCr8(Rgb p) {
  const Rgb v = refToYCbCr(p, 255);
  return {double(roundSat(v.a, 0, 255)), double(roundSat(v.b, 0, 255)), double(roundSat(v.c, 0, 255))};
}
inline Rgb refToRGB8(Rgb p) {
  const Rgb v = refToRGB(p, 255);
  return {double(roundSat(v.a, 0, 255)), double(roundSat(v.b, 0, 255)), double(roundSat(v.c, 0, 255))};
}

}  // namespace colour
}  // namespace vxtest
