/*
 * Turns a Resolution into the density fields that a JFIF header and a PNG pHYs chunk hold,
 * converting any unit the format lacks. It also stores a file's EXIF and XMP in the metadata,
 * rewritten for upright samples, and records the stored orientation and any note.
 */
#include "tools/klhost/image_metadata.h"

#include "tools/klhost/exif_block.h"
#include "tools/klhost/xmp_packet.h"

namespace klhost {

namespace {

// Pixels a metre from pixels an inch and back, rounded.
uint64_t perMetreOfPerInch(uint64_t v) { return (v * 10000 + 127) / 254; }
// Adding half the divisor rounds to the nearest value: 3780 per metre gives (960120 + 5000) /
// 10000 = 96 per inch, and 96 per inch gives (960000 + 127) / 254 = 3780 back.
uint64_t perInchOfPerMetre(uint64_t v) { return (v * 254 + 5000) / 10000; }

}  // namespace

// Returns false, and leaves unit, x and y untouched, when there is no resolution or a value falls
// outside 1..65535. JFIF has no per-metre unit, so such a value is written per inch.
bool jfifDensity(const Resolution& r, uint8_t& unit, uint16_t& x, uint16_t& y) {
  uint64_t rx = r.x, ry = r.y;
  switch (r.unit) {
    case Resolution::Unit::kNone: return false;
    case Resolution::Unit::kAspect: unit = 0; break;
    case Resolution::Unit::kPerInch: unit = 1; break;
    case Resolution::Unit::kPerCentimetre: unit = 2; break;
    case Resolution::Unit::kPerMetre: unit = 1, rx = perInchOfPerMetre(rx), ry = perInchOfPerMetre(ry); break;
  }
  if (rx < 1 || ry < 1 || rx > 65535 || ry > 65535) return false;
  x = uint16_t(rx), y = uint16_t(ry);
  return true;
}

// pHYs counts only per metre or as an aspect ratio, so inches and centimetres are converted: 300
// per inch becomes 3000127 / 254 = 11811 per metre.
bool pngPhysical(const Resolution& r, int& unit, uint32_t& x, uint32_t& y) {
  uint64_t rx = r.x, ry = r.y;
  switch (r.unit) {
    case Resolution::Unit::kNone: return false;
    case Resolution::Unit::kAspect: unit = 0; break;
    case Resolution::Unit::kPerInch: unit = 1, rx = perMetreOfPerInch(rx), ry = perMetreOfPerInch(ry); break;
    case Resolution::Unit::kPerCentimetre: unit = 1, rx *= 100, ry *= 100; break;
    case Resolution::Unit::kPerMetre: unit = 1; break;
  }
  // PNG's four-byte fields hold up to 2^31 - 1.
  if (rx < 1 || ry < 1 || rx > 0x7FFFFFFF || ry > 0x7FFFFFFF) return false;
  x = uint32_t(rx), y = uint32_t(ry);
  return true;
}

// Either pointer may be null, which leaves that part of the metadata as it is. The XMP is cut at
// its first NUL byte before its orientation is set to one.
void keepExifAndXmp(ImageMetadata& m, const std::vector<uint8_t>* exif, const std::string* xmp) {
  if (exif) {
    UprightExif upright = uprightExif(*exif);
    m.exif = std::move(upright.block);
    m.storedOrientation = upright.orientation;
    if (!upright.note.empty()) m.notes.push_back(upright.note);
  }
  if (xmp) m.xmp = xmpWithOrientationOne(xmp->substr(0, xmp->find('\0')));
}

}  // namespace klhost
