// Polyphase interpolation of one phase plane of a two-times enlargement, and
// the constant tables of the two-times work.
//
// Phase (px, py) holds the enlarged pixel (2x + px, 2y + py); phases are
// always ordered (0,0), (1,0), (0,1), (1,1), which is index px + 2 * py.
//
// interpolatePhase*(source, destination, px, py): for every destination
// pixel with 3 <= x <= W - 4 and 3 <= y <= H - 4 (W x H the source's size)
//   value = round_half_even(sum K[r][c] * S(x + c - ax, y + r - ay) / D)
// saturated to the element type, where ax is 3 for a 7-wide kernel and 2
// for a 6-wide one (ay likewise), so a 6-tap axis is centred on x + 0.5.
// The destination's outer three rows and columns keep what they held.
//
// Results: 1 done (also when the source is smaller than 7 x 7 and nothing
// is written); 0 refused, nothing written: px or py neither 0 nor 1, a
// destination smaller than the source, records without their pixels.
// Nothing is allocated.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

struct PhaseKernel {
  int32_t width;
  int32_t height;
  int32_t divisor;     // the sum of the taps
  int32_t taps[7 * 7];  // row by row, `width` taps a row
};

// Pairs of source samples symmetric about the phase pixel's sub-pixel
// position (x + px/2, y + py/2): A = S(x + dx[k], y + dy[k]) and
// B = S(x + px - dx[k], y + py - dy[k]). They reach 3 columns left, 4 right,
// 3 rows up and 4 down.
struct PhaseOffsetList {
  int32_t count;
  int32_t dx[18];
  int32_t dy[18];
};

extern const PhaseKernel phaseKernels[4];
extern const PhaseOffsetList phaseOffsetLists[4];

inline int phaseIndex(int px, int py) { return px + 2 * py; }

int interpolatePhase_8u(const PlaneBuf<uint8_t>& src, PlaneBuf<uint8_t>& dst, int32_t px, int32_t py);
int interpolatePhase_16s(const PlaneBuf<int16_t>& src, PlaneBuf<int16_t>& dst, int32_t px, int32_t py);
int interpolatePhase3_8u(const Plane3Buf<uint8_t>& src, Plane3Buf<uint8_t>& dst, int32_t px, int32_t py);
int interpolatePhase3_16s(const Plane3Buf<int16_t>& src, Plane3Buf<int16_t>& dst, int32_t px, int32_t py);

}  // namespace vx
