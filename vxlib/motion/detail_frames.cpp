/*
 * Replaces each frame of a set of 2n + 1, in place, by its difference from its own Gaussian blur,
 * on all three planes. highPass checks every frame first, sizes the shared work set and a scratch
 * plane, and then, frame by frame, copies the frame into work, blurs work, and writes
 * detailOf(pixel, blurred pixel) back over the frame row by row. The overload pairs pick the 8-bit
 * or 16-bit copy, blur and detail rule, so one template serves both depths; work carries nothing
 * from one frame to the next.
 */
#include "motion/detail_frames.h"

#include <limits>

#include "filters/gauss_blur.h"
#include "planes/block_arith.h"
#include "planes/plane_copy.h"

namespace vx {
namespace {

using detail::sat;

inline void copySet(const Plane3Buf<uint8_t>& s, Plane3Buf<uint8_t>& d) { copyPlanes3_8u(s, d); }
inline void copySet(const Plane3Buf<int16_t>& s, Plane3Buf<int16_t>& d) { copyPlanes3_16s(s, d); }
inline int blur3(Plane3Buf<uint8_t>& p, const float (&s)[3], PlaneBuf<uint8_t>& scratch) {
  return gaussBlur9Planes3_8u(p, s, s, scratch);
}
inline int blur3(Plane3Buf<int16_t>& p, const float (&s)[3], PlaneBuf<int16_t>& scratch) {
  return gaussBlur9Planes3_16s(p, s, s, scratch);
}

// 8-bit: (v - b) / 2 rounded half to even, + 127, saturated; 16-bit: v - b
// saturated.
inline uint8_t detailOf(uint8_t v, uint8_t b) {
  // Example: v = 0, b = 255 gives -255, halved to -127.5 and rounded to the even -128, plus 127 is
  // -1, saturated to 0.
  return sat<uint8_t>(prim::shiftRoundHalfEven(int64_t(v) - b, 1) + 127);
}
inline int16_t detailOf(int16_t v, int16_t b) { return sat<int16_t>(int64_t(v) - b); }

template <class T>
int highPass(Plane3Buf<T>* frames, int32_t n, Plane3Buf<T>& work, float sigma) {
  // The bound on n keeps 2n + 1 within int32.
  if (frames == nullptr || n < 0 || n > (std::numeric_limits<int32_t>::max() - 1) / 2) return 0;
  const int32_t count = 2 * n + 1, w = frames[0].width, h = frames[0].height;
  // Every frame is checked before any is changed, so a refusal leaves the set untouched; work
  // aliasing a frame would have the copy overwrite the pixels about to be read.
  for (int32_t i = 0; i < count; ++i)
    if (&frames[i] == &work || !frames[i].holdsPixels() || frames[i].width != w || frames[i].height != h) return 0;
  // All frames match frames[0], so an empty first frame means no pixels anywhere; this returns
  // before anything is allocated.
  if (w == 0 || h == 0) return 1;
  // Everything is allocated before the first frame changes.
  detail::sizeLike(work, w, h);
  PlaneBuf<T> scratch(w, h);
  const float sigmas[3] = {sigma, sigma, sigma};
  for (int32_t i = 0; i < count; ++i) {
    copySet(frames[i], work);
    // Only the copy is blurred, so frames[i] still holds its own values for the subtraction below.
    blur3(work, sigmas, scratch);
    for (int k = 0; k < 3; ++k)
      for (int32_t y = 0; y < h; ++y) {
        T* f = frames[i].row(k, y);
        const T* b = work.row(k, y);
        for (int32_t x = 0; x < w; ++x) f[x] = detailOf(f[x], b[x]);
      }
  }
  return 1;
}

}  // namespace

int highPassPlanes3_8u(Plane3Buf<uint8_t>* frames, int32_t n, Plane3Buf<uint8_t>& work, float sigma) {
  return highPass(frames, n, work, sigma);
}
int highPassPlanes3_16s(Plane3Buf<int16_t>* frames, int32_t n, Plane3Buf<int16_t>& work, float sigma) {
  return highPass(frames, n, work, sigma);
}

}  // namespace vx
