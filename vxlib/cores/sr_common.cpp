/*
 * Holds the constant candidate tables of the super-resolution cores and turns a phase's balance or
 * strength into the integer weights, switches and allowance terms the passes use. Callers index
 * kSrCentreLists by phase px + 2 py, and kSrPairSets by the set pairListSet returns, the axis
 * parity and the distance. Nothing here keeps state, so calls may come in any order.
 */
#include "cores/sr_common.h"

#include <cmath>

namespace vx {
namespace detail {
namespace {

// Phase (0,0): entry (0, -1) pairs the pixels one row above and below; list order settles ties.
constexpr SrOffset kCentre00[] = {{0, -1}, {1, -3}, {1, -2}, {1, -1}, {1, 0},  {1, 1},  {1, 2}, {1, 3},
                                  {2, -3}, {2, -1}, {2, 1},  {2, 3},  {3, -2}, {3, -1}, {3, 1}, {3, 2}};
constexpr SrOffset kCentre10[] = {{1, -3}, {1, -2}, {1, -1}, {1, 0}, {1, 1},  {1, 2}, {1, 3}, {2, -3},
                                  {2, -1}, {2, 1},  {2, 3},  {3, -1}, {3, 1}, {4, -1}, {4, 1}};
constexpr SrOffset kCentre01[] = {{0, 0}, {1, -3}, {1, -2}, {1, -1}, {1, 0}, {1, 1}, {1, 2}, {1, 3},
                                  {1, 4}, {2, -1}, {2, 0},  {2, 1},  {2, 2}, {3, 0}, {3, 1}};
constexpr SrOffset kCentre11[] = {{1, -3}, {1, -2}, {1, -1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, -2},
                                  {2, 0},  {2, 1},  {2, 3},  {3, -1}, {3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 1}};

template <std::size_t N>
constexpr SrOffsetList listOf(const SrOffset (&entries)[N]) {
  return {entries, static_cast<int32_t>(N)};
}

// Even rows are symmetric about 0 and odd rows about 0.5, because a half-pixel axis mirrors offset
// u to 1 - u.
constexpr SrAxisRow kEven1 = {{-2, -1, 0, 1, 2}, 5};
constexpr SrAxisRow kOdd1 = {{-2, -1, 0, 1, 2, 3}, 6};
constexpr SrAxisRow kEven2 = {{-3, -1, 1, 3}, 4};
constexpr SrAxisRow kOdd2 = {{-2, 0, 1, 3}, 4};
constexpr SrAxisRow kEvenWide = {{-2, -1, 1, 2}, 4};
constexpr SrAxisRow kOddWide = {{-1, 0, 1, 2}, 4};
constexpr SrAxisRow kEvenNarrow = {{-1, 1}, 2};
constexpr SrAxisRow kOddNarrow = {{0, 1}, 2};
// Its count of 0 gives set 2 no k = 4 candidates.
constexpr SrAxisRow kNone = {{}, 0};

}  // namespace

const SrOffsetList kSrCentreLists[4] = {listOf(kCentre00), listOf(kCentre10), listOf(kCentre01), listOf(kCentre11)};

const SrAxisRow kSrPairSets[3][2][4] = {
    {{kEven1, kEven2, kEvenWide, kEvenNarrow}, {kOdd1, kOdd2, kOddWide, kOddNarrow}},
    {{kEven1, kEven2, kEvenNarrow, kEvenNarrow}, {kOdd1, kOdd2, kOddNarrow, kOddNarrow}},
    {{kEven1, kEven2, kEvenNarrow, kNone}, {kOdd1, kOdd2, kOddNarrow, kNone}},
};

// Signed test: (0, 0) gives 0, (2, -3) gives 1, (3, 0) gives 2.
int32_t pairListSet(int32_t mx, int32_t my) {
  if (mx == 0 && my == 0) return 0;
  return (mx <= 2 && my <= 2) ? 1 : 2;
}

// b = 0.75 gives trunc(96) = 96, and b = 1.2 gives 153, clamped to 128; a NaN fails b > 0.5 and
// gets 64.
int32_t centrePassWeight(float balance) {
  const double b = balance;
  if (!(b > 0.5)) return 64;
  return static_cast<int32_t>(std::clamp(std::trunc(2.0 * b * 64.0), 64.0, 128.0));
}

// b = 0.25 gives 96 and b = 0.5 exactly 64; a NaN fails b <= 0.5 and gets 64.
int32_t pairPassWeight(float balance) {
  const double b = balance;
  if (!(b <= 0.5)) return 64;
  return static_cast<int32_t>(std::clamp(std::trunc((1.0 - b) * 2.0 * 64.0), 64.0, 128.0));
}

SrPhaseSetup phaseSetup(float balance) {
  const double b = balance;
  SrPhaseSetup s;
  s.centreWeight = centrePassWeight(balance);
  s.pairWeight = pairPassWeight(balance);
  s.centreOn = b < 0.95;
  s.pairOn = b > 0.05;
  return s;
}

// Strength 3.7 gives offset 3 and cap 7; for bytes a negative strength saturates both to 0.
AllowanceTerms allowanceTerms(float strength, bool shortSamples) {
  const double low = shortSamples ? -32768.0 : 0.0;
  const double high = shortSamples ? 32767.0 : 255.0;
  auto saturate = [&](double v) { return static_cast<int32_t>(std::clamp(v, low, high)); };
  const double s = std::isnan(strength) ? 0.0 : static_cast<double>(strength);
  return {saturate(std::trunc(s)), saturate(std::trunc(2.0 * s)), static_cast<int32_t>(low),
          static_cast<int32_t>(high)};
}

// Texture 20, strength 3.7: n = 17, and 17 / 4 = 4.25 rounds to 4, under the cap 7.
int32_t errorAllowance(int32_t texture, float strength, bool shortSamples) {
  return allowanceOf(texture, allowanceTerms(strength, shortSamples));
}

}  // namespace detail
}  // namespace vx
