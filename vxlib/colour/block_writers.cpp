/*
 * Writes rectangles of three planes into four-sample frames, and whole planes into interleaved RGB
 * buffers, converting YCbCr to RGB when convert is non-zero. Source gives uniform access to three
 * separate planes or one Plane3Buf. beginWrite validates and clips each rectangle; writeDirect
 * then copies the samples as they are, while write8u and the 16-bit path convert first. Scratch
 * images are caller-owned and grow only when too small.
 */
#include "colour/block_writers.h"

#include <algorithm>
#include <vector>

#include "colour/colour_convert.h"
#include "colour/float_shorts.h"
#include "colour/ycbcr_8u.h"
#include "planes/frame_buffer.h"
#include "planes/parallel_for.h"
#include "planes/plane_copy.h"
#include "planes/row_strips.h"
#include "platform/prim/channel_copy.h"
#include "platform/prim/convert.h"

namespace vx {
namespace {


// A source plane's pixel (x, y) and its step, for one of three planes.
template <class T>
struct Source {
  const T* p[3];
  int32_t step[3];
  // Taking the smallest size keeps clipping inside every plane when the three differ.
  int32_t width, height;  // the smallest of the three
};

template <class T>
Source<T> sourceOf(const PlaneBuf<T>& a, const PlaneBuf<T>& b, const PlaneBuf<T>& c) {
  return {{a.data, b.data, c.data}, {a.step, b.step, c.step}, std::min({a.width, b.width, c.width}),
          std::min({a.height, b.height, c.height})};
}
template <class T>
Source<T> sourceOf(const Plane3Buf<T>& s) {
  return {{s.plane[0], s.plane[1], s.plane[2]}, {s.step, s.step, s.step}, s.width, s.height};
}
template <class T>
const T* at(const Source<T>& s, int k, int32_t x, int32_t y) {
  return prim::rowPtr(s.p[k], s.step[k], y) + x;
}

// The rectangle after clipping to the frame and the source; false when it
// is refused. An empty result (w or h 0) is accepted with nothing to write.
template <class T>
bool clipRect(const Source<T>& s, int32_t srcX, int32_t srcY, int32_t fw, int32_t fh, int32_t x, int32_t y, int32_t* w,
              int32_t* h) {
  // The frame origin must lie inside the frame and the source origin must be non-negative; only
  // the size is clipped. Example: frame width 100, x = 90, w = 20, source width 50 and srcX = 40
  // give w = min(20, 10, 10) = 10. A negative w becomes 0.
  if (x < 0 || y < 0 || x >= fw || y >= fh || srcX < 0 || srcY < 0) return false;
  *w = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>({*w, fw - x, static_cast<int64_t>(s.width) - srcX})));
  *h = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>({*h, fh - y, static_cast<int64_t>(s.height) - srcY})));
  return true;
}

template <class T>
void planesToSamples(const T* const p[3], const int32_t step[3], T* frame, int32_t rowBytes, int32_t x, int32_t y,
                     RoiSize roi) {
  // Plane k goes to sample k + 1, so sample 0 of every pixel is left as it was.
  for (int k = 0; k < 3; ++k)
    prim::copyChannel_C1Cn(p[k], step[k], detail::framePixel(frame, rowBytes, 4, x, y), rowBytes, 4, k + 1, roi);
}

template <class T>
void ensureScratch(Plane3Buf<T>& scratch, int32_t w, int32_t h) {
  if (!scratch.holdsPixels() || scratch.width < w || scratch.height < h) scratch.resize(w, h);
}

// The 8-bit writers: YCbCr to RGB into the scratch at the source position,
// then from the scratch into the frame.
int write8u(const Source<uint8_t>& s, int32_t srcX, int32_t srcY, uint8_t* frame, int32_t rowBytes, int32_t x, int32_t y,
            int32_t w, int32_t h, Plane3Buf<uint8_t>& scratch) {
  // The scratch is sized to reach the source position, because rows are converted into it at
  // (srcX, srcY + j).
  ensureScratch(scratch, srcX + w, srcY + h);
  const RowStrips strips(h);
  // Each strip converts its rows into the scratch and writes them to the frame at once, so a
  // strip's frame rows may be written while other strips are still converting.
  parallelFor(strips.count, [&](int32_t k) {
    const int32_t j = strips.first(k), sy = srcY + j;
    const RoiSize roi = makeRoiSize(w, strips.rows(k));
    uint8_t* d[3] = {scratch.row(0, sy) + srcX, scratch.row(1, sy) + srcX, scratch.row(2, sy) + srcX};
    const detail::ConstPlanes8 in{{at(s, 0, srcX, sy), at(s, 1, srcX, sy), at(s, 2, srcX, sy)},
                                  {s.step[0], s.step[1], s.step[2]}};
    detail::ycbcrToRGB_8u(in, {{d[0], d[1], d[2]}, {scratch.step, scratch.step, scratch.step}}, roi);
    const uint8_t* const out[3] = {d[0], d[1], d[2]};
    const int32_t steps[3] = {scratch.step, scratch.step, scratch.step};
    planesToSamples(out, steps, frame, rowBytes, x, y + j, roi);
  });
  return 1;
}

