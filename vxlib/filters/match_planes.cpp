#include "filters/match_planes.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "filters/gauss3x3.h"
#include "planes/vector_path.h"
#include "platform/prim/arith.h"
#include "platform/prim/copy.h"

namespace vx {
namespace {

template <class T>
T saturate(int32_t v) {
  return static_cast<T>(std::min<int32_t>(std::max<int32_t>(v, std::numeric_limits<T>::min()),
                                          std::numeric_limits<T>::max()));
}

// The 5 x 5 Gaussian of sum 571 at dst(x, y), 2 <= x < w - 2, 2 <= y < h - 2.
template <class T>
void gauss5x5Interior(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t h) {
  static const int32_t kTaps[5][5] = {{2, 7, 12, 7, 2},
                                      {7, 31, 52, 31, 7},
                                      {12, 52, 127, 52, 12},
                                      {7, 31, 52, 31, 7},
                                      {2, 7, 12, 7, 2}};
  constexpr int32_t kSum = 571;  // odd: a quotient never ends in exactly one half
  if (w < 5 || h < 5) return;
  for (int32_t y = 2; y < h - 2; ++y) {
    T* d = prim::rowPtr(dst, dstStep, y);
    for (int32_t x = 2; x < w - 2; ++x) {
      int32_t sum = 0;
      for (int32_t j = 0; j < 5; ++j) {
        const T* s = prim::rowPtr(src, srcStep, y - 2 + j) + x - 2;
        for (int32_t i = 0; i < 5; ++i) sum += kTaps[j][i] * s[i];
      }
      // Nearest integer of sum / 571, also for negative sums.
      const int32_t q = (sum >= 0 ? sum + kSum / 2 : sum - kSum / 2) / kSum;
      d[x] = static_cast<T>(q);
    }
  }
}

// v * k / 32 rounded half to even against the floor, as (p + 15 + (floor
// odd)) >> 5 for p = v * k (|v| <= 32768 and k <= 256 keep it within 32
// bits; plain arithmetic, so the row loops vectorise).
inline int32_t scaleBy32(int32_t v, int32_t k) {
  const int32_t p = v * k;
  return (p + 15 + ((p >> 5) & 1)) >> 5;
}

// The detail planes and the sharpened block from the block b and its
// low-pass l.
template <class T>
inline void boostRows(T* block, int32_t step, const T* low, int32_t lowStep, int32_t w, int32_t h, int32_t k,
                      MatchPlanes<T>& mp) {
  for (int32_t y = 0; y < h; ++y) {
    T* __restrict b = prim::rowPtr(block, step, y);
    const T* __restrict l = prim::rowPtr(low, lowStep, y);
    T* __restrict pos = mp.detail.row(y);
    if constexpr (std::is_same_v<T, int16_t>) {
      for (int32_t x = 0; x < w; ++x) {
        const T d = saturate<T>(scaleBy32(saturate<T>(b[x] - l[x]), k));
        pos[x] = d;
        b[x] = saturate<T>(l[x] + d);
      }
    } else {
      T* __restrict neg = mp.negativeDetail.row(y);
      for (int32_t x = 0; x < w; ++x) {
        const T up = saturate<T>(scaleBy32(saturate<T>(b[x] - l[x]), k));
        const T down = saturate<T>(scaleBy32(saturate<T>(l[x] - b[x]), k));
        pos[x] = up;
        neg[x] = down;
        b[x] = saturate<T>(saturate<T>(l[x] + up) - down);
      }
    }
  }
}
template <class T>
VX_KERNEL_BASELINE void boostRowsBaseline(T* block, int32_t step, const T* low, int32_t lowStep, int32_t w, int32_t h,
                                          int32_t k, MatchPlanes<T>& mp) {
  boostRows(block, step, low, lowStep, w, h, k, mp);
}
template <class T>
VX_KERNEL_WIDE void boostRowsWide(T* block, int32_t step, const T* low, int32_t lowStep, int32_t w, int32_t h,
                                  int32_t k, MatchPlanes<T>& mp) {
  boostRows(block, step, low, lowStep, w, h, k, mp);
}

// Sharpens one plane of w x h at `block` through the match planes (already
// of that size).
template <class T>
void boostPlane(T* block, int32_t step, int32_t w, int32_t h, int32_t k, bool wide, MatchPlanes<T>& mp) {
  const int32_t reach = wide ? 2 : 1;
  if (k == 0 || w < 2 * reach + 1 || h < 2 * reach + 1) return;
  T* low = mp.lowPass.data;
  const int32_t lowStep = mp.lowPass.step;
  // The ring the kernel cannot reach takes the block itself, so the whole-
  // area steps below leave it as it was.
  prim::copy(block, step, low, lowStep, makeRoiSize(w, h));
  if (wide)
    gauss5x5Interior(block, step, low, lowStep, w, h);
  else
    detail::gauss3x3Interior(block, step, low, lowStep, w, h);
  dispatchKernel(&boostRowsBaseline<T>, &boostRowsWide<T>, block, step, static_cast<const T*>(low), lowStep, w, h, k,
                 mp);
}

template <class T>
bool sizedTo(const PlaneBuf<T>& p, int32_t w, int32_t h) {
  return p.width == w && p.height == h && p.holdsPixels();
}

template <class T>
void sizeMatchPlanes(MatchPlanes<T>& mp, int32_t w, int32_t h) {
  if (sizedTo(mp.lowPass, w, h) && sizedTo(mp.detail, w, h) && sizedTo(mp.negativeDetail, w, h)) return;
  mp.lowPass.resize(w, h);
  mp.detail.resize(w, h);
  mp.negativeDetail.resize(w, h);
}

template <class T>
int buildPlane(MatchPlanes<T>& mp, PlaneBuf<T>& block, float boost, int32_t wideKernel) {
  if (!block.holdsPixels()) return 0;
  sizeMatchPlanes(mp, block.width, block.height);
  boostPlane(block.data, block.step, block.width, block.height, boostFactor(boost), wideKernel != 0, mp);
  return 1;
}

}  // namespace

int32_t boostFactor(float boost) {
  const double r = boost;
  if (!(r > 1.05)) return 0;
  return static_cast<int32_t>(std::min(r, 8.0) * 32);
}

int buildMatchPlanes_16s(MatchPlanes<int16_t>& planes, PlaneBuf<int16_t>& block, float boost, int32_t wideKernel) {
  return buildPlane(planes, block, boost, wideKernel);
}
int buildMatchPlanes_8u(MatchPlanes<uint8_t>& planes, PlaneBuf<uint8_t>& block, float boost, int32_t wideKernel) {
  return buildPlane(planes, block, boost, wideKernel);
}
int buildMatchPlanes3_8u(MatchPlanes<uint8_t>& planes, Plane3Buf<uint8_t>& block, const float (&boosts)[3],
                         int32_t wideKernel) {
  if (!block.holdsPixels()) return 0;
  sizeMatchPlanes(planes, block.width, block.height);
  for (int c = 0; c < 3; ++c)
    boostPlane(block.plane[c], block.step, block.width, block.height, boostFactor(boosts[c]), wideKernel != 0,
               planes);
  return 1;
}

}  // namespace vx
