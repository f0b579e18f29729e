// The bundled sample photo enlarged bilinearly, for benchmarks that want a
// photo of a given size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/klhost/images/image_io.h"
#include "tools/klhost/run/host_run.h"

// Packed 8-bit RGB, w x h.
inline std::vector<uint8_t> enlargedSample(int w, int h) {
  const host::HostImage s = klhost::toHostImage(klhost::readImage(std::string(KL_SOURCE_DIR) + "/samples/coffee.png"));
  std::vector<uint8_t> p(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const double fy = (y + 0.5) * s.height / h - 0.5;
    const int y0 = std::max(0, int(fy)), y1 = std::min(s.height - 1, y0 + 1);
    const double wy = std::max(0.0, fy - y0);
    for (int x = 0; x < w; ++x) {
      const double fx = (x + 0.5) * s.width / w - 0.5;
      const int x0 = std::max(0, int(fx)), x1 = std::min(s.width - 1, x0 + 1);
      const double wx = std::max(0.0, fx - x0);
      for (int c = 0; c < 3; ++c) {
        const double v = (s.sample(x0, y0, c) * (1 - wx) + s.sample(x1, y0, c) * wx) * (1 - wy) +
                         (s.sample(x0, y1, c) * (1 - wx) + s.sample(x1, y1, c) * wx) * wy;
        p[(size_t(y) * w + size_t(x)) * 3 + size_t(c)] = uint8_t(v + 0.5);
      }
    }
  }
  return p;
}

// The same as the host's 8-bit RGB image.
inline host::HostImage enlargedSampleImage(int w, int h) {
  host::HostImage p = host::HostImage::make(w, h, 3, 8);
  const std::vector<uint8_t> pixels = enlargedSample(w, h);
  p.data.assign(pixels.begin(), pixels.end());
  return p;
}
