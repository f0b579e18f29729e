#include "drivers/drivers_single2x.h"

#include <algorithm>
#include <limits>

#include "colour/block_readers.h"
#include "colour/colour_convert.h"
#include "colour/phase_movers.h"
#include "colour/ycbcr_8u.h"
#include "filters/enhance_edges.h"
#include "planes/plane_copy.h"
#include "planes/planebuf.h"
#include "upscale/bilinear2x.h"
#include "upscale/upscale_phases.h"

namespace vx {
namespace {

constexpr int32_t kPad = 3;

// True when a channel of w x h with these steps has every sample inside
// int32 offsets and rows that do not overlap.
bool channelFits(int32_t pixelStep, int32_t stride, int32_t w, int32_t h) {
  const int64_t rowSpan = static_cast<int64_t>(w - 1) * pixelStep + 1;
  const int64_t last = static_cast<int64_t>(h - 1) * stride + rowSpan;
  return pixelStep >= 1 && stride >= rowSpan && last <= std::numeric_limits<int32_t>::max();
}

// Samples a pixel row of the in-place RGB buffers, as bytes of the sample
// type, when they fit int32.
bool rgbRowFits(int32_t W2, int64_t sampleBytes) {
  return static_cast<int64_t>(W2) * 3 * sampleBytes <= std::numeric_limits<int32_t>::max();
}

// The fixed sharpening of the two-times image.
constexpr double kEps = 0.0001;
constexpr double kChromaSigma = 1.0;
constexpr double kAlignRadius = 1.5;
constexpr double kAlignThreshold = 0.5;

// The interleaved YCbCr image to RGB in place, a row at a time through two
// one-row plane sets the caller allocated.
void ycbcrToRGBInterleaved_8u(PlaneBuf<uint8_t>& image, int32_t width, Plane3Buf<uint8_t>& in,
                              Plane3Buf<uint8_t>& out) {
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* row = image.row(y);
    for (int32_t x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) in.plane[k][x] = row[3 * x + k];
    detail::ycbcrToRGB_8u({{in.plane[0], in.plane[1], in.plane[2]}, {in.step, in.step, in.step}},
                          {{out.plane[0], out.plane[1], out.plane[2]}, {out.step, out.step, out.step}},
                          prim::RoiSize{width, 1});
    for (int32_t x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) row[3 * x + k] = out.plane[k][x];
  }
}

template <class T>
void copyRows(const T* buffer, int32_t pitch, PlaneBuf<T>& work, int32_t samples) {
  for (int32_t y = 0; y < work.height; ++y)
    std::copy(buffer + static_cast<int64_t>(y) * pitch, buffer + static_cast<int64_t>(y) * pitch + samples,
              work.row(y));
}

template <class T>
void copyRowsBack(const PlaneBuf<T>& work, T* buffer, int32_t pitch, int32_t samples) {
  for (int32_t y = 0; y < work.height; ++y)
    std::copy(work.row(y), work.row(y) + samples, buffer + static_cast<int64_t>(y) * pitch);
}

// The up-scaler's interpolation leaves the outer rows and columns of every
// phase image as they were; seeding each phase with the plain average of
// its neighbours (the last row and column with the source itself) keeps
// uninitialised samples out of the picture.
void seedPhases(const Plane3Buf<uint8_t>& src, Plane3Buf<uint8_t>* phases[4]) {
  for (int k = 0; k < 4; ++k) {
    copyPlanes3_8u(src, *phases[k]);
    bilinearPhase3_8u(src, *phases[k], k & 1, k >> 1);
  }
}
void seedPhases(const Plane3Buf<int16_t>& src, Plane3Buf<int16_t>* phases[4]) {
  for (int k = 0; k < 4; ++k) {
    copyPlanes3_16s(src, *phases[k]);
    bilinearPhase3_16s(src, *phases[k], k & 1, k >> 1);
  }
}

}  // namespace

int rez2XChannel_8u(const uint8_t* src, int32_t pixelStep, int32_t srcStride, int32_t w, int32_t h, uint8_t* dst,
                    int32_t dstStride, int32_t fx, int32_t fy) {
  if ((fx != 1 && fx != 2) || (fy != 1 && fy != 2)) return 0;
  if (fy == 1) return 0;  // only vertical or two-way enlargement is defined
  if (src == nullptr || dst == nullptr || w <= 0 || h <= 0) return 0;
  if (!channelFits(pixelStep, srcStride, w, h) || !channelFits(pixelStep, dstStride, w * fx, h * fy)) return 0;

  PlaneBuf<uint8_t> padded(w + 2 * kPad, h + 2 * kPad);
  // The margin repeats the edge so that interpolation past the last row or
  // column does not pull in undefined values.
  for (int32_t y = 0; y < padded.height; ++y) {
    const int32_t i = std::clamp(y - kPad, 0, h - 1);
    const uint8_t* s = src + static_cast<int64_t>(i) * srcStride;
    uint8_t* d = padded.row(y);
    for (int32_t x = 0; x < padded.width; ++x) d[x] = s[static_cast<int64_t>(std::clamp(x - kPad, 0, w - 1)) * pixelStep];
  }
  PlaneBuf<uint8_t> result(w * fx, h * fy);
  if (bilinear2X_8u(padded, w, h, kPad, kPad, result, fx == 1 ? 1 : 2) == 0) return 0;
  for (int32_t i = 0; i < result.height; ++i) {
    const uint8_t* r = result.row(i);
    uint8_t* d = dst + static_cast<int64_t>(i) * dstStride;
    for (int32_t j = 0; j < result.width; ++j) d[static_cast<int64_t>(j) * pixelStep] = r[j];
  }
  return 1;
}

