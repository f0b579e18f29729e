#include "twotimes/sharpen_2x.h"

#include <algorithm>

#include "filters/enh_edge.h"
#include "planes/parallel_for.h"
#include "platform/prim/convert.h"

namespace vx {
namespace {

template <class T>
constexpr float sampleMax() {
  return sizeof(T) == 1 ? 255.f : 32767.f;
}

// Rows of a strip of the sharpened plane depend on the rows within 8 of
// them (the 7-tap blur of the 3 x 3 range): a strip sharpened with that many
// rows of context above and below, where the plane has them, gives exactly
// the rows of the whole plane. The strips run in parallel.
constexpr int32_t kSharpenStrip = 72, kSharpenContext = 8;

template <class T>
void sharpenLuma(PlaneBuf<T>& luma, float sharpen) {
  const int32_t W = luma.width, H = luma.height;
  PlaneBuf<float> src(W, H);
  const float toUnit = 1.f / sampleMax<T>();
  parallelFor(H, [&](int32_t y) {
    const T* in = luma.row(y);
    float* out = src.row(y);
    for (int32_t x = 0; x < W; ++x) out[x] = static_cast<float>(in[x]) * toUnit;
  });
  const bool split = H >= 2 * kSharpenStrip;
  const int32_t strips = split ? (H + kSharpenStrip - 1) / kSharpenStrip : 1;
  const float lo = sizeof(T) == 1 ? 0.f : -32768.f;
  const float hi = sizeof(T) == 1 ? 255.f : 32767.f;
  parallelFor(strips, [&](int32_t k) {
    const int32_t y0 = split ? k * kSharpenStrip : 0, y1 = split ? std::min(H, y0 + kSharpenStrip) : H;
    const int32_t a = std::max(0, y0 - kSharpenContext), b = std::min(H, y1 + kSharpenContext);
    PlaneBuf<float> part, dst(W, b - a);
    if (split) {
      part.resize(W, b - a);
      for (int32_t y = a; y < b; ++y) std::copy(src.row(y), src.row(y) + W, part.row(y - a));
    }
    EnhEdge enh(1.25f, 1.25f, 0.0001f, 1.0, 1.0);
    enh.gain = 3.f * sharpen;
    enh.detailWeight = sharpen;
    enh.process(split ? part : src, dst);
    for (int32_t y = y0; y < y1; ++y) {
      const float* d = dst.row(y - a);
      T* out = luma.row(y);
      for (int32_t x = 0; x < W; ++x) out[x] = prim::saturateRound<T>(d[x] * sampleMax<T>(), lo, hi);
    }
  });
}

}  // namespace

void sharpenLuma2X_8u(PlaneBuf<uint8_t>& luma, float strength) { sharpenLuma(luma, strength); }
void sharpenLuma2X_16s(PlaneBuf<int16_t>& luma, float strength) { sharpenLuma(luma, strength); }

}  // namespace vx
