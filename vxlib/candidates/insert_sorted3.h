// Insertion of one candidate into per-pixel n-best lists of three-plane
// predictions kept in ascending order of their errors.
//
// insertSorted3_8u / _16s (newError, errors[0 .. n-1], newPrediction,
// predictions[0 .. n-1], n, mask), over newError's size, for slot k from
// n - 1 down to 0: mask := newError < errors[k] (strict); where it holds,
// slot k moves to slot k + 1 (error and the three prediction planes; for the
// last slot it falls out) and the candidate takes slot k. So the candidate
// lands behind every entry of an equal or smaller error, and an error equal
// to every entry changes nothing. The mask ends with the comparison of slot
// 0. n of 0 or less does nothing.
//
// Results: 1 done (also for n <= 0 or a block of no pixels); 0 refused,
// nothing written: null lists with n > 0, a list plane, prediction or mask
// smaller than the block, records that do not hold their pixels. Nothing
// allocates or throws.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int insertSorted3_8u(const PlaneBuf<uint8_t>& newError, PlaneBuf<uint8_t>* errors,
                     const Plane3Buf<uint8_t>& newPrediction, Plane3Buf<uint8_t>* predictions, int32_t n,
                     PlaneBuf<uint8_t>& mask);
int insertSorted3_16s(const PlaneBuf<int16_t>& newError, PlaneBuf<int16_t>* errors,
                      const Plane3Buf<int16_t>& newPrediction, Plane3Buf<int16_t>* predictions, int32_t n,
                      PlaneBuf<uint8_t>& mask);

}  // namespace vx
