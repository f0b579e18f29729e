// Edge-aware sharpening of one float plane.
//
// EnhEdge::process(source S, destination D), with R the source resampled by
// (scaleX, scaleY) (cubic; only when a scale differs from 1 by more than
// 0.0001) or else a copy of S, and W x H its size (outWidth, outHeight):
//   base     = 7-tap Gaussian of R (selectGaussKernel7: sigmaY down the
//              columns, then sigmaX along the rows; a direction whose sigma
//              is 0.4 or less as a float is not filtered, so 0.4f is not);
//              its outer 3 rows and columns
//              are R itself
//   detail   = R - base (0 on that 3-pixel frame)
//   contrast = min(max3x3(R) - R, R - min3x3(R)) / (smoothed range + eps),
//              the range max3x3 - min3x3 smoothed with twice the sigmas in
//              the rows and columns 3 .. W - 4, 3 .. H - 4 (the 3x3 extremes
//              are R on the outer ring)
//   D        = base + detail * (detailWeight + min(gain * contrast, limit)),
//              the minimum taken only when limit is below 99 (compose()).
// Every step is single precision. D may be the source record itself. A plane
// smaller than 7 x 7 after resampling is not filtered: base = R, detail and
// contrast 0, so D = R.
//
// Results: 1 done; 0 refused, nothing written: a source that does not hold
// its pixels or has a negative size, scales that make the size negative,
// not finite or larger than 32 bits, a destination that is one of the
// member planes; compose() also refuses member planes that do not hold
// outWidth x outHeight pixels (as a failed run can leave them).
// Allocation failures throw MemoryException; the run's work planes are
// given back, the destination and the member planes keep what they reached.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

class EnhEdge {
 public:
  float sigmaX;
  float sigmaY;
  float eps;
  float gain = 0.f;
  float limit = 1000.f;
  float detailWeight = 1.f;
  double scaleX;
  double scaleY;
  int32_t outWidth = 0;
  int32_t outHeight = 0;
  PlaneBuf<float> base;
  PlaneBuf<float> detail;
  PlaneBuf<float> contrast;

  // eps below 0.00001 (or NaN) is raised to 0.00001.
  EnhEdge(float sigmaX, float sigmaY, float eps, double scaleX, double scaleY);
  virtual ~EnhEdge();

  EnhEdge(const EnhEdge&) = delete;
  EnhEdge& operator=(const EnhEdge&) = delete;

  int process(const PlaneBuf<float>& src, PlaneBuf<float>& dst);
  int compose(PlaneBuf<float>& dst);
};

}  // namespace vx