int rez2XSingle_16s(int16_t* buffer, int32_t W2, int32_t H2, const PhaseParams& strength,
                    const PhaseParams& threshold, float sharpen, float sigma, float gain, int clampTwice,
                    int diagnostic) {
  if (buffer == nullptr || W2 < 0 || H2 < 0 || !rgbRowFits(W2, 2 * static_cast<int64_t>(sizeof(int16_t)))) return 0;
  const int32_t w = W2 / 2, h = H2 / 2;
  const int32_t pitch = 3 * W2;
  Plane3Buf<int16_t> input(w, h);
  rgbToYUVPlanes3_16s(buffer, pitch, w, h, input);
  Plane3Buf<int16_t> p00(w, h), p10(w, h), p01(w, h), p11(w, h);
  if (w < 1 || h < 1) return 1;  // an empty two-times image: nothing to write
  Plane3Buf<int16_t>* phases[4] = {&p00, &p10, &p01, &p11};
  seedPhases(input, phases);
  // An image the up-scaler cannot take (below 13 x 13) keeps the seeded
  // averages: the driver still answers 1 with a defined two-times image.
  upscalePhases_16s(input, p00, p10, p01, p11, strength, threshold, clampTwice);
  // Everything is written into a copy of the whole buffer first, so that a
  // failed allocation on the way leaves the caller's buffer as it was.
  PlaneBuf<int16_t> work(3 * W2, H2);
  const int32_t workPitch = work.step / static_cast<int32_t>(sizeof(int16_t));
  copyRows(buffer, pitch, work, 3 * W2);
  if (static_cast<double>(sharpen) > 1.01) {
    // Sharpened while the samples are still Y, U, V, then converted once.
    phases3ToRGB2X_16s(p00, p10, p01, p11, work.data, workPitch, w, H2, 0);
    enhanceEdges_16s(work.data, work.step, W2, H2, sharpen, kEps, sigma, sigma, gain, kChromaSigma, kChromaSigma, 0,
                     0, kAlignRadius, kAlignRadius, kAlignThreshold);
    yuvToRGBInPlace_16s(work.data, work.step, W2, H2);
  } else {
    phases3ToRGB2X_16s(p00, p10, p01, p11, work.data, workPitch, w, H2, diagnostic ? 0 : 1);
  }
  copyRowsBack(work, buffer, pitch, 3 * W2);
  return 1;
}

int rez2XSingle_8u(uint8_t* buffer, int32_t W2, int32_t H2, const PhaseParams& strength,
                   const PhaseParams& threshold, float sharpen, float sigma, float gain, int clampTwice,
                   int diagnostic) {
  if (buffer == nullptr || W2 < 0 || H2 < 0 || !rgbRowFits(W2, 2)) return 0;
  const int32_t w = W2 / 2, h = H2 / 2;
  const int32_t pitch = 3 * W2;
  Plane3Buf<uint8_t> input(w, h), scratch(w, h);
  rgbToYUVPlanes3_8u(buffer, pitch, w, h, input, scratch);
  Plane3Buf<uint8_t> p00(w, h), p10(w, h), p01(w, h), p11(w, h);
  if (w < 1 || h < 1) return 1;  // an empty two-times image: nothing to write
  Plane3Buf<uint8_t>* phases[4] = {&p00, &p10, &p01, &p11};
  seedPhases(input, phases);
  // An image the up-scaler cannot take (below 13 x 13) keeps the seeded
  // averages: the driver still answers 1 with a defined two-times image.
  upscalePhases_8u(input, p00, p10, p01, p11, strength, threshold, clampTwice);
  PlaneBuf<uint8_t> work(3 * W2, H2);
  copyRows(buffer, pitch, work, 3 * W2);
  if (static_cast<double>(sharpen) > 1.01) {
    Plane3Buf<uint8_t> rowIn(W2, 1), rowOut(W2, 1);
    phases3ToRGB2X_8u(p00, p10, p01, p11, work.data, work.step, w, H2, 0, scratch);
    enhanceEdges_8u(work.data, 3, work.step, W2, H2, sharpen, kEps, sigma, sigma, gain, kChromaSigma, kChromaSigma,
                    0, 0, kAlignRadius, kAlignRadius, kAlignThreshold);
    ycbcrToRGBInterleaved_8u(work, W2, rowIn, rowOut);
  } else {
    phases3ToRGB2X_8u(p00, p10, p01, p11, work.data, work.step, w, H2, diagnostic ? 0 : 1, scratch);
  }
  copyRowsBack(work, buffer, pitch, 3 * W2);
  return 1;
}

}  // namespace vx
