// A resolution as TIFF states it, in an EXIF block's IFD0 and in an XMP
// packet's tiff: properties: a unit and a rational number across and down.
#pragma once

#include <cstdint>
#include <string>

namespace klhost {

struct TiffRational {
  uint32_t num = 0, den = 1;
};

struct TiffResolution {
  // TIFF's ResolutionUnit: 1 no unit (an aspect ratio only), 2 per inch, 3 per centimetre.
  uint16_t unit = 2;
  TiffRational x, y;
};

// The resolution for a block or packet that states no ResolutionUnit, and
// so is read in inches: per centimetre becomes per inch; false for one of
// no unit, which such a block cannot state.
bool tiffResolutionInInches(const TiffResolution& r, TiffResolution& out);

// "300/1", as XMP writes a rational.
std::string tiffRationalText(TiffRational r);

// The rational num/den in lowest terms, brought within 32 bits (to a
// fraction within a part in 2^31 where it does not fit, and to 2^32 - 1
// where it is larger); den 0 stays 0.
TiffRational tiffRationalOf(uint64_t num, uint64_t den);

}  // namespace klhost
