/*
 * Reads and rewrites numeric tiff and exif properties in an XMP packet's text, using the value
 * spans that findXmpNumbers finds for each property. Edits are gathered as span and replacement
 * pairs and applied in one pass by edited, so every byte outside the spans stays as it was.
 * xmpResolution reads the first X, Y and unit values; xmpMadeUpright sets each orientation to 1
 * and, for orientations 5 to 8, swaps the pixel dimensions; xmpWithResolution writes new
 * rationals.
 */
#include "tools/klhost/metadata/xmp_packet.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/klhost/metadata/xmp_properties.h"

namespace klhost {

namespace {

using Edit = std::pair<XmpSpan, std::string>;

const std::vector<XmpSpan>& spansOf(const XmpNumbers& n, XmpProperty p) { return n[size_t(p)]; }

// The packet with each edit's bytes replaced by its text; the spans are
// apart from one another, being values of different properties.
std::string edited(const std::string& packet, std::vector<Edit> edits) {
  // Sorting makes the copy run forward; swapFirst pushes its two edits in either order.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.first.begin < b.first.begin; });
  std::string out;
  out.reserve(packet.size() + 16 * edits.size());
  size_t copied = 0;
  for (const Edit& e : edits) {
    // Because the spans do not overlap, `copied` is never past e.first.begin.
    out.append(packet, copied, e.first.begin - copied);
    out += e.second;
    copied = e.first.end;
  }
  out.append(packet, copied, std::string::npos);
  return out;
}

std::string textOf(const std::string& packet, XmpSpan s) { return packet.substr(s.begin, s.end - s.begin); }

// The first values of two properties swapped, where the packet has both.
void swapFirst(const std::string& packet, const XmpNumbers& n, XmpProperty a, XmpProperty b, std::vector<Edit>& edits) {
  // A swap needs both values; if only one is present, it is left as it is.
  if (spansOf(n, a).empty() || spansOf(n, b).empty()) return;
  const XmpSpan sa = spansOf(n, a).front(), sb = spansOf(n, b).front();
  edits.push_back({sa, textOf(packet, sb)});
  edits.push_back({sb, textOf(packet, sa)});
}

// A number's text as a rational: "300/1", "72.0", "300"; false for one
// past 64 bits.
bool rationalOf(const std::string& text, TiffRational& out) {
  // `part` gathers the digits of the current piece; each digit after a point multiplies `den` by
  // ten.
  uint64_t num = 0, den = 1, part = 0;
  bool slash = false, point = false;
  for (char c : text) {
    if (c == '/') {
      slash = true, num = part, part = 0;
      continue;
    }
    if (c == '.') {
      point = true;
      continue;
    }
    // Refuses to go on when the next digit or the next tenth would overflow 64 bits.
    if (part > (UINT64_MAX - 9) / 10 || (point && den > UINT64_MAX / 10)) return false;
    part = part * 10 + uint64_t(c - '0');
    if (point) den *= 10;
  }
  // "300/1" gives num 300 and den 1; "72.5" gives part 725 and den 10, which tiffRationalOf
  // reduces to 145/2.
  if (slash) den = part;
  else num = part;
  // A zero denominator, as in "3/0", is refused.
  if (den == 0) return false;
  out = tiffRationalOf(num, den);
  return true;
}

}  // namespace

bool xmpResolution(const std::string& packet, TiffResolution& out) {
  XmpNumbers n;
  if (!findXmpNumbers(packet, n)) return false;
  const auto& xs = spansOf(n, XmpProperty::kXResolution);
  const auto& ys = spansOf(n, XmpProperty::kYResolution);
  const auto& units = spansOf(n, XmpProperty::kResolutionUnit);
  if (xs.empty() || ys.empty()) return false;
  TiffResolution r;
  if (!units.empty()) {
    const std::string unit = xmpNumberText(packet, XmpProperty::kResolutionUnit, units.front());
    // Only TIFF's three units are accepted. Without a unit property, r keeps its default unit of
    // 2, per inch.
    if (unit != "1" && unit != "2" && unit != "3") return false;
    r.unit = uint16_t(unit[0] - '0');
  }
  if (!rationalOf(xmpNumberText(packet, XmpProperty::kXResolution, xs.front()), r.x) ||
      !rationalOf(xmpNumberText(packet, XmpProperty::kYResolution, ys.front()), r.y))
    return false;
  out = r;
  return true;
}

std::string xmpMadeUpright(const std::string& packet, int orientation) {
  XmpNumbers n;
  // Orientation 1, or a value outside 1 to 8, returns the packet unchanged.
  if (orientation < 2 || orientation > 8 || !findXmpNumbers(packet, n)) return packet;
  std::vector<Edit> edits;
  for (const XmpSpan& s : spansOf(n, XmpProperty::kOrientation)) edits.push_back({s, "1"});
  // Orientations 5 to 8 turn the image by a quarter, so width and height trade places.
  if (orientation >= 5) {
    swapFirst(packet, n, XmpProperty::kPixelXDimension, XmpProperty::kPixelYDimension, edits);
    swapFirst(packet, n, XmpProperty::kImageWidth, XmpProperty::kImageLength, edits);
  }
  return edited(packet, std::move(edits));
}

std::string xmpWithResolution(const std::string& packet, const TiffResolution& r) {
  XmpNumbers n;
  if (!findXmpNumbers(packet, n)) return packet;
  const bool hasUnit = !spansOf(n, XmpProperty::kResolutionUnit).empty();
  TiffResolution w = r;
  // With no unit property, the values are read as inches. Per centimetre is converted (118/1
  // becomes 29972/100, reduced to 7493/25); a resolution with no unit leaves the packet unchanged.
  if (!hasUnit && !tiffResolutionInInches(r, w)) return packet;
  std::vector<Edit> edits;
  for (const XmpSpan& s : spansOf(n, XmpProperty::kXResolution)) edits.push_back({s, tiffRationalText(w.x)});
  for (const XmpSpan& s : spansOf(n, XmpProperty::kYResolution)) edits.push_back({s, tiffRationalText(w.y)});
  // The unit is written only where the packet already has a ResolutionUnit property.
  for (const XmpSpan& s : spansOf(n, XmpProperty::kResolutionUnit)) edits.push_back({s, std::to_string(w.unit)});
  return edited(packet, std::move(edits));
}

}  // namespace klhost
