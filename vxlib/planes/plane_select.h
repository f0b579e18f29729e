// Per-pixel selections: extremes against a displaced plane and insertion into
// a per-pixel sorted list of planes. Each works through an unsigned char mask
// plane (scratch, at least the region's size): a comparison writes 255 where
// it holds and 0 where it does not; after the call the mask holds the last
// comparison made.
//
// minShifted / maxShifted (source, dx, dy, destination, mask): over the
// destination's size, destination (x, y) takes source (x + dx, y + dy) where
// that is strictly smaller (min) or larger (max). The three-plane forms
// compare plane 0 only and copy all three planes where it holds.
//
// insertSorted (new plane N, list L[0 .. n-1], n, mask): per pixel the list
// stays ascending; N goes after every entry less than or equal to it, greater
// entries move one slot up and L[n-1]'s value falls out when N is below it.
// n <= 0 does nothing.
//
// Results: 1 done; 0 refused, nothing written: a source window that does not
// lie inside the source, a list plane or mask smaller than the region,
// records without their pixels.
#pragma once

#include "planes/planebuf.h"

namespace vx {

int minShifted_8u(const PlaneBuf<uint8_t>& src, int32_t dx, int32_t dy, PlaneBuf<uint8_t>& dst, PlaneBuf<uint8_t>& mask);
int minShifted_16s(const PlaneBuf<int16_t>& src, int32_t dx, int32_t dy, PlaneBuf<int16_t>& dst, PlaneBuf<uint8_t>& mask);
int maxShifted_8u(const PlaneBuf<uint8_t>& src, int32_t dx, int32_t dy, PlaneBuf<uint8_t>& dst, PlaneBuf<uint8_t>& mask);
int maxShifted_16s(const PlaneBuf<int16_t>& src, int32_t dx, int32_t dy, PlaneBuf<int16_t>& dst, PlaneBuf<uint8_t>& mask);
int minShifted3_8u(const Plane3Buf<uint8_t>& src, int32_t dx, int32_t dy, Plane3Buf<uint8_t>& dst, PlaneBuf<uint8_t>& mask);
int maxShifted3_8u(const Plane3Buf<uint8_t>& src, int32_t dx, int32_t dy, Plane3Buf<uint8_t>& dst, PlaneBuf<uint8_t>& mask);

int insertSorted_8u(const PlaneBuf<uint8_t>& item, PlaneBuf<uint8_t>* list, int32_t n, PlaneBuf<uint8_t>& mask);
int insertSorted_16s(const PlaneBuf<int16_t>& item, PlaneBuf<int16_t>* list, int32_t n, PlaneBuf<uint8_t>& mask);

}  // namespace vx
