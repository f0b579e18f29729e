// A seeded procedural textured scene for tests that need real motion: value
// noise of three octaves with a few hard-edged bars, sampled on a pixel grid
// at a sub-pixel offset (the pan), blurred and point-decimated into frames
// whose pixel (x, y) is the high-resolution pixel (2x, 2y).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace vxtest {

class Scene {
 public:
  explicit Scene(uint32_t seed) : seed_(seed) {}

  // Colour channel k (0..2) at continuous position (X, Y), 16 .. 235.
  double value(double X, double Y, int k) const {
    double v = 0.4 * noise(X / 6.0, Y / 6.0, 3 * k) + 0.35 * noise(X / 2.5, Y / 2.5, 3 * k + 1) +
               0.25 * noise(X / 1.2, Y / 1.2, 3 * k + 2);
    // Hard-edged bars: detail near the fine grid's limit, which decimation aliases.
    const double bar = std::sin((X * 0.37 + Y * 0.21) * 1.7 + k);
    v = 0.6 * v + 0.4 * (0.5 + 0.5 * std::tanh(6.0 * bar));
    return 16.0 + 219.0 * v;
  }

  // A W x H picture of channel values at (x + dx, y + dy).
  std::vector<double> sample(int W, int H, double dx, double dy, int k) const {
    std::vector<double> out(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) out[static_cast<size_t>(y) * W + x] = value(x + dx, y + dy, k);
    return out;
  }

 private:
  uint32_t seed_;
  double lattice(int32_t i, int32_t j, int salt) const {
    uint32_t h = seed_ * 0x9E3779B1u ^ static_cast<uint32_t>(i) * 0x85EBCA77u ^ static_cast<uint32_t>(j) * 0xC2B2AE3Du ^
                 static_cast<uint32_t>(salt) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / double(0xFFFFFF);
  }
  double noise(double x, double y, int salt) const {
    const double fx = std::floor(x), fy = std::floor(y);
    const int32_t i = static_cast<int32_t>(fx), j = static_cast<int32_t>(fy);
    const double u = x - fx, w = y - fy;
    const double su = u * u * (3 - 2 * u), sw = w * w * (3 - 2 * w);
    const double a = lattice(i, j, salt), b = lattice(i + 1, j, salt), c = lattice(i, j + 1, salt),
                 d = lattice(i + 1, j + 1, salt);
    return (a * (1 - su) + b * su) * (1 - sw) + (c * (1 - su) + d * su) * sw;
  }
};

// A separable 5-tap Gaussian (sigma about 0.8), edges repeated.
inline std::vector<double> blur5(const std::vector<double>& in, int W, int H) {
  static const double k[5] = {0.0276, 0.2333, 0.4782, 0.2333, 0.0276};
  std::vector<double> mid(in.size()), out(in.size());
  auto at = [](int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double s = 0;
      for (int t = -2; t <= 2; ++t) s += k[t + 2] * in[static_cast<size_t>(y) * W + at(x + t, W)];
      mid[static_cast<size_t>(y) * W + x] = s;
    }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double s = 0;
      for (int t = -2; t <= 2; ++t) s += k[t + 2] * mid[static_cast<size_t>(at(y + t, H)) * W + x];
      out[static_cast<size_t>(y) * W + x] = s;
    }
  return out;
}

inline uint8_t toByte(double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v))); }

// Catmull-Rom bicubic enlargement of a w x h plane to 2w x 2h with output
// pixel (X, Y) at input position (X / 2, Y / 2), edges repeated.
inline std::vector<double> bicubic2x(const std::vector<double>& in, int w, int h) {
  auto px = [&](int x, int y) {
    x = x < 0 ? 0 : (x >= w ? w - 1 : x);
    y = y < 0 ? 0 : (y >= h ? h - 1 : y);
    return in[static_cast<size_t>(y) * w + x];
  };
  auto weights = [](double t, double (&c)[4]) {
    c[0] = ((-0.5 * t + 1.0) * t - 0.5) * t;
    c[1] = (1.5 * t - 2.5) * t * t + 1.0;
    c[2] = ((-1.5 * t + 2.0) * t + 0.5) * t;
    c[3] = (0.5 * t - 0.5) * t * t;
  };
  std::vector<double> out(static_cast<size_t>(4) * w * h);
  for (int Y = 0; Y < 2 * h; ++Y)
    for (int X = 0; X < 2 * w; ++X) {
      const int x0 = X / 2, y0 = Y / 2;
      double cx[4], cy[4];
      weights((X % 2) * 0.5, cx);
      weights((Y % 2) * 0.5, cy);
      double s = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) s += cy[j] * cx[i] * px(x0 - 1 + i, y0 - 1 + j);
      out[static_cast<size_t>(Y) * 2 * w + X] = s;
    }
  return out;
}

// Luma PSNR in dB of `got` against `want` (W x H), a border excluded.
inline double psnr(const std::vector<double>& got, const std::vector<double>& want, int W, int H, int border) {
  double se = 0;
  long n = 0;
  for (int y = border; y < H - border; ++y)
    for (int x = border; x < W - border; ++x) {
      const double d = got[static_cast<size_t>(y) * W + x] - want[static_cast<size_t>(y) * W + x];
      se += d * d;
      ++n;
    }
  return 10.0 * std::log10(255.0 * 255.0 / (se / n + 1e-12));
}

// Studio-range luma of an RGB triple, as the engine's readers take it.
inline double lumaOf(double r, double g, double b) { return 0.257 * r + 0.504 * g + 0.098 * b + 16.0; }

}  // namespace vxtest
