// Plain step-by-step arithmetic of the candidate kernels for their tests:
// whole-block grids of int, one operation at a time, each result saturated
// to the element range, written out from the definitions (means and weights
// rounded to nearest with ties to even, box means to the nearest integer).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "filters/gauss_blur.h"
#include "planes/planebuf.h"

namespace predref {

struct Range {
  int lo, hi;
};
constexpr Range k8{0, 255};
constexpr Range k16{-32768, 32767};

struct G {
  int w = 0, h = 0;
  std::vector<int> v;
  G() = default;
  G(int w_, int h_, int fill = 0) : w(w_), h(h_), v(size_t(w_) * h_, fill) {}
  int& at(int x, int y) { return v[size_t(y) * w + x]; }
  int at(int x, int y) const { return v[size_t(y) * w + x]; }
  bool operator==(const G& o) const { return w == o.w && h == o.h && v == o.v; }
  bool operator!=(const G& o) const { return !(*this == o); }
};

inline int sat(long long v, Range r) { return int(std::min<long long>(r.hi, std::max<long long>(r.lo, v))); }

// n / 2^s rounded to nearest, ties to even, for any sign.
inline long long roundShift(long long n, int s) {
  const long long d = 1LL << s;
  long long q = n / d, rem = n % d;
  if (rem < 0) {
    rem += d;
    --q;
  }
  if (2 * rem > d || (2 * rem == d && (q & 1))) ++q;
  return q;
}

template <class T>
G read(const vx::PlaneBuf<T>& p, int x, int y, int w, int h) {
  G g(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) g.at(i, j) = p.at(x + i, y + j);
  return g;
}
template <class T>
G read(const vx::Plane3Buf<T>& p, int k, int x, int y, int w, int h) {
  G g(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) g.at(i, j) = p.at(k, x + i, y + j);
  return g;
}
template <class T>
G readAll(const vx::PlaneBuf<T>& p) {
  return read(p, 0, 0, p.width, p.height);
}
template <class T>
void write(const G& g, vx::PlaneBuf<T>& p) {
  for (int j = 0; j < g.h; ++j)
    for (int i = 0; i < g.w; ++i) p.at(i, j) = T(g.at(i, j));
}

// Prints a grid in failure messages, one row a line.
inline std::ostream& operator<<(std::ostream& os, const G& g) {
  os << g.w << "x" << g.h << "\n";
  for (int y = 0; y < g.h; ++y) {
    for (int x = 0; x < g.w; ++x) os << ' ' << g.at(x, y);
    os << '\n';
  }
  return os;
}

template <class F>
G map2(const G& a, const G& b, F f) {
  G r(a.w, a.h);
  for (size_t i = 0; i < r.v.size(); ++i) r.v[i] = f(a.v[i], b.v[i]);
  return r;
}
template <class F>
G map1(const G& a, F f) {
  G r(a.w, a.h);
  for (size_t i = 0; i < r.v.size(); ++i) r.v[i] = f(a.v[i]);
  return r;
}

// 8-bit: exact; 16-bit: the difference saturated to the short range first.
inline G absd(const G& a, const G& b, Range r) {
  return map2(a, b, [r](int x, int y) { return sat(std::abs(r.lo < 0 ? sat(x - y, r) : x - y), r); });
}
inline G mean(const G& a, const G& b, Range r) {
  return map2(a, b, [r](int x, int y) { return sat(roundShift(x + y, 1), r); });
}
inline G adds(const G& a, const G& b, Range r) {
  return map2(a, b, [r](int x, int y) { return sat(x + y, r); });
}
inline G maxg(const G& a, const G& b) {
  return map2(a, b, [](int x, int y) { return std::max(x, y); });
}
inline G scale(const G& a, int k, Range r) {
  return map1(a, [k, r](int x) { return sat(roundShift((long long)x * k, 6), r); });
}
inline G addc(const G& a, int c, Range r) {
  return map1(a, [c, r](int x) { return sat(x + c, r); });
}

// Interior 1 .. w-2 by 1 .. h-2: median of the five-pixel cross.
inline G median5(const G& e) {
  G r = e;
  for (int y = 1; y + 1 < e.h; ++y)
    for (int x = 1; x + 1 < e.w; ++x) {
      int v[5] = {e.at(x, y), e.at(x - 1, y), e.at(x + 1, y), e.at(x, y - 1), e.at(x, y + 1)};
      std::sort(v, v + 5);
      r.at(x, y) = v[2];
    }
  return r;
}
// dst's interior 2 .. w-3 by 2 .. h-3 := nearest integer of the box mean of
// src (radius 1 or 2).
inline G box(const G& src, G dst, int radius) {
  const int n = (2 * radius + 1) * (2 * radius + 1);
  for (int y = 2; y + 2 < src.h; ++y)
    for (int x = 2; x + 2 < src.w; ++x) {
      long long s = 0;
      for (int j = -radius; j <= radius; ++j)
        for (int i = -radius; i <= radius; ++i) s += src.at(x + i, y + j);
      // No ties are possible (n is odd).
      long long q = s >= 0 ? (2 * s + n) / (2 * n) : -((-2 * s + n) / (2 * n));
      dst.at(x, y) = int(q);
    }
  return dst;
}
inline G vpair(const G& e, Range r) {
  G out = e;
  for (int y = 0; y + 1 < e.h; ++y)
    for (int x = 0; x < e.w; ++x) out.at(x, y) = sat(roundShift(e.at(x, y) + e.at(x, y + 1), 1), r);
  return out;
}

// A deterministic hash for fixtures: neighbouring pixels are unrelated.
inline int noise(int x, int y, int salt) {
  uint32_t h = uint32_t(x + 1000) * 73856093u ^ uint32_t(y + 1000) * 19349663u ^ uint32_t(salt) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return int(h & 0x7fffffff);
}

// Frames for the candidate tests: a coarse shared scene plus per-frame
// differences of the given spread, so that errors run from small to
// saturating values.
template <class T>
void scene(vx::PlaneBuf<T>& p, int salt, int top, int spread) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int base = noise(x / 2, y / 2, 1) % (top + 1);
      p.at(x, y) = T(std::min(top, std::max(0, base + noise(x, y, salt) % (2 * spread + 1) - spread)));
    }
}
inline void scene3(vx::Plane3Buf<uint8_t>& p, int salt, int spread) {
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const int base = noise(x / 2, y / 2, 1 + k) % 256;
        p.at(k, x, y) = uint8_t(std::min(255, std::max(0, base + noise(x, y, salt * 3 + k) % (2 * spread + 1) - spread)));
      }
}

// A chroma term t as it enters an error: scaled unless the weight is 64,
// added (saturating) only when the weight is above 8.
inline G withChroma(const G& e, const G& t, int weight) {
  if (weight <= 8) return e;
  return adds(e, weight == 64 ? t : scale(t, weight, k8), k8);
}

// The error blur of the three-plane members: the 9-tap blur of the plane
// filters when sigma > 0.8 (a float compared in double).
inline G blurred(const G& e, float sigma) {
  if (!(double(sigma) > 0.8)) return e;
  vx::PlaneBuf<uint8_t> p(e.w, e.h), s;
  write(e, p);
  vx::gaussBlur9_8u(p, sigma, sigma, s);
  return readAll(p);
}

}  // namespace predref
