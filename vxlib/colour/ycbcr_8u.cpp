#include "colour/ycbcr_8u.h"

#include <cstring>
#include <vector>

#include "platform/prim/convert.h"

namespace vx {
namespace detail {
namespace {

uint8_t to8u(float v) { return prim::saturateRound<uint8_t>(v, 0.f, 255.f); }

// to8u in a form the compiler vectorises (this file builds with
// -fno-trapping-math, which lets float comparisons become selects and
// changes no value): the clamp first, then rounding to nearest (ties to
// even) by adding and subtracting 1.5 x 2^23, exact for every clamped value.
inline uint8_t to8uLanes(float v) {
  constexpr float kRound = 12582912.f;
  float c = v < 255.f ? v : 255.f;
  c = c > 0.f ? c : 0.f;
  c = v == v ? c : 0.f;
  return static_cast<uint8_t>(static_cast<int32_t>((c + kRound) - kRound));
}

// The rows, each pointer its own plane's (restrict, so the loops vectorise);
// the single-precision expressions evaluate in the written order.
void ycbcrRowToRGB(const uint8_t* __restrict ys, const uint8_t* __restrict cbs, const uint8_t* __restrict crs,
                   uint8_t* __restrict r, uint8_t* __restrict g, uint8_t* __restrict b, int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    const float fy = static_cast<float>(ys[x]) - 16.f, fb = static_cast<float>(cbs[x]) - 128.f,
                fr = static_cast<float>(crs[x]) - 128.f;
    const float ly = 1.164f * fy;
    r[x] = to8uLanes(ly + 1.596f * fr);
    g[x] = to8uLanes(ly - 0.813f * fr - 0.392f * fb);
    b[x] = to8uLanes(ly + 2.017f * fb);
  }
}
void rgbRowToYCbCr(const uint8_t* __restrict rs, const uint8_t* __restrict gs, const uint8_t* __restrict bs,
                   uint8_t* __restrict y, uint8_t* __restrict cb, uint8_t* __restrict cr, int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    const float fr = rs[x], fg = gs[x], fb = bs[x];
    y[x] = to8uLanes(0.257f * fr + 0.504f * fg + 0.098f * fb + 16.f);
    cb[x] = to8uLanes(-0.148f * fr - 0.291f * fg + 0.439f * fb + 128.f);
    cr[x] = to8uLanes(0.439f * fr - 0.368f * fg - 0.071f * fb + 128.f);
  }
}

// In place (an output plane is an input plane), each row is copied first,
// so the row functions never see their outputs among their inputs.
template <class Row>
void perRow(ConstPlanes8 src, Planes8 dst, prim::RoiSize roi, Row row) {
  bool inPlace = false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inPlace = inPlace || dst.p[i] == src.p[j];
  std::vector<uint8_t> copy(inPlace ? 3 * static_cast<size_t>(roi.width) : 0);
  for (int32_t y = 0; y < roi.height; ++y) {
    const uint8_t* in[3];
    for (int k = 0; k < 3; ++k) {
      in[k] = prim::rowPtr(src.p[k], src.step[k], y);
      if (inPlace) {
        uint8_t* c = copy.data() + k * static_cast<size_t>(roi.width);
        std::memcpy(c, in[k], static_cast<size_t>(roi.width));
        in[k] = c;
      }
    }
    row(in[0], in[1], in[2], prim::rowPtr(dst.p[0], dst.step[0], y), prim::rowPtr(dst.p[1], dst.step[1], y),
        prim::rowPtr(dst.p[2], dst.step[2], y), roi.width);
  }
}

}  // namespace

void ycbcrToRGB_8u(ConstPlanes8 src, Planes8 dst, prim::RoiSize roi) { perRow(src, dst, roi, ycbcrRowToRGB); }

void rgbToYCbCr_8u(ConstPlanes8 src, Planes8 dst, prim::RoiSize roi) { perRow(src, dst, roi, rgbRowToYCbCr); }

uint8_t studioLuma(uint8_t a, uint8_t b, uint8_t c) {
  const int grey = to8u(0.257f * a + 0.504f * b + 0.098f * c);
  return static_cast<uint8_t>(grey + 16 > 255 ? 255 : grey + 16);
}

}  // namespace detail
}  // namespace vx
