// Unsharp masking of frame blocks before motion search and prediction, with
// the scratch planes reused over all blocks of one core call.
//
// MatchPlanes<T> (int16_t or uint8_t) holds the low-pass copy and the detail
// planes of the last block sharpened; all three always have that block's
// size. The builders change the block in place:
//   B := lowPass + (k / 32) (B - lowPass),  k = trunc(min(boost, 8) * 32)
// where lowPass is the fixed 3 x 3 Gaussian (1 2 1)'(1 2 1) / 16 or, with
// wideKernel, the 5 x 5 Gaussian of sum 571, each rounded to nearest (ties
// to even). Every step saturates to the element type; the 8-bit builders
// take the positive and the negative part of B - lowPass apart, each scaled
// and saturated to 0..255 on its own:
//   16-bit: detail = B - L; detail = detail * k / 32; B = L + detail
//   8-bit:  detail = B - L; detail = detail * k / 32; negativeDetail = L - B;
//           negativeDetail = negativeDetail * k / 32; B = L + detail;
//           B = B - negativeDetail
// (divisions by 32 rounding half to even). A boost not above 1.05 (NaN
// included, compared in double) leaves the block unchanged. The outer ring
// the kernel cannot reach (1 pixel, 2 with the wide kernel) keeps its
// values, and a block smaller than the kernel is left unchanged.
//
// buildMatchPlanes3_8u sharpens planes 0, 1, 2 of a Plane3Buf with
// boosts[0], [1], [2], each on its own.
//
// Sizing: when the block's size differs from the planes' (or a plane lacks
// its pixels after an earlier failure), lowPass, detail and negativeDetail
// are allocated anew in that order; a failure throws MemoryException and
// leaves the block unchanged.
//
// Results: 1 done (also when the boost changes nothing); 0 refused, nothing
// changed: a block that does not hold its pixels.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

template <class T>
struct MatchPlanes {
  PlaneBuf<T> lowPass;
  PlaneBuf<T> detail;
  PlaneBuf<T> negativeDetail;
  // Destroyed in reverse order: negativeDetail, detail, lowPass.
};

// The boost's integer factor k (33 .. 256), or 0 when the boost is not above
// 1.05 and the block stays as it is.
int32_t boostFactor(float boost);

int buildMatchPlanes_16s(MatchPlanes<int16_t>& planes, PlaneBuf<int16_t>& block, float boost, int32_t wideKernel);
int buildMatchPlanes_8u(MatchPlanes<uint8_t>& planes, PlaneBuf<uint8_t>& block, float boost, int32_t wideKernel);
int buildMatchPlanes3_8u(MatchPlanes<uint8_t>& planes, Plane3Buf<uint8_t>& block, const float (&boosts)[3],
                         int32_t wideKernel);

}  // namespace vx
