#include "tools/klhost/memory_bound.h"

#include <algorithm>
#include <cstdio>

namespace klhost {

namespace {

uint64_t plus(uint64_t a, uint64_t b) { return a > win::kNoMemoryLimit - b ? win::kNoMemoryLimit : a + b; }

uint64_t product(uint64_t a, uint64_t b) { return a != 0 && b > win::kNoMemoryLimit / a ? win::kNoMemoryLimit : a * b; }

// A size in GiB as a person reads it: two figures below 10 GiB, whole ones above.
std::string gibText(uint64_t bytes) {
  const double gib = double(bytes) / double(uint64_t(1) << 30);
  char text[32];
  std::snprintf(text, sizeof text, gib >= 10 ? "%.0f" : gib >= 1 ? "%.1f" : "%.2g", gib);
  return text;
}

}  // namespace

uint64_t runNeedBytes(const ImageShape& shape, uint64_t filteredPixels) {
  // Bytes a pixel of the picture and a pixel filtered, from the growth of
  // the peak resident set between 12 and 24 Mpx with the plug-in's defaults
  // (whole: 12.4 and 30.8 at 8 and 16 bits; a 64 x 64 rectangle: 6.7 and
  // 18.0), rounded down, and without the 20 to 30 MB a run takes whatever
  // the picture: a lower bound. The RGB picture needs the least; alpha adds.
  const bool wide = shape.depth == 16;
  const uint64_t pixels = uint64_t(shape.width) * uint64_t(shape.height);
  const uint64_t filter = plus(product(pixels, wide ? 17 : 6), product(filteredPixels, wide ? 13 : 6));
  return std::max(filter, shape.decodeBytes);
}

std::string memoryRefusal(const std::string& file, uint64_t need, uint64_t allowed) {
  if (need <= allowed) return {};
  return file + " needs about " + gibText(need) + " GiB to filter; this machine allows " + gibText(allowed) + " GiB";
}

}  // namespace klhost
