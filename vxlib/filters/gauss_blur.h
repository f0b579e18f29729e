// Separable Gaussian blurs of the frame filters: a 9-tap integer kernel
// computed from a sigma (short and byte planes, single and three-plane), a
// 7-tap float kernel from the table of selectGaussKernel7, and a 17-tap float
// kernel chosen by a type number.
//
// A pass runs when its sigma exceeds 0.4 (as a float: a sigma of 0.4 does not
// run; NaN never runs). Each blur filters the columns into a scratch plane,
// then the rows back into the plane:
// * The column pass writes the rows its kernel reaches in full (4 .. h-5 for
//   9 taps, 3 .. h-4 for 7 taps); the outer rows of the scratch plane take
//   the input rows, so they leave the blur filtered along the rows only. A
//   skipped column pass copies the plane into the scratch plane.
// * The row pass writes columns 4 .. w-5 (9 taps) or 3 .. w-4 (7 taps) of
//   every row; the outer columns keep their input values. A skipped row pass
//   copies the scratch plane back. A plane narrower than the kernel gets no
//   row pass (it keeps its values); one lower than the kernel gets no column
//   pass.
//
// 9-tap kernel of sigma s: k_j = trunc(512 exp(-j^2 / (2 s^2))), s^2 in
// double, taps k4 .. k1 k0 k1 .. k4, divisor their sum; each pass divides by
// it rounding half to even and saturates to the element type. All integer.
//
// gaussBlur9_16s / _8u (plane, sigmaX, sigmaY, scratch): 0 and nothing done
//   when both sigmas are 0.4 or less; the scratch plane is sized to the plane
//   (allocated anew when its size differs: MemoryException on failure, the
//   plane then unchanged).
// gaussBlur9Planes3_16s / _8u (planes, sigmaX[3], sigmaY[3], scratch): the
//   same on planes 0, 1, 2 with their own sigmas, through one scratch plane
//   that is not resized and must hold at least w x h. The short form returns
//   0 and does nothing when all six sigmas are 0.4 or less; the byte form
//   then copies every plane out and back (unchanged) and returns 1.
// gaussBlur7_32f (plane, sigmaX, sigmaY): allocates its own scratch plane
//   (MemoryException, plane unchanged), single-precision passes with the
//   rows of selectGaussKernel7; 1.
// gaussBlur17_32f (src, dst, type, scratch): types 1 .. 5 (sigma 1, 2.5, 4,
//   2, 5); any other type returns type - 1 at once. Columns of src into the
//   scratch rows 8 .. h-9 (every column), then rows of the scratch into dst
//   at columns 8 .. w-9 of those rows: only dst's interior at least 8 pixels
//   from every edge is written. Returns the row pass's status (0 success),
//   or a negative image-primitive status, nothing written, for a plane
//   smaller than 17 x 17, records that do not hold w x h pixels, or a
//   scratch plane that is src or dst.
//
// Refused (0, nothing changed) by the other blurs: a plane that does not
// hold its pixels, a scratch plane that is the plane itself, a three-plane
// scratch smaller than the planes.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

// The nine taps of sigma (identity, 512 in the middle, for a sigma that is
// not positive); returns their sum.
int32_t gaussTaps9(float sigma, int32_t taps[9]);

int gaussBlur9_16s(PlaneBuf<int16_t>& plane, float sigmaX, float sigmaY, PlaneBuf<int16_t>& scratch);
int gaussBlur9_8u(PlaneBuf<uint8_t>& plane, float sigmaX, float sigmaY, PlaneBuf<uint8_t>& scratch);
int gaussBlur9Planes3_16s(Plane3Buf<int16_t>& planes, const float (&sigmaX)[3], const float (&sigmaY)[3],
                          PlaneBuf<int16_t>& scratch);
int gaussBlur9Planes3_8u(Plane3Buf<uint8_t>& planes, const float (&sigmaX)[3], const float (&sigmaY)[3],
                         PlaneBuf<uint8_t>& scratch);

int gaussBlur7_32f(PlaneBuf<float>& plane, float sigmaX, float sigmaY);

constexpr int32_t kGaussKernel17Types = 5;
// Row type - 1: 17 taps for i = -8 .. 8 of exp(-i^2 / (2 sigma^2)) over their
// sum (anchor 8).
extern const float gaussKernel17[kGaussKernel17Types][17];
int gaussBlur17_32f(const PlaneBuf<float>& src, PlaneBuf<float>& dst, int32_t type, PlaneBuf<float>& scratch);

}  // namespace vx
