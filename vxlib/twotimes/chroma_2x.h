// The two-times chroma: pair averages. A sample's four phases are the
// sample itself, its mean with the right neighbour, with the lower one, and
// the mean of those two (means rounded half to even), for the two-times
// frame's whole planes and the block drivers' blocks alike.
#pragma once

#include <cstdint>

#include "planes/block_arith.h"
#include "planes/planebuf.h"

namespace vx {

// Phases (0,0), (1,0), (0,1), (1,1) of sample v.
template <class T>
inline void chromaPhases2X(T v, T right, T down, T phase[4]) {
  const T r = detail::mean1(v, right), d = detail::mean1(v, down);
  phase[0] = v;
  phase[1] = r;
  phase[2] = d;
  phase[3] = detail::mean1(r, d);
}

// out (2w x 2h) := the pair-average enlargement of m (w x h); at the right
// and bottom edges a missing neighbour is the sample itself, and the last
// row and column of out repeat the ones before.
void enlargeChroma2X_8u(const PlaneBuf<uint8_t>& m, PlaneBuf<uint8_t>& out);
void enlargeChroma2X_16s(const PlaneBuf<int16_t>& m, PlaneBuf<int16_t>& out);

}  // namespace vx
