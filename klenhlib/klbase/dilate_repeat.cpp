/*
 * Dilates in place step by step, each step filtering a fresh copy of the image into the interior
 * and then rebuilding the frame.
 */
#include "klenhlib/klbase/dilate_repeat.h"

#include "klenhlib/border.h"
#include "klenhlib/klbase/whole_image.h"
#include "platform/prim/copy.h"
#include "platform/prim/morph3x3.h"

int32_t dilate3x3Repeat_8u(GIMG<unsigned char>& image, int32_t count) {
  if (count <= 0) return 1;
  if (!isWholeImage(image) || image.width < 3 || image.height < 3) return 0;
  const prim::RoiSize whole{image.width, image.height};
  GIMG<unsigned char> before(image.width, image.height);
  for (int32_t step = 0; step < count; ++step) {
    // The copy makes every output read pre-step values. The shift plus the two decrements leave
    // the interior, so a 5 x 5 image gives 3 x 3, read from the copy starting at (1, 1).
    before.status = prim::copy(image.roi, image.stride, before.roi, before.stride, whole);
    image.shiftROI(1, 1);
    image.roiWidth -= 1;
    image.roiHeight -= 1;
    const prim::RoiSize inner{image.roiWidth, image.roiHeight};
    image.status = prim::dilate3x3_8u(prim::rowPtr(before.roi, before.stride, 1) + 1, before.stride, image.roi,
                                      image.stride, inner);
    image.resetROI();
    padBorder_8u(image.roi, image.stride, image.width, image.height, 1, 1, 1, 1);
  }
  return 1;
}
