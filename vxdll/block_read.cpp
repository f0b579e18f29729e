// Reading a tile out of the interleaved source into float samples of about
// 0..1. Each sample is converted, multiplied by m and then offset by 0.49 m in
// float, in that order; the part of the tile beyond the image repeats the last
// read column and row.
#include "vxdll/block_read.h"

#include <cstring>

#include "klenhlib/border.h"
#include "vxdll/pixel_formats.h"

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

// Reads cw x ch pixels starting at `first` into channel c of `out(c, r)`,
// pixel step `step` floats.
template <class S, class Out>
void readPixels(const unsigned char* first, int32_t srcStride, const TileArea& a, const kl::PixelFormatInfo& f, Out out,
                int step) {
  const float m = f.readScale(), offset = f.readOffset();
#pragma omp parallel for schedule(static)
  for (int32_t r = 0; r < a.ch; ++r)
    readRow<S>(first + static_cast<int64_t>(r) * srcStride, a.cw, m, offset, out(0, r), out(1, r), out(2, r), step);
}

// Where pixel (x, y) of the source starts.
const unsigned char* sourceAt(const kl::PixelFormatInfo& f, const unsigned char* src, int32_t srcStride, int32_t x,
                              int32_t y) {
  return src + static_cast<int64_t>(y) * srcStride + static_cast<int64_t>(x) * f.pixelBytes();
}

template <class Out>
bool readTile(int32_t format, const unsigned char* src, int32_t srcStride, int32_t x, const TileArea& a, int32_t y,
              Out out, int step) {
  if (!kl::isTileFormat(format)) return false;
  const kl::PixelFormatInfo& f = *kl::pixelFormatInfo(format);
  const unsigned char* first = sourceAt(f, src, srcStride, x, y);
  if (f.wide())
    readPixels<uint16_t>(first, srcStride, a, f, out, step);
  else
    readPixels<unsigned char>(first, srcStride, a, f, out, step);
  return true;
}

}  // namespace

int32_t getBlock(int32_t format, const unsigned char* src, int32_t srcStride, int32_t width, int32_t height,
                 int32_t x, int32_t y, GIMG<float>* const planes[3]) {
  if (!kl::isTileFormat(format)) return 0;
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
  const kl::PixelFormatInfo& f = *kl::pixelFormatInfo(format == KL_RGB16 ? KL_RGB16 : KL_RGB8);
  const unsigned char* s = sourceAt(f, src, srcStride, x, y);
  if (f.wide())
    readRow<uint16_t>(s, n, f.readScale(), f.readOffset(), rgb, rgb + 1, rgb + 2, 3);
  else
    readRow<unsigned char>(s, n, f.readScale(), f.readOffset(), rgb, rgb + 1, rgb + 2, 3);
}

int32_t getBlock3(int32_t format, const unsigned char* src, int32_t srcStride, int32_t width, int32_t height,
                  int32_t x, int32_t y, IMG3<float>* tile) {
  if (!kl::isTileFormat(format)) return 0;
  if (!src || !tile) return 0;
  TileArea a;
  if (!clipTile(width, height, x, y, tile->width, tile->height, a)) return 0;
  auto out = [&](int c, int32_t r) { return tile->row(r) + c; };
  readTile(format, src, srcStride, x, a, y, out, 3);
  tile->resetROI();
  tile->status = padBorder3_32f(*tile, 0, 0, a.padRight, a.padBottom);
  return 1;
}
