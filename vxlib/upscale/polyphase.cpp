#include "upscale/polyphase.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vx {

const PhaseKernel phaseKernels[4] = {
    {7, 7, 1024,
     {0, 0, 1, 2, 1, 0, 0,
      0, 2, -6, -23, -6, 2, 0,
      1, -6, -18, 122, -18, -6, 1,
      2, -23, 122, 724, 122, -23, 2,
      1, -6, -18, 122, -18, -6, 1,
      0, 2, -6, -23, -6, 2, 0,
      0, 0, 1, 2, 1, 0, 0}},
    {6, 7, 1024,
     {0, 0, 2, 2, 0, 0,
      1, 1, -18, -18, 1, 1,
      4, -32, 67, 67, -32, 4,
      5, -43, 500, 500, -43, 5,
      4, -32, 67, 67, -32, 4,
      1, 1, -18, -18, 1, 1,
      0, 0, 2, 2, 0, 0}},
    {7, 6, 1024,
     {0, 1, 4, 5, 4, 1, 0,
      0, 1, -32, -43, -32, 1, 0,
      2, -18, 67, 500, 67, -18, 2,
      2, -18, 67, 500, 67, -18, 2,
      0, 1, -32, -43, -32, 1, 0,
      0, 1, 4, 5, 4, 1, 0}},
    {6, 6, 1028,
     {0, 2, 5, 5, 2, 0,
      2, -12, -42, -42, -12, 2,
      5, -42, 339, 339, -42, 5,
      5, -42, 339, 339, -42, 5,
      2, -12, -42, -42, -12, 2,
      0, 2, 5, 5, 2, 0}},
};

const PhaseOffsetList phaseOffsetLists[4] = {
    {16, {0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, {-1, -3, -2, -1, 0, 1, 2, 3, -3, -1, 1, 3, -2, -1, 1, 2}},
    {15, {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 4, 4}, {-3, -2, -1, 0, 1, 2, 3, -3, -1, 1, 3, -1, 1, -1, 1}},
    {15, {0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3}, {0, -3, -2, -1, 0, 1, 2, 3, 4, -1, 0, 1, 2, 0, 1}},
    {18, {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4}, {-3, -2, -1, 0, 1, 2, 3, 4, -2, 0, 1, 3, -1, 0, 1, 2, 0, 1}},
};

namespace {

// sum / d (d > 0) rounded to nearest, halves to even.
int64_t divideRoundHalfEven(int64_t sum, int64_t d) {
  int64_t q = sum / d, r = sum % d;
  if (r < 0) {  // make q the floor
    --q;
    r += d;
  }
  if (2 * r > d || (2 * r == d && (q & 1))) ++q;
  return q;
}

template <class T>
void filterPhaseByPixel(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t h,
                        const PhaseKernel& k) {
  const int32_t ax = k.width == 7 ? 3 : 2, ay = k.height == 7 ? 3 : 2;
  constexpr int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  for (int32_t y = 3; y <= h - 4; ++y) {
    T* out = prim::rowPtr(dst, dstStep, y);
    for (int32_t x = 3; x <= w - 4; ++x) {
      int64_t sum = 0;
      for (int32_t r = 0; r < k.height; ++r) {
        const T* s = prim::rowPtr(src, srcStep, y + r - ay) + (x - ax);
        const int32_t* taps = k.taps + r * k.width;
        for (int32_t c = 0; c < k.width; ++c) sum += static_cast<int64_t>(taps[c]) * s[c];
      }
      const int64_t v = divideRoundHalfEven(sum, k.divisor);
      out[x] = static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
    }
  }
}

// The same sums a row at a time, tap by tap over contiguous samples (32-bit
// sums hold every 16-bit sample times the kernels' taps; integer sums do not
// depend on their order). The source must not be the destination.
template <class T>
void filterPhase(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t h, const PhaseKernel& k) {
  if (src == dst) {
    filterPhaseByPixel(src, srcStep, dst, dstStep, w, h, k);
    return;
  }
  const int32_t ax = k.width == 7 ? 3 : 2, ay = k.height == 7 ? 3 : 2;
  constexpr int32_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  const int32_t n = w - 6;  // columns 3 .. w - 4
  std::vector<int32_t> acc(static_cast<size_t>(n));
  int32_t* __restrict a = acc.data();
  for (int32_t y = 3; y <= h - 4; ++y) {
    std::fill(acc.begin(), acc.end(), 0);
    for (int32_t r = 0; r < k.height; ++r) {
      const T* row = prim::rowPtr(src, srcStep, y + r - ay) + (3 - ax);
      for (int32_t c = 0; c < k.width; ++c) {
        const int32_t tap = k.taps[r * k.width + c];
        if (tap == 0) continue;
        const T* __restrict s = row + c;
        for (int32_t i = 0; i < n; ++i) a[i] += tap * int32_t(s[i]);
      }
    }
    T* out = prim::rowPtr(dst, dstStep, y) + 3;
    if (k.divisor == 1024) {
      for (int32_t i = 0; i < n; ++i) {
        const int32_t q = a[i] >> 10, rem = a[i] & 1023;
        const int32_t v = q + ((rem > 512) | ((rem == 512) & (q & 1)));
        out[i] = static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
      }
    } else {
      for (int32_t i = 0; i < n; ++i) {
        const int64_t v = divideRoundHalfEven(a[i], k.divisor);
        out[i] = static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
      }
    }
  }
}

bool validPhase(int32_t px, int32_t py) { return (px == 0 || px == 1) && (py == 0 || py == 1); }

template <class R>
bool usable(const R& src, const R& dst) {
  return src.holdsPixels() && dst.holdsPixels() && dst.width >= src.width && dst.height >= src.height;
}

template <class T>
int interpolatePlane(const PlaneBuf<T>& src, PlaneBuf<T>& dst, int32_t px, int32_t py) {
  if (!validPhase(px, py) || !usable(src, dst)) return 0;
  if (src.width >= 7 && src.height >= 7)
    filterPhase(src.data, src.step, dst.data, dst.step, src.width, src.height, phaseKernels[phaseIndex(px, py)]);
  return 1;
}

template <class T>
int interpolateSet(const Plane3Buf<T>& src, Plane3Buf<T>& dst, int32_t px, int32_t py) {
  if (!validPhase(px, py) || !usable(src, dst)) return 0;
  if (src.width >= 7 && src.height >= 7)
    for (int k = 0; k < 3; ++k)
      filterPhase(src.plane[k], src.step, dst.plane[k], dst.step, src.width, src.height, phaseKernels[phaseIndex(px, py)]);
  return 1;
}

}  // namespace

int interpolatePhase_8u(const PlaneBuf<uint8_t>& s, PlaneBuf<uint8_t>& d, int32_t px, int32_t py) { return interpolatePlane(s, d, px, py); }
int interpolatePhase_16s(const PlaneBuf<int16_t>& s, PlaneBuf<int16_t>& d, int32_t px, int32_t py) { return interpolatePlane(s, d, px, py); }
int interpolatePhase3_8u(const Plane3Buf<uint8_t>& s, Plane3Buf<uint8_t>& d, int32_t px, int32_t py) { return interpolateSet(s, d, px, py); }
int interpolatePhase3_16s(const Plane3Buf<int16_t>& s, Plane3Buf<int16_t>& d, int32_t px, int32_t py) { return interpolateSet(s, d, px, py); }

}  // namespace vx
