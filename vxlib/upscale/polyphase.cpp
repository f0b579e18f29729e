#include "upscale/polyphase.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "planes/vector_path.h"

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
// sum / 1024 and sum / 1028 rounded half to even, in plain 32-bit
// arithmetic (so the row loops vectorise): (sum + 511 + (floor odd)) >> 10;
// for 1028 the same on sum + an even multiple of 1028 that makes every sum
// positive (|sum| stays below 32768 times the taps' absolute sum, at most
// 1796 for these kernels).
inline int32_t nearest1024(int32_t sum) { return (sum + 511 + ((sum >> 10) & 1)) >> 10; }
constexpr int32_t kBiasQuotient = 80000;
inline int32_t nearest1028(int32_t sum) {
  const uint32_t u = static_cast<uint32_t>(sum) + uint32_t(kBiasQuotient) * 1028u;
  return static_cast<int32_t>((u + 513u + ((u / 1028u) & 1u)) / 1028u) - kBiasQuotient;
}

template <class T>
inline T clampTo(int32_t v) {
  constexpr int32_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

// Whether tap (r, c) equals taps (r, W-1-c) and (H-1-r, c) everywhere.
bool mirrored(const PhaseKernel& k) {
  for (int32_t r = 0; r < k.height; ++r)
    for (int32_t c = 0; c < k.width; ++c) {
      const int32_t t = k.taps[r * k.width + c];
      if (t != k.taps[r * k.width + (k.width - 1 - c)] || t != k.taps[(k.height - 1 - r) * k.width + c]) return false;
    }
  return true;
}

// The same sums a row at a time over contiguous samples (32-bit sums hold
// every 16-bit sample times the kernels' taps; integer sums do not depend
// on their order). A mirrored kernel first adds the rows, then the columns,
// that share a tap, so each distinct tap multiplies once. The source must
// not be the destination.
template <class T>
inline void filterPhaseRows(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t h,
                            const PhaseKernel& k) {
  const int32_t ax = k.width == 7 ? 3 : 2, ay = k.height == 7 ? 3 : 2;
  const int32_t n = w - 6;  // columns 3 .. w - 4
  const int32_t span = n + k.width - 1;  // source columns a row of sums reads
  const bool folded = mirrored(k);
  const int32_t foldedRows = folded ? (k.height + 1) / 2 : 0, foldedCols = (k.width + 1) / 2;
  std::vector<int32_t> acc(static_cast<size_t>(n)), rows(static_cast<size_t>(span) * foldedRows);
  int32_t* __restrict a = acc.data();
  for (int32_t y = 3; y <= h - 4; ++y) {
    std::fill(acc.begin(), acc.end(), 0);
    if (folded) {
      for (int32_t r = 0; r < foldedRows; ++r) {
        const T* __restrict top = prim::rowPtr(src, srcStep, y + r - ay) + (3 - ax);
        const T* __restrict bottom = prim::rowPtr(src, srcStep, y + (k.height - 1 - r) - ay) + (3 - ax);
        int32_t* __restrict v = rows.data() + static_cast<size_t>(r) * span;
        if (r == k.height - 1 - r)
          for (int32_t i = 0; i < span; ++i) v[i] = top[i];
        else
          for (int32_t i = 0; i < span; ++i) v[i] = int32_t(top[i]) + int32_t(bottom[i]);
        for (int32_t c = 0; c < foldedCols; ++c) {
          const int32_t tap = k.taps[r * k.width + c];
          if (tap == 0) continue;
          const int32_t* __restrict left = v + c;
          const int32_t* __restrict right = v + (k.width - 1 - c);
          if (c == k.width - 1 - c)
            for (int32_t i = 0; i < n; ++i) a[i] += tap * left[i];
          else
            for (int32_t i = 0; i < n; ++i) a[i] += tap * (left[i] + right[i]);
        }
      }
    } else {
      for (int32_t r = 0; r < k.height; ++r) {
        const T* row = prim::rowPtr(src, srcStep, y + r - ay) + (3 - ax);
        for (int32_t c = 0; c < k.width; ++c) {
          const int32_t tap = k.taps[r * k.width + c];
          if (tap == 0) continue;
          const T* __restrict s = row + c;
          for (int32_t i = 0; i < n; ++i) a[i] += tap * int32_t(s[i]);
        }
      }
    }
    T* __restrict out = prim::rowPtr(dst, dstStep, y) + 3;
    if (k.divisor == 1024) {
      for (int32_t i = 0; i < n; ++i) out[i] = clampTo<T>(nearest1024(a[i]));
    } else if (k.divisor == 1028) {
      for (int32_t i = 0; i < n; ++i) out[i] = clampTo<T>(nearest1028(a[i]));
    } else {
      for (int32_t i = 0; i < n; ++i) out[i] = clampTo<T>(static_cast<int32_t>(divideRoundHalfEven(a[i], k.divisor)));
    }
  }
}

template <class T>
VX_KERNEL_BASELINE void filterPhaseBaseline(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w,
                                            int32_t h, const PhaseKernel& k) {
  filterPhaseRows(src, srcStep, dst, dstStep, w, h, k);
}
template <class T>
VX_KERNEL_WIDE void filterPhaseWide(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t h,
                                    const PhaseKernel& k) {
  filterPhaseRows(src, srcStep, dst, dstStep, w, h, k);
}

template <class T>
void filterPhase(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t h, const PhaseKernel& k) {
  if (src == dst)
    filterPhaseByPixel(src, srcStep, dst, dstStep, w, h, k);
  else
    dispatchKernel(&filterPhaseBaseline<T>, &filterPhaseWide<T>, src, srcStep, dst, dstStep, w, h, k);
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
