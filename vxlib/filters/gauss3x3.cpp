#include "filters/gauss3x3.h"

#include "platform/prim/arith.h"

namespace vx {
namespace detail {

template <class T>
void gauss3x3Interior(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t h) {
  if (w < 3 || h < 3) return;
  for (int32_t y = 1; y < h - 1; ++y) {
    const T* a = prim::rowPtr(src, srcStep, y - 1);
    const T* b = prim::rowPtr(src, srcStep, y);
    const T* c = prim::rowPtr(src, srcStep, y + 1);
    T* d = prim::rowPtr(dst, dstStep, y);
    for (int32_t x = 1; x < w - 1; ++x) {
      const int32_t sum = (a[x - 1] + 2 * a[x] + a[x + 1]) + 2 * (b[x - 1] + 2 * b[x] + b[x + 1]) +
                          (c[x - 1] + 2 * c[x] + c[x + 1]);
      // The weights sum to 16, so the rounded mean stays in T's range.
      d[x] = static_cast<T>(prim::shiftRoundHalfEven(sum, 4));
    }
  }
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
