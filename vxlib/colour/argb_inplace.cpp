/*
 * Converts the colour samples of four-sample frames in place, or swaps two bytes of each pixel.
 * inPlace validates the format and the frame, then hands 16-bit frames to a whole-frame converter.
 * 8-bit frames go through convert8u, which copies samples 1, 2, 3 into a three-plane scratch,
 * converts there and copies them back, leaving sample 0 as it was.
 */
#include "colour/argb_inplace.h"

#include <utility>

#include "colour/colour_convert.h"
#include "colour/ycbcr_8u.h"
#include "planes/frame_buffer.h"
#include "planes/planebuf.h"
#include "platform/prim/channel_copy.h"

namespace vx {
namespace {

using Convert8u = void (*)(detail::ConstPlanes8, detail::Planes8, prim::RoiSize);
using Convert16u = int (*)(uint16_t*, int32_t, int32_t, int32_t);

// Samples 1, 2, 3 into three planes, converted there (the 8-bit conversion
// works per pixel, so in place), and back.
void convert8u(uint8_t* frame, int32_t rowBytes, int32_t width, int32_t height, Convert8u f) {
  // The scratch is allocated before anything is written, so an allocation failure leaves the frame
  // as it was.
  Plane3Buf<uint8_t> scratch(width, height);
  const RoiSize roi = makeRoiSize(width, height);
  for (int k = 0; k < 3; ++k) prim::copyChannel_CnC1(frame, rowBytes, 4, k + 1, scratch.plane[k], scratch.step, roi);
  const detail::ConstPlanes8 in{{scratch.plane[0], scratch.plane[1], scratch.plane[2]},
                                {scratch.step, scratch.step, scratch.step}};
  const detail::Planes8 out{{scratch.plane[0], scratch.plane[1], scratch.plane[2]},
                            {scratch.step, scratch.step, scratch.step}};
  f(in, out, roi);
  for (int k = 0; k < 3; ++k) prim::copyChannel_C1Cn(scratch.plane[k], scratch.step, frame, rowBytes, 4, k + 1, roi);
}

int inPlace(int32_t format, void* frame, int32_t rowBytes, int32_t width, int32_t height, Convert8u f8,
            Convert16u f16) {
  // Format 2 returns before the frame is checked, so even a null frame succeeds.
  if (format == 2) return 1;  // the frame is already in the wanted form
  if (format != 0 && format != 1) return 0;
  // 16-bit samples double the bytes a pixel row needs in the rowBytes check.
  const int sampleBytes = format == 1 ? 2 : 1;
  if (!detail::frameUsable(frame, rowBytes, width, height, 4, sampleBytes)) return 0;
  // An empty frame succeeds without allocating a scratch.
  if (width == 0 || height == 0) return 1;
  if (format == 1) return f16(static_cast<uint16_t*>(frame), rowBytes, width, height);
  convert8u(static_cast<uint8_t*>(frame), rowBytes, width, height, f8);
  return 1;
}

}  // namespace

int swapRedBlue_8u(uint8_t* frame, int32_t rowBytes, int32_t width, int32_t height) {
  // Zero sizes pass the check and leave both loops empty, so the call returns 1 without touching
  // the frame.
  if (!detail::frameUsable(frame, rowBytes, width, height, 4, 1)) return 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = detail::framePixel(frame, rowBytes, 4, x, y);
      std::swap(p[0], p[2]);
    }
  return 1;
}

int ycbcrToRGBInPlaceARGB(int32_t format, void* frame, int32_t rowBytes, int32_t width, int32_t height) {
  return inPlace(format, frame, rowBytes, width, height, detail::ycbcrToRGB_8u, ycbcrToRGBInPlaceARGB_16u);
}
int rgbToYCbCrInPlaceARGB(int32_t format, void* frame, int32_t rowBytes, int32_t width, int32_t height) {
  return inPlace(format, frame, rowBytes, width, height, detail::rgbToYCbCr_8u, rgbToYCbCrInPlaceARGB_16u);
}

}  // namespace vx
