#include "plugin/dialog/dialog_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plugin {

namespace {

uint32_t argb(double a, double r, double g, double b) {
  auto byte = [](double v) { return uint32_t(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

// A round canvas, warm at the top and cool at the bottom, crossed by one
// dark brush stroke: the filter's flat colour regions and drawn edges.
ui::IconResource dialogIcon() {
  ui::IconResource icon;
  icon.id = kIconMain;
  icon.width = icon.height = kIconSize;
  icon.argb.resize(size_t(kIconSize) * kIconSize);
  const double centre = (kIconSize - 1) / 2.0, radius = kIconSize / 2.0 - 1.0;
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      const double dx = x - centre, dy = y - centre;
      const double coverage = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
      // Three flat bands of colour, as the base layer leaves them.
      const double t = double(y) / (kIconSize - 1);
      const int band = t < 0.38 ? 0 : t < 0.68 ? 1 : 2;
      const double bands[3][3] = {{0.98, 0.66, 0.22}, {0.86, 0.33, 0.36}, {0.27, 0.42, 0.78}};
      double r = bands[band][0], g = bands[band][1], b = bands[band][2];
      // The stroke: a gentle wave from the lower left to the upper right.
      const double strokeY = centre + 7.0 - (x - 2.0) * 0.45 + 2.5 * std::sin(x * 0.35);
      const double ink = std::clamp(1.6 - std::abs(y - strokeY), 0.0, 1.0);
      r = mix(r, 0.12, ink), g = mix(g, 0.10, ink), b = mix(b, 0.14, ink);
      icon.argb[size_t(y) * kIconSize + size_t(x)] = argb(coverage, r, g, b);
    }
  return icon;
}

}  // namespace plugin
