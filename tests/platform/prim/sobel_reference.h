// Brute-force Sobel derivatives straight from the tap formulas, with the
// border replicated; shared by the primitive's and the edge layer's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ref {

struct SobelTaps {
  int a;  // half-width
  std::vector<int> difference, smoothing;  // indexed -a..a
};

inline const SobelTaps& sobelTaps(int a) {
  static const SobelTaps t3{1, {1, 0, -1}, {1, 2, 1}};
  static const SobelTaps t5{2, {1, 2, 0, -2, -1}, {1, 4, 6, 4, 1}};
  return a == 1 ? t3 : t5;
}

struct Derivatives {
  std::vector<int> dx, dy;  // row after row
};

// dx = sum difference[i] smoothing[j] A(x + i, y + j),
// dy = sum smoothing[i] (-difference[j]) A(x + i, y + j).
inline Derivatives sobelReference(const std::vector<int>& img, int w, int h, int a) {
  const SobelTaps& t = sobelTaps(a);
  Derivatives d{std::vector<int>(w * h), std::vector<int>(w * h)};
  auto at = [&](int x, int y) { return img[std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1)]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int gx = 0, gy = 0;
      for (int i = -a; i <= a; ++i)
        for (int j = -a; j <= a; ++j) {
          gx += t.difference[i + a] * t.smoothing[j + a] * at(x + i, y + j);
          gy += t.smoothing[i + a] * -t.difference[j + a] * at(x + i, y + j);
        }
      d.dx[y * w + x] = gx;
      d.dy[y * w + x] = gy;
    }
  return d;
}

}  // namespace ref
