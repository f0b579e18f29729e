#include "tools/klhost/metadata/xmp_packet.h"

#include <algorithm>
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
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.first.begin < b.first.begin; });
  std::string out;
  out.reserve(packet.size() + 16 * edits.size());
  size_t copied = 0;
  for (const Edit& e : edits) {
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
  if (spansOf(n, a).empty() || spansOf(n, b).empty()) return;
  const XmpSpan sa = spansOf(n, a).front(), sb = spansOf(n, b).front();
  edits.push_back({sa, textOf(packet, sb)});
  edits.push_back({sb, textOf(packet, sa)});
}

}  // namespace

std::string xmpMadeUpright(const std::string& packet, int orientation) {
  XmpNumbers n;
  if (orientation < 2 || orientation > 8 || !findXmpNumbers(packet, n)) return packet;
  std::vector<Edit> edits;
  for (const XmpSpan& s : spansOf(n, XmpProperty::kOrientation)) edits.push_back({s, "1"});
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
  if (!hasUnit && !tiffResolutionInInches(r, w)) return packet;
  std::vector<Edit> edits;
  for (const XmpSpan& s : spansOf(n, XmpProperty::kXResolution)) edits.push_back({s, tiffRationalText(w.x)});
  for (const XmpSpan& s : spansOf(n, XmpProperty::kYResolution)) edits.push_back({s, tiffRationalText(w.y)});
  for (const XmpSpan& s : spansOf(n, XmpProperty::kResolutionUnit)) edits.push_back({s, std::to_string(w.unit)});
  return edited(packet, std::move(edits));
}

}  // namespace klhost
