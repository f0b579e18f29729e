/*
 * Fills image margins in place from the nearest kept row and column, both for raw buffers and for
 * a region of interest. padRaw copies the rows first and the columns after, over every row
 * including the new margin rows, so each corner takes the corner pixel of the kept area.
 * padBorderOut_8u writes outside the region, finding it within its image from the byte offset
 * between roi and data. copyExtend_32f copies the overlap of two images and repeats its last row
 * and column.
 */
#include "klenhlib/border.h"

#include <algorithm>
#include <cstring>

#include "platform/prim/prim.h"

namespace {

template <class T, int N>
int padRaw(T* pixels, int32_t step, int32_t width, int32_t height, int32_t top, int32_t bottom, int32_t left, int32_t right) {
  if (!pixels || width <= 0 || height <= 0) return prim::kSizeErr;
  top = std::max(top, 0);
  bottom = std::max(bottom, 0);
  left = std::max(left, 0);
  right = std::max(right, 0);
  // The sums are taken in 64 bits so two large margins cannot overflow. For example, height 10
  // with top 5 and bottom 5 leaves no kept row and is refused before anything is written.
  if (static_cast<int64_t>(top) + bottom >= height || static_cast<int64_t>(left) + right >= width) return prim::kSizeErr;

  const std::size_t rowBytes = sizeof(T) * N * static_cast<std::size_t>(width);
  const T* firstKept = prim::rowPtr(pixels, step, top);
  // The kept row at index top is never a destination, so source and destination rows never
  // overlap.
  for (int32_t y = 0; y < top; ++y) std::memcpy(prim::rowPtr(pixels, step, y), firstKept, rowBytes);
  const T* lastKept = prim::rowPtr(pixels, step, height - bottom - 1);
  for (int32_t y = height - bottom; y < height; ++y) std::memcpy(prim::rowPtr(pixels, step, y), lastKept, rowBytes);

  for (int32_t y = 0; y < height; ++y) {
    T* row = prim::rowPtr(pixels, step, y);
    const T* l = row + static_cast<std::size_t>(left) * N;
    for (int32_t x = 0; x < left; ++x)
      for (int c = 0; c < N; ++c) row[x * N + c] = l[c];
    const T* r = row + static_cast<std::size_t>(width - right - 1) * N;
    for (int32_t x = width - right; x < width; ++x)
      for (int c = 0; c < N; ++c) row[x * N + c] = r[c];
  }
  return prim::kOk;
}

// Position of the region of interest inside its image, in pixels.
template <class T, int N>
void roiOrigin(const IMG<T, N>& img, int64_t* ox, int64_t* oy) {
  // Dividing the byte offset by the stride gives the row, and the remainder divided by the pixel
  // size gives the column; a stride of 0 or less yields origin 0,0.
  const int64_t offset = reinterpret_cast<const unsigned char*>(img.roi) - reinterpret_cast<const unsigned char*>(img.data);
  *oy = img.stride > 0 ? offset / img.stride : 0;
  *ox = img.stride > 0 ? (offset % img.stride) / (N * static_cast<int64_t>(sizeof(T))) : 0;
}

}  // namespace

int padBorder_8u(uint8_t* p, int32_t s, int32_t w, int32_t h, int32_t t, int32_t b, int32_t l, int32_t r) {
  return padRaw<uint8_t, 1>(p, s, w, h, t, b, l, r);
}
int padBorder3_8u(uint8_t* p, int32_t s, int32_t w, int32_t h, int32_t t, int32_t b, int32_t l, int32_t r) {
  return padRaw<uint8_t, 3>(p, s, w, h, t, b, l, r);
}
int padBorder_32s(int32_t* p, int32_t s, int32_t w, int32_t h, int32_t t, int32_t b, int32_t l, int32_t r) {
  return padRaw<int32_t, 1>(p, s, w, h, t, b, l, r);
}
int padBorder_32f(GIMG<float>& img, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return padRaw<float, 1>(img.roi, img.stride, img.roiWidth, img.roiHeight, top, bottom, left, right);
}
int padBorder3_32f(IMG3<float>& img, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return padRaw<float, 3>(img.roi, img.stride, img.roiWidth, img.roiHeight, top, bottom, left, right);
}

int padBorderOut_8u(GIMG<unsigned char>& img, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::max(right, 0);
  bottom = std::max(bottom, 0);
  int64_t ox, oy;
  roiOrigin(img, &ox, &oy);
  const int32_t w = img.roiWidth, h = img.roiHeight;
  // Each margin must fit between the region and the image edge. For example, a region starting at
  // column 2 allows left up to 2; the image's width and height are the limits, not its stride.
  if (w <= 0 || h <= 0 || ox < left || oy < top || ox + w + right > img.width || oy + h + bottom > img.height)
    return prim::kSizeErr;
  uint8_t* r0 = img.roi;
  for (int32_t y = 1; y <= top; ++y) std::memcpy(prim::rowPtr(r0, img.stride, -y), r0, w);
  const uint8_t* last = prim::rowPtr(r0, img.stride, h - 1);
  for (int32_t y = h; y < h + bottom; ++y) std::memcpy(prim::rowPtr(r0, img.stride, y), last, w);
  // This pass also covers the new top and bottom margin rows, so the corners take the region's
  // corner pixels.
  for (int32_t y = -top; y < h + bottom; ++y) {
    uint8_t* row = prim::rowPtr(r0, img.stride, y);
    for (int32_t x = 1; x <= left; ++x) row[-x] = row[0];
    for (int32_t x = w; x < w + right; ++x) row[x] = row[w - 1];
  }
  return prim::kOk;
}

int copyExtend_32f(const GIMG<float>& source, GIMG<float>& destination) {
  const int32_t w = source.width, h = source.height;
  const int32_t W = destination.width, H = destination.height;
  const int32_t cw = std::min(w, W), ch = std::min(h, H);
  // An empty overlap returns 1 and writes nothing.
  if (cw <= 0 || ch <= 0) return 1;
  for (int32_t y = 0; y < ch; ++y)
    std::memcpy(prim::rowPtr(destination.roi, destination.stride, y), prim::rowPtr(source.roi, source.stride, y), sizeof(float) * cw);
  // lastRow is read from the destination after the copy. Its columns past cw are still unset when
  // it is repeated over the full width W; the column pass below then overwrites them in every row.
  const float* lastRow = prim::rowPtr(destination.roi, destination.stride, ch - 1);
  for (int32_t y = ch; y < H; ++y)
    std::memcpy(prim::rowPtr(destination.roi, destination.stride, y), lastRow, sizeof(float) * W);
  if (W > cw)
    for (int32_t y = 0; y < H; ++y) {
      float* row = prim::rowPtr(destination.roi, destination.stride, y);
      for (int32_t x = cw; x < W; ++x) row[x] = row[cw - 1];
    }
  return 1;
}
