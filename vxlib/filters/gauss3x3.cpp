#include "filters/gauss3x3.h"

#include <type_traits>

#include "planes/vector_path.h"
#include "platform/prim/arith.h"

namespace vx {
namespace detail {

namespace {

// One row: d[i] for the centre samples b[i] of the three rows a, b, c.
// The weights sum to 16, so the rounded mean stays in T's range; bytes sum
// in 16-bit lanes, shorts in 32-bit ones (both exact). sum / 16 rounded half
// to even against the floor is (sum + 7 + (floor odd)) >> 4.
template <class T>
inline void gauss3x3Row(const T* __restrict a, const T* __restrict b, const T* __restrict c, T* __restrict d,
                        int32_t n) {
  using Sum = std::conditional_t<std::is_same_v<T, uint8_t>, uint16_t, int32_t>;
  for (int32_t i = 0; i < n; ++i) {
    const Sum top = static_cast<Sum>(Sum(a[i - 1]) + Sum(a[i]) + Sum(a[i]) + Sum(a[i + 1]));
    const Sum mid = static_cast<Sum>(Sum(b[i - 1]) + Sum(b[i]) + Sum(b[i]) + Sum(b[i + 1]));
    const Sum low = static_cast<Sum>(Sum(c[i - 1]) + Sum(c[i]) + Sum(c[i]) + Sum(c[i + 1]));
    const Sum sum = static_cast<Sum>(top + mid + mid + low);
    d[i] = static_cast<T>(static_cast<Sum>(sum + 7 + ((sum >> 4) & 1)) >> 4);
  }
}

template <class T>
inline void gauss3x3Rows(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t h) {
  for (int32_t y = 1; y < h - 1; ++y)
    gauss3x3Row(prim::rowPtr(src, srcStep, y - 1) + 1, prim::rowPtr(src, srcStep, y) + 1,
                prim::rowPtr(src, srcStep, y + 1) + 1, prim::rowPtr(dst, dstStep, y) + 1, w - 2);
}

template <class T>
VX_KERNEL_BASELINE void gauss3x3Baseline(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w,
                                         int32_t h) {
  gauss3x3Rows(src, srcStep, dst, dstStep, w, h);
}
template <class T>
VX_KERNEL_WIDE void gauss3x3Wide(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t h) {
  gauss3x3Rows(src, srcStep, dst, dstStep, w, h);
}

}  // namespace

template <class T>
void gauss3x3Interior(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t h) {
  if (w < 3 || h < 3) return;
  dispatchKernel(&gauss3x3Baseline<T>, &gauss3x3Wide<T>, src, srcStep, dst, dstStep, w, h);
}

template void gauss3x3Interior<int16_t>(const int16_t*, int32_t, int16_t*, int32_t, int32_t, int32_t);
template void gauss3x3Interior<uint8_t>(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);

}  // namespace detail

namespace {

template <class T>
int gauss3x3(const T* src, int32_t srcStep, int32_t w, int32_t h, bool srcHeld, PlaneBuf<T>& dst) {
  if (!srcHeld || !dst.holdsPixels() || dst.width < w || dst.height < h) return 0;
  if (src != nullptr && src == dst.data) return 0;  // in place would read its own output
  detail::gauss3x3Interior(src, srcStep, dst.data, dst.step, w, h);
  return 1;
}

}  // namespace

int gauss3x3_16s(const PlaneBuf<int16_t>& src, PlaneBuf<int16_t>& dst) {
  return gauss3x3(src.data, src.step, src.width, src.height, src.holdsPixels(), dst);
}
int gauss3x3_8u(const PlaneBuf<uint8_t>& src, PlaneBuf<uint8_t>& dst) {
  return gauss3x3(src.data, src.step, src.width, src.height, src.holdsPixels(), dst);
}
int gauss3x3Luma3_8u(const Plane3Buf<uint8_t>& src, PlaneBuf<uint8_t>& dst) {
  return gauss3x3(src.plane[0], src.step, src.width, src.height, src.holdsPixels(), dst);
}

}  // namespace vx
