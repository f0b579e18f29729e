// The basic filters work on whole images: their region of interest must be
// the whole image (as after construction or resetROI).
#pragma once

#include "klenhlib/img.h"

template <class T, int N>
bool isWholeImage(const IMG<T, N>& image) {
  return image.data != nullptr && image.roi == image.data && image.roiWidth == image.width &&
         image.roiHeight == image.height && image.width > 0 && image.height > 0;
}

template <class T, int N, class U, int M>
bool sameSize(const IMG<T, N>& a, const IMG<U, M>& b) {
  return a.width == b.width && a.height == b.height;
}
