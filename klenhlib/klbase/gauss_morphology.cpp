/*
 * Wraps morphGaussian_8u for whole images of equal size. An in-place call goes through a temporary
 * copy, because the morphology must not read the image it is writing.
 */
#include "klenhlib/klbase/gauss_morphology.h"

#include <memory>

#include "klenhlib/gauss_morph.h"
#include "klenhlib/klbase/whole_image.h"
#include "platform/prim/copy.h"

namespace {

int32_t morphGaussianImage(GIMG<unsigned char>& source, GIMG<unsigned char>& destination, float sigma, bool dilate) {
  if (!(sigma > 0.0f) || !isWholeImage(source) || !isWholeImage(destination) || !sameSize(source, destination))
    return 0;
  const prim::RoiSize roi{source.width, source.height};
  // The morphology reads its source while it writes: an in-place call works
  // from a copy.
  std::unique_ptr<GIMG<unsigned char>> copy;
  const GIMG<unsigned char>* from = &source;
  if (&source == &destination) {
    copy.reset(new GIMG<unsigned char>(source.width, source.height));
    copy->status = prim::copy(source.roi, source.stride, copy->roi, copy->stride, roi);
    from = copy.get();
  }
  // The morphology's status lands in destination.status. The function returns 1 whatever that
  // status is, once the checks pass.
  destination.status =
      morphGaussian_8u(from->roi, from->stride, destination.roi, destination.stride, roi, sigma, dilate);
  return 1;
}

}  // namespace

int32_t erodeGaussian_8u(GIMG<unsigned char>& source, GIMG<unsigned char>& destination, float sigma) {
  return morphGaussianImage(source, destination, sigma, false);
}

int32_t dilateGaussian_8u(GIMG<unsigned char>& source, GIMG<unsigned char>& destination, float sigma) {
  return morphGaussianImage(source, destination, sigma, true);
}
