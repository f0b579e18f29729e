#include "colour/ycbcr_8u.h"

#include "platform/prim/convert.h"

namespace vx {
namespace detail {
namespace {

uint8_t to8u(float v) { return prim::saturateRound<uint8_t>(v, 0.f, 255.f); }

template <class PerPixel>
void perPixel(ConstPlanes8 src, Planes8 dst, prim::RoiSize roi, PerPixel f) {
  for (int32_t y = 0; y < roi.height; ++y) {
    const uint8_t* a = prim::rowPtr(src.p[0], src.step[0], y);
    const uint8_t* b = prim::rowPtr(src.p[1], src.step[1], y);
    const uint8_t* c = prim::rowPtr(src.p[2], src.step[2], y);
    uint8_t* d0 = prim::rowPtr(dst.p[0], dst.step[0], y);
    uint8_t* d1 = prim::rowPtr(dst.p[1], dst.step[1], y);
    uint8_t* d2 = prim::rowPtr(dst.p[2], dst.step[2], y);
    for (int32_t x = 0; x < roi.width; ++x) f(a[x], b[x], c[x], d0[x], d1[x], d2[x]);
  }
}

}  // namespace

void ycbcrToRGB_8u(ConstPlanes8 src, Planes8 dst, prim::RoiSize roi) {
  perPixel(src, dst, roi, [](uint8_t y, uint8_t cb, uint8_t cr, uint8_t& r, uint8_t& g, uint8_t& b) {
    const float fy = static_cast<float>(y) - 16.f, fb = static_cast<float>(cb) - 128.f, fr = static_cast<float>(cr) - 128.f;
    const float ly = 1.164f * fy;
    const uint8_t rr = to8u(ly + 1.596f * fr);
    const uint8_t gg = to8u(ly - 0.813f * fr - 0.392f * fb);
    const uint8_t bb = to8u(ly + 2.017f * fb);
    r = rr;
    g = gg;
    b = bb;
  });
}

void rgbToYCbCr_8u(ConstPlanes8 src, Planes8 dst, prim::RoiSize roi) {
  perPixel(src, dst, roi, [](uint8_t r, uint8_t g, uint8_t b, uint8_t& y, uint8_t& cb, uint8_t& cr) {
    const float fr = r, fg = g, fb = b;
    const uint8_t yy = to8u(0.257f * fr + 0.504f * fg + 0.098f * fb + 16.f);
    const uint8_t bb = to8u(-0.148f * fr - 0.291f * fg + 0.439f * fb + 128.f);
    const uint8_t rr = to8u(0.439f * fr - 0.368f * fg - 0.071f * fb + 128.f);
    y = yy;
    cb = bb;
    cr = rr;
  });
}

uint8_t studioLuma(uint8_t a, uint8_t b, uint8_t c) {
  const int grey = to8u(0.257f * a + 0.504f * b + 0.098f * c);
  return static_cast<uint8_t>(grey + 16 > 255 ? 255 : grey + 16);
}

}  // namespace detail
}  // namespace vx