bool frameOk(const void* frame, int32_t rowBytes, int32_t fw, int32_t fh, int sampleBytes) {
  return frame != nullptr && detail::frameUsable(frame, rowBytes, fw, fh, 4, sampleBytes);
}

// The prologue shared by the rectangle writers: the result to return, or -1
// to go on with the clipped w x h.
template <class T>
int beginWrite(bool sourceHolds, const Source<T>& s, int32_t srcX, int32_t srcY, const T* frame, int32_t rowBytes,
               int32_t fw, int32_t fh, int32_t x, int32_t y, int32_t* w, int32_t* h) {
  // sizeof(T) gives the sample bytes for the frame's row check.
  if (!sourceHolds || !frameOk(frame, rowBytes, fw, fh, sizeof(T))) return 0;
  if (!clipRect(s, srcX, srcY, fw, fh, x, y, w, h)) return 0;
  // An empty clipped rectangle returns 1 with nothing written; -1 tells the caller to go on.
  return *w == 0 || *h == 0 ? 1 : -1;
}

// Samples 1, 2, 3 straight from the source planes.
template <class T>
int writeDirect(const Source<T>& s, int32_t srcX, int32_t srcY, T* frame, int32_t rowBytes, int32_t x, int32_t y,
                int32_t w, int32_t h) {
  // Each plane keeps its own step, so planes with different steps are handled.
  const T* const p[3] = {at(s, 0, srcX, srcY), at(s, 1, srcX, srcY), at(s, 2, srcX, srcY)};
  planesToSamples(p, s.step, frame, rowBytes, x, y, makeRoiSize(w, h));
  return 1;
}

}  // namespace

int planesToARGBRect_16s(const PlaneBuf<int16_t>& Y, const PlaneBuf<int16_t>& Cb, const PlaneBuf<int16_t>& Cr,
                         int32_t srcX, int32_t srcY, int16_t* frame, int32_t rowBytes, int32_t frameWidth,
                         int32_t frameHeight, int32_t x, int32_t y, int32_t w, int32_t h, int32_t convert,
                         Plane3Buf<int16_t>& scratch) {
  const Source<int16_t> s = sourceOf(Y, Cb, Cr);
  const bool holds = Y.holdsPixels() && Cb.holdsPixels() && Cr.holdsPixels();
  const int rc = beginWrite<int16_t>(holds, s, srcX, srcY, frame, rowBytes, frameWidth, frameHeight, x, y, &w, &h);
  if (rc >= 0) return rc;
  if (!convert) return writeDirect(s, srcX, srcY, frame, rowBytes, x, y, w, h);
  // Strips of rows convert in parallel into the scratch, then go into the
  // frame, so a failed allocation leaves the frame as it was.
  const RowStrips strips(h);
  // One float image per strip lets the strips convert in parallel without sharing buffers; all of
  // them are allocated before any task runs.
  std::vector<Plane3Buf<float>> planes(static_cast<size_t>(strips.count));
  for (int32_t k = 0; k < strips.count; ++k) planes[k].resize(w, strips.rows(k));
  // Here the scratch holds the converted rectangle from its origin, so w x h suffices, unlike the
  // 8-bit path.
  ensureScratch(scratch, w, h);
  parallelFor(strips.count, [&](int32_t k) {
    const int32_t j = strips.first(k);
    const RoiSize roi = makeRoiSize(w, strips.rows(k));
    Plane3Buf<float>& f = planes[k];
    for (int c = 0; c < 3; ++c) prim::convert_16s32f(at(s, c, srcX, srcY + j), s.step[c], f.plane[c], f.step, roi);
    // Conversion runs on the 0..32767 range, and the float results are turned into shorts in the
    // scratch rows of the strip.
    ycbcrToRGB_32f(f, 0.f, 32767.f);
    for (int c = 0; c < 3; ++c) floatsToShorts(f.plane[c], f.step, scratch.row(c, j), scratch.step, roi);
  });
  // The frame is written only after every strip has converted, in a second parallel pass.
  parallelFor(strips.count, [&](int32_t k) {
    const int32_t j = strips.first(k);
    const int16_t* const p[3] = {scratch.row(0, j), scratch.row(1, j), scratch.row(2, j)};
    const int32_t steps[3] = {scratch.step, scratch.step, scratch.step};
    planesToSamples(p, steps, frame, rowBytes, x, y + j, makeRoiSize(w, strips.rows(k)));
  });
  return 1;
}

