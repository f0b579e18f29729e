// Source frames: the leaves of the frame graph. A source frame fetches the
// caller's ARGB picture for its time through a callback and converts it into
// its Y, Cb, Cr planes (8-bit: studio-range integer conversion; 16-bit: the
// floating form on 0..32767), optionally smoothing the two chroma planes by
// a median. The picture asked for always has the size of plane 0.
#pragma once

#include <cstdint>

#include "graph/frame_planar.h"

namespace vx {

// Fills the width x height ARGB picture for `time` into argb (rows stride
// bytes apart; 4 samples of the frame's type a pixel, alpha first, never
// read) and stores a format code (1 or 2, treated alike) in *format.
using FrameSourceCallback = int (*)(void* user, int time, void* argb, int stride, int width, int height, int* format);

constexpr int FrameSourceNoFrame = 9901;  // no picture at this time (not a failure)
constexpr int FrameSourceRefused = 517;   // the source refuses the request

template <class T>
class CFrameYUVfromARGB : public CFrameP<T> {
 public:
  CFrameYUVfromARGB(int32_t tolerance, FrameSourceCallback source, void* user)
      : source(source), user(user) {
    this->tolerance = tolerance;
  }

  // RezNoSource without callback; RezFrameMissing, RezSourceRefused or
  // RezSourceFailed from the callback's answer (9901, 517, other non-zero);
  // RezBadSourceFormat for a format other than 1 or 2; RezTooFewPlanes when
  // the frame lacks the planes to convert into (fewer than 3, chroma smaller
  // than luma, or a plane without its pixels), before the callback is asked.
  // Every failure leaves the planes untouched. The picture and work planes
  // are given back on every path; MemoryException passes on.
  int32_t computeFrame() override;

  FrameSourceCallback source = nullptr;
  void* user = nullptr;
  int32_t chromaMedian = 0;  // 0 or less: none; 1, 2, 3 (above 3 stored back as 3 at the next computation)
  int32_t perField = 0;      // non-zero: the median filters even and odd rows as separate fields
};

extern template class CFrameYUVfromARGB<uint8_t>;
extern template class CFrameYUVfromARGB<int16_t>;

}  // namespace vx
