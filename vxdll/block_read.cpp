// Reading a tile out of the interleaved source into float samples of about
// 0..1. Each sample is converted, multiplied by m and then offset by 0.49 m in
// float, in that order; the part of the tile beyond the image repeats the last
// read column and row.
#include <cstring>

#include "klenhlib/border.h"
#include "vxdll/block_proc.h"

namespace {

struct TileArea {
  int32_t cw, ch;             // part inside the image
  int32_t padRight, padBottom;
};

bool clipTile(int32_t width, int32_t height, int32_t x, int32_t y, int32_t tw, int32_t th, TileArea& a) {
  if (x < 0 || y < 0 || x >= width || y >= height || tw <= 0 || th <= 0) return false;
  const int64_t right = static_cast<int64_t>(x) + tw - width;
  const int64_t bottom = static_cast<int64_t>(y) + th - height;
  a.padRight = right > 0 ? static_cast<int32_t>(right) : 0;
  a.padBottom = bottom > 0 ? static_cast<int32_t>(bottom) : 0;
  a.cw = tw - a.padRight;
  a.ch = th - a.padBottom;
  return true;
}

// Sample i of a row; 16-bit rows need not be 2-byte aligned.
template <class S>
inline float load(const unsigned char* row, int64_t i) {
  S v;
  std::memcpy(&v, row + static_cast<int64_t>(sizeof(S)) * i, sizeof(S));
  return static_cast<float>(v);
}

// One row of n pixels: each sample converted, times m, plus offset, into
// d0, d1, d2 with pixel step `step` floats.
template <class S>
inline void readRow(const unsigned char* s, int32_t n, float m, float offset, float* d0, float* d1, float* d2,
                    int step) {
  for (int32_t i = 0; i < n; ++i) {
    const int64_t k = 3 * static_cast<int64_t>(i);
    d0[i * step] = load<S>(s, k) * m + offset;
    d1[i * step] = load<S>(s, k + 1) * m + offset;
    d2[i * step] = load<S>(s, k + 2) * m + offset;
  }
}

// The scale of a format's samples: 1/256 for 8 bits, 1/32768 for 16.
inline float sampleScale(int32_t format) { return format == KL_RGB16 ? 1.0f / 32768.0f : 1.0f / 256.0f; }

// Reads cw x ch pixels starting at `first` into channel c of `out(c, r)`,
// pixel step `step` floats.
template <class S, class Out>
void readPixels(const unsigned char* first, int32_t srcStride, const TileArea& a, float m, Out out, int step) {
  const float offset = 0.49f * m;
#pragma omp parallel for schedule(static)
  for (int32_t r = 0; r < a.ch; ++r)
    readRow<S>(first + static_cast<int64_t>(r) * srcStride, a.cw, m, offset, out(0, r), out(1, r), out(2, r), step);
}

template <class Out>
bool readTile(int32_t format, const unsigned char* src, int32_t srcStride, int32_t x, const TileArea& a, int32_t y,
              Out out, int step) {
  const int bps = format == KL_RGB16 ? 2 : 1;
  const unsigned char* first = src + static_cast<int64_t>(y) * srcStride + static_cast<int64_t>(x) * 3 * bps;
  if (format == KL_RGB8)
    readPixels<unsigned char>(first, srcStride, a, sampleScale(format), out, step);
  else if (format == KL_RGB16)
    readPixels<uint16_t>(first, srcStride, a, sampleScale(format), out, step);
  else
    return false;
  return true;
}

}  // namespace

int32_t getBlock(int32_t format, const unsigned char* src, int32_t srcStride, int32_t width, int32_t height,
                 int32_t x, int32_t y, GIMG<float>* const planes[3]) {
  if (format != KL_RGB8 && format != KL_RGB16) return 0;
  if (!src || !planes[0] || !planes[1] || !planes[2]) return 0;
  const int32_t tw = planes[0]->width, th = planes[0]->height;
  for (int c = 1; c < 3; ++c)
    if (planes[c]->width != tw || planes[c]->height != th) return 0;
  TileArea a;
  if (!clipTile(width, height, x, y, tw, th, a)) return 0;
  auto out = [&](int c, int32_t r) { return planes[c]->row(r); };
  readTile(format, src, srcStride, x, a, y, out, 1);
  for (int c = 0; c < 3; ++c) {
    planes[c]->resetROI();
    planes[c]->status = padBorder_32f(*planes[c], 0, 0, a.padRight, a.padBottom);
  }
  return 1;
}

void readSourceRow(int32_t format, const unsigned char* src, int32_t srcStride, int32_t x, int32_t y, int32_t n,
                   float* rgb) {
  const int64_t bps = format == KL_RGB16 ? 2 : 1;
  const unsigned char* s = src + static_cast<int64_t>(y) * srcStride + static_cast<int64_t>(x) * 3 * bps;
  const float m = sampleScale(format);
  if (format == KL_RGB16)
    readRow<uint16_t>(s, n, m, 0.49f * m, rgb, rgb + 1, rgb + 2, 3);
  else
    readRow<unsigned char>(s, n, m, 0.49f * m, rgb, rgb + 1, rgb + 2, 3);
}

int32_t getBlock3(int32_t format, const unsigned char* src, int32_t srcStride, int32_t width, int32_t height,
                  int32_t x, int32_t y, IMG3<float>* tile) {
  if (format != KL_RGB8 && format != KL_RGB16) return 0;
  if (!src || !tile) return 0;
  TileArea a;
  if (!clipTile(width, height, x, y, tile->width, tile->height, a)) return 0;
  auto out = [&](int c, int32_t r) { return tile->row(r) + c; };
  readTile(format, src, srcStride, x, a, y, out, 3);
  tile->resetROI();
  tile->status = padBorder3_32f(*tile, 0, 0, a.padRight, a.padBottom);
  return 1;
}