int planesToARGBRect_8u(const PlaneBuf<uint8_t>& Y, const PlaneBuf<uint8_t>& Cb, const PlaneBuf<uint8_t>& Cr,
                        int32_t srcX, int32_t srcY, uint8_t* frame, int32_t rowBytes, int32_t frameWidth,
                        int32_t frameHeight, int32_t x, int32_t y, int32_t w, int32_t h, int32_t convert,
                        Plane3Buf<uint8_t>& scratch) {
  const Source<uint8_t> s = sourceOf(Y, Cb, Cr);
  const bool holds = Y.holdsPixels() && Cb.holdsPixels() && Cr.holdsPixels();
  const int rc = beginWrite<uint8_t>(holds, s, srcX, srcY, frame, rowBytes, frameWidth, frameHeight, x, y, &w, &h);
  if (rc >= 0) return rc;
  if (convert) return write8u(s, srcX, srcY, frame, rowBytes, x, y, w, h, scratch);
  return writeDirect(s, srcX, srcY, frame, rowBytes, x, y, w, h);
}

int planes3ToARGBRect_8u(const Plane3Buf<uint8_t>& src, int32_t srcX, int32_t srcY, uint8_t* frame, int32_t rowBytes,
                         int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y, int32_t w, int32_t h,
                         int32_t convert, Plane3Buf<uint8_t>& scratch) {
  const Source<uint8_t> s = sourceOf(src);
  const int rc = beginWrite<uint8_t>(src.holdsPixels(), s, srcX, srcY, frame, rowBytes, frameWidth, frameHeight, x, y, &w, &h);
  if (rc >= 0) return rc;
  if (convert) return write8u(s, srcX, srcY, frame, rowBytes, x, y, w, h, scratch);
  // Without conversion, the source is first copied into the scratch, and the frame is written from
  // that copy.
  copyPlanes3_8u(src, scratch);
  return writeDirect(sourceOf(scratch), srcX, srcY, frame, rowBytes, x, y, w, h);
}

namespace {

// pitch counts pixels here: each row starts 3 * pitch samples after the previous one, and only
// min(rows, h) rows of w pixels are written.
template <class T, class Sample>
void writeRows(T* rgb, int32_t pitch, int32_t rows, int32_t w, int32_t h, Sample sample) {
  const int32_t used = std::min(rows, h);
  for (int32_t j = 0; j < used; ++j) {
    T* d = rgb + static_cast<std::ptrdiff_t>(j) * pitch * 3;
    for (int32_t i = 0; i < w; ++i)
      for (int k = 0; k < 3; ++k) d[3 * static_cast<std::ptrdiff_t>(i) + k] = sample(i, j, k);
  }
}

template <class T>
bool bufferOk(const Plane3Buf<T>& src, const void* rgb, int32_t pitch, int32_t rows) {
  if (!src.holdsPixels()) return false;
  // With pitch in pixels, it must be at least the planes' width; with no rows or no pixels, a null
  // buffer is accepted.
  return rows <= 0 || src.empty() || (rgb != nullptr && pitch >= src.width);
}

}  // namespace

int planes3ToRGB_16s(const Plane3Buf<int16_t>& src, int16_t* rgb, int32_t pitch, int32_t rows, int32_t convert) {
  if (!bufferOk(src, rgb, pitch, rows)) return 0;
  if (rows <= 0 || src.empty()) return 1;
  PlaneBuf<int16_t> image;
  // Sample k of pixel (i, j) is then read from the work image at column 3 i + k of row j.
  if (convert)
    yuvPlanes3ToRGBImage_16s(src, image, makeRoiRect(0, 0, makeRoiSize(src.width, src.height)));
  else
    interleavePlanes3_16s(src, image);
  writeRows(rgb, pitch, rows, src.width, src.height, [&](int32_t i, int32_t j, int k) { return image.at(3 * i + k, j); });
  return 1;
}

int planes3ToRGB_8u(const Plane3Buf<uint8_t>& src, uint8_t* rgb, int32_t pitch, int32_t rows, int32_t convert,
                    Plane3Buf<uint8_t>& scratch) {
  if (!bufferOk(src, rgb, pitch, rows)) return 0;
  if (rows <= 0 || src.empty()) return 1;
  if (convert) {
    // The conversion fills the scratch from its origin at the source's size.
    ensureScratch(scratch, src.width, src.height);
    const Source<uint8_t> s = sourceOf(src);
    detail::ycbcrToRGB_8u({{s.p[0], s.p[1], s.p[2]}, {s.step[0], s.step[1], s.step[2]}},
                          {{scratch.plane[0], scratch.plane[1], scratch.plane[2]}, {scratch.step, scratch.step, scratch.step}},
                          makeRoiSize(src.width, src.height));
  } else {
    copyPlanes3_8u(src, scratch);
  }
  // Rows past the buffer's count are not written.
  writeRows(rgb, pitch, rows, src.width, src.height, [&](int32_t i, int32_t j, int k) { return scratch.at(k, i, j); });
  return 1;
}

}  // namespace vx
