/*
 * Computes a source frame: after checking the callback and the planes, it asks the callback for an
 * ARGB picture of plane 0's size at the frame's time, converts it into Y, Cb and Cr, and
 * median-filters the chroma when asked. Overloading on the sample type picks the 8-bit or 16-bit
 * converter.
 */
#include "graph/source_frame.h"

#include <algorithm>

#include "colour/block_readers.h"
#include "planes/parallel_for.h"

namespace vx {

namespace {

bool convertPicture(const PlaneBuf<uint8_t>& pic, CFrameP<uint8_t>& f, Plane3Buf<uint8_t>& work) {
  return argbToYUVBlock_8u(pic.data, pic.step, pic.width, pic.height, 0, 0, f.planes[0], f.planes[1], f.planes[2],
                           work) != 0;
}
bool convertPicture(const PlaneBuf<int16_t>& pic, CFrameP<int16_t>& f, Plane3Buf<int16_t>& work) {
  return argbToYUVBlock_16s(pic.data, pic.step, pic.width, pic.height, 0, 0, f.planes[0], f.planes[1], f.planes[2],
                            work) != 0;
}

template <class T>
bool planesUsable(const CFrameP<T>& f) {
  if (f.planeCount < 3) return false;
  const PlaneBuf<T>& y = f.planes[0];
  for (int k = 0; k < 3; ++k) {
    const PlaneBuf<T>& p = f.planes[k];
    // Chroma must be at least as large as luma because the conversion writes w x h samples into
    // all three planes.
    if (!p.holdsPixels() || p.width < y.width || p.height < y.height) return false;
  }
  return true;
}

}  // namespace

template <class T>
int32_t CFrameYUVfromARGB<T>::computeFrame() {
  if (source == nullptr) return RezNoSource;
  if (!planesUsable(*this)) return RezTooFewPlanes;
  const int32_t w = this->planes[0].width, h = this->planes[0].height;

  // Four samples of type T a pixel, the layout the callback fills.
  PlaneBuf<T> picture(w, h, 4);
  int format = 0;
  const int rc = source(user, this->time, picture.data, picture.step, w, h, &format);
  if (rc == FrameSourceNoFrame) return RezFrameMissing;
  if (rc == FrameSourceRefused) return RezSourceRefused;
  if (rc != 0) return RezSourceFailed;
  if (format != 1 && format != 2) return RezBadSourceFormat;

  Plane3Buf<T> work(w, h);
  if (!detail::isEmptySize(w, h)) convertPicture(picture, *this, work);

  if (chromaMedian > 0) {
    // The clamp is stored back: a mode of 5 is 3 from now on.
    chromaMedian = std::min(chromaMedian, 3);
    // The two chroma planes are filtered at once, one per thread.
    parallelFor(2, [&](int32_t k) { this->medianFilter(1 + k, chromaMedian, perField); });
  }
  return RezOk;
}

template class CFrameYUVfromARGB<uint8_t>;
template class CFrameYUVfromARGB<int16_t>;

}  // namespace vx
