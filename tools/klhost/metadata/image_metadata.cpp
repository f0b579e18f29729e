#include "tools/klhost/metadata/image_metadata.h"

#include <algorithm>
#include <cmath>

#include "tools/klhost/metadata/exif_block.h"
#include "tools/klhost/metadata/xmp_packet.h"

namespace klhost {

namespace {

// Pixels a metre from pixels an inch and back, rounded.
uint64_t perMetreOfPerInch(uint64_t v) { return (v * 10000 + 127) / 254; }
uint64_t perInchOfPerMetre(uint64_t v) { return (v * 254 + 5000) / 10000; }

bool withUnit(const Resolution& r) {
  return r.unit == Resolution::Unit::kPerInch || r.unit == Resolution::Unit::kPerCentimetre ||
         r.unit == Resolution::Unit::kPerMetre;
}

// Centimetres (metres) in an inch.
constexpr double kCentimetresAnInch = 2.54, kMetresAnInch = 0.0254;

std::string described(const Resolution& r) {
  const char* unit = r.unit == Resolution::Unit::kPerInch         ? " an inch"
                     : r.unit == Resolution::Unit::kPerCentimetre ? " a centimetre"
                                                                  : " a metre";
  return std::to_string(r.x) + " x " + std::to_string(r.y) + unit;
}

// Whether an EXIF's resolution, in the file's own unit, is that density
// as the file rounds it (a millionth more kept for a fraction that had to
// be brought within 32 bits).
bool sameDensity(const Resolution& file, const TiffResolution& exif) {
  const double scale = exif.unit == 3 ? kCentimetresAnInch : 1.0;  // to per inch
  const double perUnit = file.unit == Resolution::Unit::kPerInch         ? 1.0
                         : file.unit == Resolution::Unit::kPerCentimetre ? 1.0 / kCentimetresAnInch
                                                                         : 1.0 / kMetresAnInch;
  auto near = [&](TiffRational v, uint32_t d) {
    return std::fabs(double(v.num) / v.den * scale * perUnit - d) <= std::max(0.5, d * 1e-6);
  };
  return near(exif.x, file.x) && near(exif.y, file.y);
}

// Whether a PNG's pHYs is an EXIF's or XMP's resolution `tiff` as pHYs
// rounds it, where that states it whole in inches or centimetres (`stated`):
// then its value and unit are the resolution, the pHYs written the same.
bool physRoundsTiff(const Resolution& phys, const TiffResolution& tiff, const Resolution& stated) {
  if (phys.unit != Resolution::Unit::kPerMetre || !tiff.x.den || !tiff.y.den ||
      tiff.x.num % tiff.x.den != 0 || tiff.y.num % tiff.y.den != 0 ||
      (stated.unit != Resolution::Unit::kPerInch && stated.unit != Resolution::Unit::kPerCentimetre))
    return false;
  int unit = 0;
  uint32_t x = 0, y = 0;
  return pngPhysical(stated, unit, x, y) && x == phys.x && y == phys.y;
}

}  // namespace

bool jfifDensity(const Resolution& r, uint8_t& unit, uint16_t& x, uint16_t& y) {
  uint64_t rx = r.x, ry = r.y;
  uint8_t u = 0;
  switch (r.unit) {
    case Resolution::Unit::kNone: return false;
    case Resolution::Unit::kAspect: u = 0; break;
    case Resolution::Unit::kPerInch: u = 1; break;
    case Resolution::Unit::kPerCentimetre: u = 2; break;
    case Resolution::Unit::kPerMetre: u = 1, rx = perInchOfPerMetre(rx), ry = perInchOfPerMetre(ry); break;
  }
  if (rx < 1 || ry < 1 || rx > 65535 || ry > 65535) return false;
  unit = u, x = uint16_t(rx), y = uint16_t(ry);
  return true;
}

bool pngPhysical(const Resolution& r, int& unit, uint32_t& x, uint32_t& y) {
  uint64_t rx = r.x, ry = r.y;
  int u = 0;
  switch (r.unit) {
    case Resolution::Unit::kNone: return false;
    case Resolution::Unit::kAspect: u = 0; break;
    case Resolution::Unit::kPerInch: u = 1, rx = perMetreOfPerInch(rx), ry = perMetreOfPerInch(ry); break;
    case Resolution::Unit::kPerCentimetre: u = 1, rx *= 100, ry *= 100; break;
    case Resolution::Unit::kPerMetre: u = 1; break;
  }
  // PNG's four-byte fields hold up to 2^31 - 1.
  if (rx < 1 || ry < 1 || rx > 0x7FFFFFFF || ry > 0x7FFFFFFF) return false;
  unit = u, x = uint32_t(rx), y = uint32_t(ry);
  return true;
}

bool tiffResolutionOfJfif(const Resolution& r, TiffResolution& out) {
  uint8_t unit = 0;
  uint16_t x = 0, y = 0;
  if (!jfifDensity(r, unit, x, y)) return false;
  out = {uint16_t(unit + 1), {x, 1}, {y, 1}};
  return true;
}

bool tiffResolutionOfPng(const Resolution& r, TiffResolution& out) {
  int unit = 0;
  uint32_t x = 0, y = 0;
  if (!pngPhysical(r, unit, x, y)) return false;
  // pHYs states pixels a metre, which it rounds a resolution an inch or a
  // centimetre to: the EXIF and XMP say that resolution itself, in its own
  // unit (300 an inch stays 300, not 118.11 a centimetre).
  if (unit == 1 && r.unit == Resolution::Unit::kPerInch) out = {2, {r.x, 1}, {r.y, 1}};
  else if (unit == 1 && r.unit == Resolution::Unit::kPerCentimetre) out = {3, {r.x, 1}, {r.y, 1}};
  else out = unit == 1 ? TiffResolution{3, tiffRationalOf(x, 100), tiffRationalOf(y, 100)} : TiffResolution{1, {x, 1}, {y, 1}};
  return true;
}

Resolution resolutionOfTiff(const TiffResolution& r) {
  if ((r.unit != 2 && r.unit != 3) || !r.x.den || !r.y.den) return {};
  const bool wholeCentimetres = r.unit == 3 && r.x.num % r.x.den == 0 && r.y.num % r.y.den == 0;
  const Resolution::Unit unit = r.unit == 2        ? Resolution::Unit::kPerInch
                                : wholeCentimetres ? Resolution::Unit::kPerCentimetre
                                                   : Resolution::Unit::kPerMetre;
  const double scale = unit == Resolution::Unit::kPerMetre ? 100.0 : 1.0;
  const double x = std::round(double(r.x.num) / r.x.den * scale), y = std::round(double(r.y.num) / r.y.den * scale);
  if (x < 1 || y < 1 || x > 0x7FFFFFFF || y > 0x7FFFFFFF) return {};
  return {unit, uint32_t(x), uint32_t(y)};
}

void keepExifAndXmp(ImageMetadata& m, const std::vector<uint8_t>* exif, const std::string* xmp,
                    const char* densityName) {
  bool exifStatesOne = false;
  if (exif) {
    UprightExif upright = uprightExif(*exif);
    m.exif = std::move(upright.block);
    m.storedOrientation = upright.orientation;
    if (!upright.note.empty()) m.notes.push_back(upright.note);
    const Resolution stated = upright.hasResolution ? resolutionOfTiff(upright.resolution) : Resolution{};
    exifStatesOne = stated.unit != Resolution::Unit::kNone;
    if (stated.unit != Resolution::Unit::kNone && !withUnit(m.resolution))
      m.resolution = stated;
    else if (stated.unit != Resolution::Unit::kNone && physRoundsTiff(m.resolution, upright.resolution, stated))
      m.resolution = stated;  // 300 an inch stays so, not 118.11 a centimetre
    else if (stated.unit != Resolution::Unit::kNone && !sameDensity(m.resolution, upright.resolution))
      m.notes.push_back(std::string("its ") + densityName + " (" + described(m.resolution) +
                        ") and its EXIF resolution (" + described(stated) + ") differ: the " + densityName +
                        " is kept, and written into the EXIF");
  }
  // Without one in the EXIF, the XMP's resolution where the pHYs rounds it.
  TiffResolution xmpStates;
  if (xmp && !exifStatesOne && xmpResolution(*xmp, xmpStates)) {
    const Resolution stated = resolutionOfTiff(xmpStates);
    if (physRoundsTiff(m.resolution, xmpStates, stated)) m.resolution = stated;
  }
  // The XMP turns with the picture, which only the EXIF turns.
  if (xmp) m.xmp = xmpMadeUpright(*xmp, m.storedOrientation);
}

void matchResolution(std::vector<uint8_t>& exif, std::string& xmp, bool written, const TiffResolution& density) {
  if (!written) return;
  if (!exif.empty()) exif = exifWithResolution(exif, density);
  if (!xmp.empty()) xmp = xmpWithResolution(xmp, density);
}

}  // namespace klhost
