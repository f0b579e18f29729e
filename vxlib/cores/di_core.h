// Multi-field de-interlacing of one block: the current field is kept and
// the rows between its rows (the missing rows) are rebuilt from the field
// itself and from the four fields before and after it.
//
// deinterlaceFields_8u / _16s (current, prev1 .. prev4, next1 .. next4,
// kept, missing, strength, noiseFloor, slots, balance, showWeightSums):
// all ten fields W x H (W x H from current); fields an odd number of steps
// away carry the missing rows' parity (their row k lies where missing row k
// lies, between current rows k and k + 1), those an even number of steps
// away carry current's parity. Working area: (W - 64) x (H - 64) at (32, 32).
//   1. kept := current.
//   2. Refused (result 0, missing := current): W - 64 < 2, H - 64 < 2, slots
//      outside 1 .. 6, or a field that does not hold W x H pixels.
//   3. missing rows 0 .. H-2 := mean of current rows k and k + 1 (ties to
//      even). Row H - 1 := current row H - 1 (nothing reads it).
//   4. strength < 0.50001f: done, result 1.
//   5. S0, Sm, Sp1..4, Sn1..4 := 3 x 3 Gaussian of current, missing and the
//      eight neighbours.
//   6. Candidate list over the working area, `slots` slots, second errors.
//   7. balance < 0.95: five same-field candidates dx = -2 .. 2 (weights
//      spatialWeight, offset trunc(strength) in T's width).
//   8. The list's predictions are clamped between current rows k and k + 1.
//   9. balance > 0.05: field motion (mx, my) from the smoothed fields over
//      the block at (20, 20) of (W - 40) x (H - 40), ranges 4 and 4; then
//      the whole-pixel paths (a = -3 .. 3, b = -2 .. 2) and the half-pixel
//      paths (a = -3, -1, 1, 3; b = 0, 1), a backward and a forward
//      field-pair candidate each.
//  10. The list's blend with scale strength and prior weight noiseFloor
//      replaces the working area of missing.
//  11. showWeightSums: the list's weight sums over the working area of
//      missing and kept.
// missing is sized W x H when it is not. Result 1 when the block ran.
// MemoryException when a plane cannot be allocated (kept and the line
// average are then in place; every work plane is released).
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int deinterlaceFields_8u(const PlaneBuf<uint8_t>& current, const PlaneBuf<uint8_t>& prev1,
                         const PlaneBuf<uint8_t>& prev2, const PlaneBuf<uint8_t>& prev3,
                         const PlaneBuf<uint8_t>& prev4, const PlaneBuf<uint8_t>& next1,
                         const PlaneBuf<uint8_t>& next2, const PlaneBuf<uint8_t>& next3,
                         const PlaneBuf<uint8_t>& next4, PlaneBuf<uint8_t>& kept, PlaneBuf<uint8_t>& missing,
                         float strength, float noiseFloor, int slots, float balance, int showWeightSums);
int deinterlaceFields_16s(const PlaneBuf<int16_t>& current, const PlaneBuf<int16_t>& prev1,
                          const PlaneBuf<int16_t>& prev2, const PlaneBuf<int16_t>& prev3,
                          const PlaneBuf<int16_t>& prev4, const PlaneBuf<int16_t>& next1,
                          const PlaneBuf<int16_t>& next2, const PlaneBuf<int16_t>& next3,
                          const PlaneBuf<int16_t>& next4, PlaneBuf<int16_t>& kept, PlaneBuf<int16_t>& missing,
                          float strength, float noiseFloor, int slots, float balance, int showWeightSums);

namespace detail {

// The error factors of the de-interlacers' candidates, in 64ths before the
// byte truncation: spatial offset dx = -2 .. 2, and a temporal path's offset
// (|a|, |b|) from the searched motion (entries 0 .. 4).
extern const double kDirectionFactor[5];
extern const double kOffsetFactor[5];
constexpr float kRefineStrength = 0.50001f;
// Field geometry shared by the cores: working-area margin, the motion
// search's block margin and ranges, and the most slots a core keeps.
constexpr int32_t kFieldMargin = 32;
constexpr int32_t kFieldSearchMargin = 20;
constexpr int32_t kFieldSearchRange = 4;
constexpr int kMaxFieldSlots = 6;
constexpr double kBalanceLow = 0.05;
constexpr double kBalanceHigh = 0.95;

// t = 128 balance above 0.5, else 64 (the spatial base); o = 128 (1 -
// balance) at 0.5 and below, else 64 (the temporal base); truncated.
int64_t spatialBase(float balance);
int64_t temporalBase(float balance);
// trunc(directionFactor[dx + 2] * t + 0.499) and trunc(sqrt(fa^2 + fb^2) *
// o + 0.499) with fa = offsetFactor[|a|], fb = offsetFactor[|b|] (or 1.0
// for the half-pixel paths, halfPixel true), before the cast to the
// kernel's weight type.
int64_t spatialWeight(int dx, int64_t t);
int64_t temporalWeight(int a, int b, bool halfPixel, int64_t o);

// One field-pair candidate of the temporal paths: the fields are named by
// their signed step from the current field (-1 = prev1, +2 = next2...), the
// positions are field positions (working-area margin included).
struct FieldPath {
  int64_t weight;
  int c, d, e;
  int32_t cx, cy, dx, dy, ex, ey;
};

// The temporal paths around the field motion (mx, my) in the cores' order:
// whole-pixel a = -aMax .. aMax (outer), b = -2 .. 2, backward then
// forward; then the half-pixel a = -3, -1, 1, 3, b = 0, 1, backward then
// forward. m is the working-area margin, o the temporal base.
template <class F>
void forEachFieldPath(int aMax, int32_t mx, int32_t my, int64_t o, int32_t m, F visit) {
  for (int a = -aMax; a <= aMax; ++a) {
    for (int b = -2; b <= 2; ++b) {
      const int64_t weight = temporalWeight(a, b, false, o);
      const int32_t ux = a - mx, uy = b - my, vx = a + mx, vy = b + my;
      visit(FieldPath{weight, -1, -2, 1, m + ux, m + uy, m + 2 * ux, m + 2 * uy, m - ux, m - uy});
      visit(FieldPath{weight, 1, 2, -1, m + vx, m + vy, m + 2 * vx, m + 2 * vy, m - vx, m - vy});
    }
  }
  for (int a = -3; a <= 3; a += 2) {
    for (int b = 0; b <= 1; ++b) {
      const int64_t weight = temporalWeight(a, b, true, o);
      visit(FieldPath{weight, -2, -4, 2, m + a - 2 * mx, m + b - 2 * my, m + 2 * a - 4 * mx, m - 1 + 2 * b - 4 * my,
                      m + 2 * mx - a, m + 1 + 2 * my - b});
      visit(FieldPath{weight, 2, 4, -2, m + a + 2 * mx, m + b + 2 * my, m + 2 * a + 4 * mx, m - 1 + 2 * b + 4 * my,
                      m - 2 * mx - a, m + 1 - 2 * my - b});
    }
  }
}

}  // namespace detail
}  // namespace vx
