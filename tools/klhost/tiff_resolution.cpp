/*
 * Builds 32-bit TIFF rationals from 64-bit parts, and turns a resolution given per centimetre
 * (unit 3) into one per inch (unit 2).
 */
#include "tools/klhost/tiff_resolution.h"

#include <numeric>

namespace klhost {

TiffRational tiffRationalOf(uint64_t num, uint64_t den) {
  if (den == 0) return {uint32_t(num > UINT32_MAX ? UINT32_MAX : num), 0};
  const uint64_t g = std::gcd(num, den);
  if (g > 1) num /= g, den /= g;
  while (num > UINT32_MAX || den > UINT32_MAX) num = (num + 1) / 2, den = (den + 1) / 2;
  return {uint32_t(num), uint32_t(den)};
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
