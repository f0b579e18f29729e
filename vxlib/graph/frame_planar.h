// The planar frame: a frame of the graph that keeps its content as planes of
// one sample type T (unsigned char 0..255, or short 0..32767). Planes 0, 1, 2
// hold Y, Cb, Cr, all of plane 0's size; plane 3 is spare. The graph's frame
// kinds derive from it.
//
// ARGB picture (convertARGB): a caller's buffer of width x height pixels of
// four samples of T, rows rowBytes apart; sample 0 (alpha) is never written,
// samples 1, 2, 3 receive the colour.
#pragma once

#include <cstdint>

#include "graph/frame.h"
#include "graph/rez_status.h"
#include "planes/planebuf.h"

namespace vx {

constexpr int32_t kFramePlaneCapacity = 4;

template <class T>
class CFrameP : public Frame {
 public:
  PlaneBuf<T> planes[kFramePlaneCapacity];
  int32_t planeCount = 3;  // planes in use

  // planes[index] when 0 <= index < planeCount (and within the capacity),
  // else null.
  PlaneBuf<T>* getPlane(int32_t index);
  const PlaneBuf<T>* getPlane(int32_t index) const;

  // Writes planes 0, 1, 2 into samples 1, 2, 3 of the picture: directly at
  // plane 0's size, otherwise each plane resampled to width x height first
  // (super-sampling when both width / plane width and height / plane height
  // are below 0.49, else Lanczos). A 16-bit frame resamples a copy of its
  // planes with negative samples set to 0 on that path (its own planes stay
  // as they are), and the resampled values are limited to 0..32767. `convert` non-zero: YCbCr to RGB on the way. `noise`
  // non-zero: seeded Gaussian noise (seed: a copy of `time`) of standard
  // deviation int16_t(noise) (16-bit) or uint8_t(noise) (8-bit) on samples
  // 1, 2, 3, saturated; a 16-bit picture then has every negative colour
  // sample set to 0 (with or without noise).
  // Returns RezOk (also for a picture of zero width or height: nothing to
  // write); RezTooFewPlanes, nothing written, when planeCount is below 3 or
  // one of planes 0..2 lacks its pixels or is smaller than plane 0, or when
  // plane 0 is empty and the picture is not; RezBadPicture, nothing written,
  // for a null picture, rows shorter than a pixel row or a negative size.
  // Work planes that cannot be allocated throw MemoryException before the
  // picture is written.
  int32_t convertARGB(void* argb, int32_t rowBytes, int32_t width, int32_t height, int32_t convert, int32_t noise);

  // Median of plane `index` in place, read from a copy. type 1: cross 3 x 3
  // (r = 1); 2: cross 5 x 5 (r = 2); 3: square 7 x 7 (r = 3); 0: nothing.
  // perField 0: the region (r, r) of (w - 2r) x (h - 2r). perField non-zero:
  // even and odd rows filtered as separate fields, regions from plane rows
  // 2r and 2r + 1 at column r, w - 2r wide and (h - 1) / 2 - 2r field rows
  // high. Everything outside the regions keeps its value.
  // Returns RezOk; RezTooFewPlanes, nothing changed, for an index outside
  // 0 .. planeCount - 1, a plane without its pixels, or a type outside 0..3.
  // The copy that cannot be allocated throws MemoryException.
  int32_t medianFilter(int32_t index, int32_t type, int32_t perField);
};

extern template class CFrameP<uint8_t>;
extern template class CFrameP<int16_t>;

}  // namespace vx
