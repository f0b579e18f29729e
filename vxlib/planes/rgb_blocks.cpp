/*
 * Copies RGB blocks between three-sample buffers and four-sample frames in both directions. Each
 * public form fixes the element type, the value map (same, or one of two clamps) and the frame
 * sample that takes RGB sample 0: 1 skips alpha, 0 is for RGBX. write copies a checked block
 * without clipping. read copies the part of the block inside the frame, then pads the rest of the
 * buffer from it.
 */
#include "planes/rgb_blocks.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "planes/block_span.h"

namespace vx {
namespace {

template <class T>
T* sampleAt(T* base, int32_t pitch, int32_t perPixel, int32_t x, int32_t y) {
  // Offsets are ptrdiff_t so y times pitch cannot wrap in 32 bits.
  return base + static_cast<std::ptrdiff_t>(y) * pitch + static_cast<std::ptrdiff_t>(x) * perPixel;
}

template <class T>
T same(T v) {
  return v;
}
int16_t negativeAsZero(int16_t v) { return v < 0 ? int16_t(0) : v; }
// A short that reads as negative stands for a stored value above 32767; it becomes 32767 instead
// of a negative sample.
int16_t negativeAsMax(int16_t v) { return v < 0 ? int16_t(32767) : v; }

// first: the frame sample that takes the buffer's sample 0.
template <class T, T (*Value)(T)>
int write(T* frame, int32_t framePitch, int first, int32_t x, int32_t y, int32_t w, int32_t h, const T* rgb,
          int32_t bufferPitch, int32_t bx, int32_t by) {
  // An empty block succeeds before any pointer is checked.
  if (w <= 0 || h <= 0) return 1;
  if (frame == nullptr || rgb == nullptr || x < 0 || y < 0 || bx < 0 || by < 0) return 0;
  // Only row widths are checked, in 64 bits. Example: x 2 and w 3 need a framePitch of at least 20
  // samples; bufferX 1 and w 3 need a bufferPitch of at least 12. No height is known here, so the
  // caller must keep every row in range.
  if (4 * (int64_t(x) + w) > framePitch || 3 * (int64_t(bx) + w) > bufferPitch) return 0;
  for (int32_t i = 0; i < h; ++i) {
    const T* s = sampleAt(rgb, bufferPitch, 3, bx, by + i);
    // Adding first lands on the first used frame sample; the fourth sample of each pixel is
    // stepped over.
    T* d = sampleAt(frame, framePitch, 4, x, y + i) + first;
    for (int32_t j = 0; j < w; ++j)
      for (int k = 0; k < 3; ++k) d[4 * j + k] = Value(s[3 * j + k]);
  }
  return 1;
}

template <class T, T (*Value)(T)>
int read(T* rgb, int32_t bufferPitch, int32_t w, int32_t h, const T* frame, int32_t framePitch, int32_t fw, int32_t fh,
         int first, int32_t x, int32_t y) {
  // Negative sizes are refused, while a zero size succeeds before any pointer check.
  if (w < 0 || h < 0) return 0;
  if (w == 0 || h == 0) return 1;
  if (rgb == nullptr || frame == nullptr || fw <= 0 || fh <= 0) return 0;
  if (framePitch < 4 * int64_t(fw) || bufferPitch < 3 * int64_t(w)) return 0;
  detail::BlockSpan cols, rows;
  // The code uses each span as: before (buffer columns or rows left of or above the frame), count
  // (copied from frame index start) and after (past the far edge). A false result refuses before
  // anything is written.
  if (!detail::blockSpan(x, w, fw, &cols) || !detail::blockSpan(y, h, fh, &rows)) return 0;

  // The copied rows, each completed left and right from its own pixels.
  for (int32_t i = 0; i < rows.count; ++i) {
    const T* s = sampleAt(frame, framePitch, 4, cols.start, rows.start + i) + first;
    T* d = sampleAt(rgb, bufferPitch, 3, 0, rows.before + i);
    T* inside = d + 3 * static_cast<std::ptrdiff_t>(cols.before);
    for (int32_t j = 0; j < cols.count; ++j)
      for (int k = 0; k < 3; ++k) inside[3 * j + k] = Value(s[4 * j + k]);
    // Left padding is written after the copied pixels, from the first of them. Example:
    // cols.before 2 fills buffer pixels 0 and 1 with copies of pixel 2.
    for (int32_t j = 0; j < cols.before; ++j) std::memcpy(d + 3 * j, inside, 3 * sizeof(T));
    T* last = inside + 3 * static_cast<std::ptrdiff_t>(cols.count - 1);
    // Each right pad repeats the last copied pixel, which has already been written.
    for (int32_t j = 1; j <= cols.after; ++j) std::memcpy(last + 3 * j, last, 3 * sizeof(T));
  }
  // Then the rows outside the frame, whole.
  const std::size_t rowBytes = 3 * sizeof(T) * static_cast<std::size_t>(w);
  // Whole rows are padded only after every copied row has its left and right pads, so corner
  // pixels take the nearest copied row's edge pixel.
  const T* top = sampleAt(rgb, bufferPitch, 3, 0, rows.before);
  const T* bottom = sampleAt(rgb, bufferPitch, 3, 0, rows.before + rows.count - 1);
  for (int32_t i = 0; i < rows.before; ++i) std::memcpy(sampleAt(rgb, bufferPitch, 3, 0, i), top, rowBytes);
  for (int32_t i = rows.before + rows.count; i < h; ++i)
    std::memcpy(sampleAt(rgb, bufferPitch, 3, 0, i), bottom, rowBytes);
  return 1;
}

}  // namespace

int rgbToARGBBlockClamp_16s(int16_t* frame, int32_t framePitch, int32_t x, int32_t y, int32_t w, int32_t h,
                            const int16_t* rgb, int32_t bufferPitch, int32_t bufferX, int32_t bufferY) {
  return write<int16_t, negativeAsZero>(frame, framePitch, 1, x, y, w, h, rgb, bufferPitch, bufferX, bufferY);
}
int rgbToARGBBlock_16s(int16_t* frame, int32_t framePitch, int32_t x, int32_t y, int32_t w, int32_t h,
                       const int16_t* rgb, int32_t bufferPitch, int32_t bufferX, int32_t bufferY) {
  return write<int16_t, same<int16_t>>(frame, framePitch, 1, x, y, w, h, rgb, bufferPitch, bufferX, bufferY);
}
int rgbToARGBBlock_8u(uint8_t* frame, int32_t framePitch, int32_t x, int32_t y, int32_t w, int32_t h,
                      const uint8_t* rgb, int32_t bufferPitch, int32_t bufferX, int32_t bufferY) {
  return write<uint8_t, same<uint8_t>>(frame, framePitch, 1, x, y, w, h, rgb, bufferPitch, bufferX, bufferY);
}
int rgbToRGBXBlock_8u(uint8_t* frame, int32_t framePitch, int32_t x, int32_t y, int32_t w, int32_t h,
                      const uint8_t* rgb, int32_t bufferPitch, int32_t bufferX, int32_t bufferY) {
  return write<uint8_t, same<uint8_t>>(frame, framePitch, 0, x, y, w, h, rgb, bufferPitch, bufferX, bufferY);
}

int argbToRGBBlockClamp_16s(int16_t* rgb, int32_t bufferPitch, int32_t w, int32_t h, const int16_t* frame,
                            int32_t framePitch, int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y) {
  return read<int16_t, negativeAsMax>(rgb, bufferPitch, w, h, frame, framePitch, frameWidth, frameHeight, 1, x, y);
}
int argbToRGBBlock_16s(int16_t* rgb, int32_t bufferPitch, int32_t w, int32_t h, const int16_t* frame,
                       int32_t framePitch, int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y) {
  return read<int16_t, same<int16_t>>(rgb, bufferPitch, w, h, frame, framePitch, frameWidth, frameHeight, 1, x, y);
}
int argbToRGBBlock_8u(uint8_t* rgb, int32_t bufferPitch, int32_t w, int32_t h, const uint8_t* frame, int32_t framePitch,
                      int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y) {
  return read<uint8_t, same<uint8_t>>(rgb, bufferPitch, w, h, frame, framePitch, frameWidth, frameHeight, 1, x, y);
}
int rgbxToRGBBlock_8u(uint8_t* rgb, int32_t bufferPitch, int32_t w, int32_t h, const uint8_t* frame, int32_t framePitch,
                      int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y) {
  return read<uint8_t, same<uint8_t>>(rgb, bufferPitch, w, h, frame, framePitch, frameWidth, frameHeight, 0, x, y);
}

}  // namespace vx
