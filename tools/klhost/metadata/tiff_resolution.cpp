#include "tools/klhost/metadata/tiff_resolution.h"

#include <algorithm>
#include <numeric>

namespace klhost {

TiffRational tiffRationalOf(uint64_t num, uint64_t den) {
  if (den == 0) return {uint32_t(num > UINT32_MAX ? UINT32_MAX : num), 0};
  const uint64_t g = std::gcd(num, den);
  if (g > 1) num /= g, den /= g;
  if (num <= UINT32_MAX && den <= UINT32_MAX) return {uint32_t(num), uint32_t(den)};
  // The nearest fraction of the largest denominator that keeps both within
  // 32 bits: off by at most half of 1 / its numerator.
  using Wide = unsigned __int128;
  if (Wide(num) > Wide(den) * UINT32_MAX) return {UINT32_MAX, 1};
  const uint64_t fitting = num > den ? uint64_t(Wide(UINT32_MAX) * den / num) : UINT32_MAX;
  const uint64_t n = uint64_t((Wide(num) * fitting + den / 2) / den);
  return {uint32_t(std::min<uint64_t>(n, UINT32_MAX)), uint32_t(std::max<uint64_t>(fitting, 1))};
}

bool tiffResolutionInInches(const TiffResolution& r, TiffResolution& out) {
  if (r.unit == 2) return out = r, true;
  if (r.unit != 3) return false;
  // 2.54 centimetres an inch.
  auto inch = [](TiffRational v) { return tiffRationalOf(uint64_t(v.num) * 254, uint64_t(v.den) * 100); };
  out = {2, inch(r.x), inch(r.y)};
  return true;
}

std::string tiffRationalText(TiffRational r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

}  // namespace klhost
