// Bounds and guards of three-plane 8-bit predictions. Every decision is taken
// on plane 0 (luma) and applied to all three planes, so a bound or a
// replacement always carries the colour of the pixel whose luma was chosen.
//
// Bound builders (source, x, y, margin, lower, upper, mask), over the
// region of lower's size, C = the source pixel at (x + i, y + j) and its
// neighbours N in the order listed:
//   horizontalBounds3_8u: (x + 1, y)
//   verticalBounds3_8u:   (x, y + 1)
//   quadBounds3_8u:       (x + 1, y), (x, y + 1), (x + 1, y + 1)
//   upper := C; for each N in order, where N0 > C0, upper := N; then + margin
//   lower := C; for each N in order, where N0 < C0, lower := N; then - margin
// (saturating, per plane). Each neighbour is compared with the centre, not
// with the bound so far: in the quad form the last brighter (darker)
// neighbour wins. The source must hold the region plus the neighbours' row
// or column.
//
// guardPrediction3_8u (fallback, target, x, y, lower, upper, mask): over the
// region of lower's size, T = target at (x, y), F = fallback at (x, y):
// where T0 > upper0, T := F; then where T0 < lower0, T := F.
//
// guardFieldPrediction3_8u (tolerance, field, fallback, x, y, pred, low,
// high, mask): over pred's size, from field plane 0 at rows y + j and
// y + j + 1 (one row more than the block): high := max + tolerance,
// low := min - tolerance (saturating; single planes from their origin);
// then where pred0 > high, pred := fallback at (x, y) (three planes); then
// where pred0 < low, the same.
//
// clampToVerticalPair3_8u / clampToHorizontalPair3_8u (src, pred, x, y,
// width, height): per pixel of the width x height block at (x, y) of both
// images, lo and hi are the darker and brighter by luma of src (x + i, y + j)
// and its lower (right) neighbour, on equal lumas lo the first and hi the
// second; where pred0 < lo0, pred := lo (three samples); else where
// pred0 > hi0, pred := hi. Strict comparisons.
//
// The mask is scratch of at least the region's size (its contents are
// meaningless afterwards).
//
// Results: 1 done (also for a region of no pixels); 0 refused, nothing
// written: an image that does not hold its pixels or cannot contain its part
// of the region at its position, a negative size. Nothing allocates or
// throws.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int horizontalBounds3_8u(const Plane3Buf<uint8_t>& source, int32_t x, int32_t y, uint8_t margin,
                         Plane3Buf<uint8_t>& lower, Plane3Buf<uint8_t>& upper, PlaneBuf<uint8_t>& mask);
int verticalBounds3_8u(const Plane3Buf<uint8_t>& source, int32_t x, int32_t y, uint8_t margin,
                       Plane3Buf<uint8_t>& lower, Plane3Buf<uint8_t>& upper, PlaneBuf<uint8_t>& mask);
int quadBounds3_8u(const Plane3Buf<uint8_t>& source, int32_t x, int32_t y, uint8_t margin, Plane3Buf<uint8_t>& lower,
                   Plane3Buf<uint8_t>& upper, PlaneBuf<uint8_t>& mask);

int guardPrediction3_8u(const Plane3Buf<uint8_t>& fallback, Plane3Buf<uint8_t>& target, int32_t x, int32_t y,
                        const Plane3Buf<uint8_t>& lower, const Plane3Buf<uint8_t>& upper, PlaneBuf<uint8_t>& mask);

int guardFieldPrediction3_8u(uint8_t tolerance, const Plane3Buf<uint8_t>& fieldPlanes,
                             const Plane3Buf<uint8_t>& fallback3, int32_t x, int32_t y, Plane3Buf<uint8_t>& pred3,
                             PlaneBuf<uint8_t>& low, PlaneBuf<uint8_t>& high, PlaneBuf<uint8_t>& mask);

int clampToVerticalPair3_8u(const Plane3Buf<uint8_t>& src3, Plane3Buf<uint8_t>& pred3, int32_t x, int32_t y,
                            int32_t width, int32_t height);
int clampToHorizontalPair3_8u(const Plane3Buf<uint8_t>& src3, Plane3Buf<uint8_t>& pred3, int32_t x, int32_t y,
                              int32_t width, int32_t height);

}  // namespace vx
