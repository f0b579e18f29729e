/*
 * Fetches rectangular blocks from planes, ARGB frames and interleaved RGB buffers, converting
 * colour where asked. clipBlock computes the overlap of a block with its source, and the overlap
 * is copied or converted into the block at its offset. fillOutside then replicates the edges into
 * the uncovered part. Blocks lying wholly inside a frame take a separate path: row strips
 * converted in parallel straight from the frame, with no replication. Scratch images are
 * caller-owned, grow only when too small, and may be larger than the block.
 */
#include "colour/block_readers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "colour/colour_convert.h"
#include "colour/float_shorts.h"
#include "colour/ycbcr_8u.h"
#include "colour/ycbcr_rows_16s.h"
#include "planes/frame_buffer.h"
#include "planes/parallel_for.h"
#include "planes/plane_border.h"
#include "planes/plane_copy.h"
#include "planes/row_strips.h"
#include "platform/prim/channel_copy.h"
#include "platform/prim/convert.h"
#include "platform/prim/copy.h"

namespace vx {
namespace {

// Where a block of dw x dh at (x, y) meets a source of sw x sh: the copied
// cw x ch region starts at (x0, y0) in the source and at (left, top) in the
// block; right and bottom count the block's columns and rows past it.
struct Clip {
  int32_t x0, y0, left, top, cw, ch, right, bottom;
};

// Example: a block of width 8 at x = -2 over a source of width 5 gives left = 2, x0 = 0, cw =
// min(6, 5) = 5 and right = 1. A block at x = 10 over the same source gives cw = -5 and is
// refused. 64-bit arithmetic keeps -x and the differences from overflowing at extreme positions.
bool clipBlock(int32_t x, int32_t y, int32_t dw, int32_t dh, int32_t sw, int32_t sh, Clip* c) {
  const int64_t left = std::max<int64_t>(0, -static_cast<int64_t>(x)), top = std::max<int64_t>(0, -static_cast<int64_t>(y));
  const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int64_t cw = std::min<int64_t>(dw - left, sw - x0), ch = std::min<int64_t>(dh - top, sh - y0);
  if (cw < 1 || ch < 1) return false;
  *c = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(left), static_cast<int32_t>(top),
        static_cast<int32_t>(cw), static_cast<int32_t>(ch), static_cast<int32_t>(dw - left - cw),
        static_cast<int32_t>(dh - top - ch)};
  return true;
}

// The block lies inside the source: nothing to replicate.
bool insideFrame(const Clip& c) { return c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0; }

// The copied region is extended outward by top, bottom, left and right rows and columns of
// replication.
template <class T>
void fillOutside(T* p, int32_t step, int32_t w, int32_t h, const Clip& c) {
  detail::replicateRaw(p, step, w, h, c.top, c.bottom, c.left, c.right, true);
}

template <class T>
int getBlock(const PlaneBuf<T>& src, int32_t x, int32_t y, PlaneBuf<T>& dst) {
  // Records without pixels are refused before an empty destination is accepted.
  if (!src.holdsPixels() || !dst.holdsPixels()) return 0;
  if (dst.empty()) return 1;
  Clip c;
  if (!clipBlock(x, y, dst.width, dst.height, src.width, src.height, &c)) return 0;
  // The copy lands at (left, top) in the block so that replication can extend it outward.
  prim::copy(src.row(c.y0) + c.x0, src.step, dst.row(c.top) + c.left, dst.step, makeRoiSize(c.cw, c.ch));
  fillOutside(dst.data, dst.step, dst.width, dst.height, c);
  return 1;
}

template <class R>
bool atLeast(const R& r, int32_t w, int32_t h) {
  return r.holdsPixels() && r.width >= w && r.height >= h;
}

// Makes the scratch hold at least w x h.
template <class T>
void ensureScratch(Plane3Buf<T>& scratch, int32_t w, int32_t h) {
  // A scratch that already holds enough is kept, larger or not, and its own step is used for
  // addressing.
  if (!atLeast(scratch, w, h)) scratch.resize(w, h);
}

// The 8-bit YCbCr block: samples into the scratch at (left, top), borders
// replicated over the block, then converted into the destination planes.
int yuvBlock8u(const uint8_t* frame, int32_t rowBytes, int32_t fw, int32_t fh, int32_t x, int32_t y, int32_t dw,
               int32_t dh, detail::Planes8 dst, Plane3Buf<uint8_t>& scratch) {
  // A null frame is refused even at zero frame size, which frameUsable alone would accept.
  if (frame == nullptr || !detail::frameUsable(frame, rowBytes, fw, fh, 4, 1)) return 0;
  if (dw == 0 || dh == 0) return 1;
  Clip c;
  // A frame of zero size reaches this point only with a non-zero block, fails the clip and returns
  // 0.
  if (!clipBlock(x, y, dw, dh, fw, fh, &c)) return 0;
  ensureScratch(scratch, dw, dh);
  if (insideFrame(c)) {
    // Strips cover disjoint rows, so each task reads and writes only its own rows of the scratch
    // and the destination.
    const RowStrips strips(dh);
    parallelFor(strips.count, [&](int32_t k) {
      const int32_t j = strips.first(k);
      const RoiSize roi = makeRoiSize(dw, strips.rows(k));
      // Each strip copies samples 1, 2, 3 of its rows into scratch rows from j, converts them, and
      // writes the destination's rows from j.
      for (int p = 0; p < 3; ++p)
        prim::copyChannel_CnC1(detail::framePixel(frame, rowBytes, 4, c.x0, c.y0 + j), rowBytes, 4, p + 1,
                               scratch.row(p, j), scratch.step, roi);
      const detail::ConstPlanes8 src{{scratch.row(0, j), scratch.row(1, j), scratch.row(2, j)},
                                     {scratch.step, scratch.step, scratch.step}};
      const detail::Planes8 out{{prim::rowPtr(dst.p[0], dst.step[0], j), prim::rowPtr(dst.p[1], dst.step[1], j),
                                 prim::rowPtr(dst.p[2], dst.step[2], j)},
                                {dst.step[0], dst.step[1], dst.step[2]}};
      detail::rgbToYCbCr_8u(src, out, roi);
    });
    return 1;
  }
  // With borders, the whole block is staged in the scratch so that replication happens before
  // conversion; the uncovered pixels then receive converted copies of edge colours.
  for (int k = 0; k < 3; ++k) {
    prim::copyChannel_CnC1(detail::framePixel(frame, rowBytes, 4, c.x0, c.y0), rowBytes, 4, k + 1,
                           scratch.row(k, c.top) + c.left, scratch.step, makeRoiSize(c.cw, c.ch));
    fillOutside(scratch.plane[k], scratch.step, dw, dh, c);
  }
  const detail::ConstPlanes8 src{{scratch.plane[0], scratch.plane[1], scratch.plane[2]}, {scratch.step, scratch.step, scratch.step}};
  detail::rgbToYCbCr_8u(src, dst, makeRoiSize(dw, dh));
  return 1;
}

}  // namespace

int getBlock_8u(const PlaneBuf<uint8_t>& src, int32_t x, int32_t y, PlaneBuf<uint8_t>& dst) { return getBlock(src, x, y, dst); }
int getBlock_16s(const PlaneBuf<int16_t>& src, int32_t x, int32_t y, PlaneBuf<int16_t>& dst) { return getBlock(src, x, y, dst); }

int lumaBlockFromARGB_8u(const uint8_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x,
                         int32_t y, PlaneBuf<uint8_t>& dst) {
  // The block's size is dst's; a usable frame and a destination with pixels are needed before the
  // empty check.
  if (frame == nullptr || !detail::frameUsable(frame, rowBytes, frameWidth, frameHeight, 4, 1) || !dst.holdsPixels()) return 0;
  if (dst.empty()) return 1;
  Clip c;
  if (!clipBlock(x, y, dst.width, dst.height, frameWidth, frameHeight, &c)) return 0;
  // Only the cw x ch overlap is converted; frame pixels are four bytes apart, so the reads step by
  // 4.
  for (int32_t j = 0; j < c.ch; ++j) {
    const uint8_t* s = detail::framePixel(frame, rowBytes, 4, c.x0, c.y0 + j, 1);
    uint8_t* d = dst.row(c.top + j) + c.left;
    for (int32_t i = 0; i < c.cw; ++i) d[i] = detail::studioLuma(s[4 * i], s[4 * i + 1], s[4 * i + 2]);
  }
  fillOutside(dst.data, dst.step, dst.width, dst.height, c);
  return 1;
}

int argbToYUVBlock_8u(const uint8_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x,
                      int32_t y, PlaneBuf<uint8_t>& Y, PlaneBuf<uint8_t>& Cb, PlaneBuf<uint8_t>& Cr,
                      Plane3Buf<uint8_t>& scratch) {
  // Cb and Cr may be larger than Y; only Y's size is used, and each plane keeps its own step.
  if (!Y.holdsPixels() || !atLeast(Cb, Y.width, Y.height) || !atLeast(Cr, Y.width, Y.height)) return 0;
  const detail::Planes8 dst{{Y.data, Cb.data, Cr.data}, {Y.step, Cb.step, Cr.step}};
  return yuvBlock8u(frame, rowBytes, frameWidth, frameHeight, x, y, Y.width, Y.height, dst, scratch);
}

int argbToYUVBlock3_8u(const uint8_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x,
                       int32_t y, Plane3Buf<uint8_t>& block, Plane3Buf<uint8_t>& scratch) {
  if (!block.holdsPixels()) return 0;
  // The three destination planes share the block's single step.
  const detail::Planes8 dst{{block.plane[0], block.plane[1], block.plane[2]}, {block.step, block.step, block.step}};
  return yuvBlock8u(frame, rowBytes, frameWidth, frameHeight, x, y, block.width, block.height, dst, scratch);
}

int argbToYUVBlock_16s(const int16_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x,
                       int32_t y, PlaneBuf<int16_t>& Y, PlaneBuf<int16_t>& Cb, PlaneBuf<int16_t>& Cr,
                       Plane3Buf<int16_t>& scratch) {
  if (frame == nullptr || !detail::frameUsable(frame, rowBytes, frameWidth, frameHeight, 4, 2)) return 0;
  const int32_t dw = Y.width, dh = Y.height;
  if (!Y.holdsPixels() || !atLeast(Cb, dw, dh) || !atLeast(Cr, dw, dh)) return 0;
  if (dw == 0 || dh == 0) return 1;
  Clip c;
  if (!clipBlock(x, y, dw, dh, frameWidth, frameHeight, &c)) return 0;
  ensureScratch(scratch, dw, dh);
  PlaneBuf<int16_t>* out[3] = {&Y, &Cb, &Cr};
  if (insideFrame(c)) {
    // Strips of rows converted in parallel, each row in one pass; nothing
    // is allocated, so the planes are written only when the call succeeds.
    const RowStrips strips(dh);
    parallelFor(strips.count, [&](int32_t k) {
      for (int32_t j = strips.first(k), end = j + strips.rows(k); j < end; ++j)
        argbRowToYCbCr_16s(detail::framePixel(frame, rowBytes, 4, c.x0, c.y0 + j), Y.row(j), Cb.row(j), Cr.row(j), dw);
    });
    return 1;
  }
  // The border path allocates a float image of the block before any output is written, so its
  // failure leaves Y, Cb and Cr untouched.
  Plane3Buf<float> planes(dw, dh);
  const RoiSize region = makeRoiSize(c.cw, c.ch);
  for (int k = 0; k < 3; ++k) {
    // Samples go into the scratch at its origin over the overlap only, then into the float planes
    // at (left, top), where replication fills the rest of the block in float.
    prim::copyChannel_CnC1(detail::framePixel(frame, rowBytes, 4, c.x0, c.y0), rowBytes, 4, k + 1, scratch.plane[k],
                           scratch.step, region);
    prim::convert_16s32f(scratch.plane[k], scratch.step, planes.row(k, c.top) + c.left, planes.step, region);
    fillOutside(planes.plane[k], planes.step, dw, dh, c);
  }
  // Conversion and rounding to shorts run over the whole block after replication.
  rgbToYCbCr_32f(planes, 0.f, 32767.f);
  for (int k = 0; k < 3; ++k)
    floatsToShorts(planes.plane[k], planes.step, out[k]->data, out[k]->step, makeRoiSize(dw, dh));
  return 1;
}

int rgbToYUVPlanes3_16s(const int16_t* rgb, int32_t pitch, int32_t width, int32_t rows, Plane3Buf<int16_t>& dst) {
  const int32_t w = dst.width, h = dst.height;
  if (!dst.holdsPixels()) return 0;
  // width and rows are clamped to the destination, so a larger buffer is read only in part and a
  // negative count reads nothing.
  const int32_t cols = std::clamp(width, 0, w), used = std::clamp(rows, 0, h);
  // pitch counts samples: row j starts at rgb + j * pitch, and each row must hold 3 * cols
  // samples.
  if (cols > 0 && used > 0 && (rgb == nullptr || pitch < 3 * static_cast<int64_t>(cols))) return 0;
  // The work image holds three samples per pixel and is zeroed so that unread rows and columns
  // convert from 0.
  PlaneBuf<int16_t> image(w, h, 3);
  if (image.empty()) return 1;
  prim::set_C1<int16_t>(0, image.data, image.step, makeRoiSize(3 * w, h));
  for (int32_t j = 0; j < used; ++j) {
    const int16_t* s = rgb + static_cast<std::ptrdiff_t>(j) * pitch;
    int16_t* d = image.row(j);
    for (int32_t i = 0; i < 3 * cols; ++i) d[i] = s[i] < 0 ? 0 : s[i];
  }
  rgbImageToYUVPlanes3_16s(image, dst, makeRoiRect(0, 0, makeRoiSize(w, h)));
  return 1;
}

int rgbToYUVPlanes3_8u(const uint8_t* rgb, int32_t pitch, int32_t /*width*/, int32_t rows, Plane3Buf<uint8_t>& dst,
                       Plane3Buf<uint8_t>& scratch) {
  const int32_t w = dst.width, h = dst.height;
  if (!dst.holdsPixels()) return 0;
  const int32_t used = std::clamp(rows, 0, h);
  // The 8-bit form reads all w pixels of each used row, so the pitch must cover 3 * w bytes.
  if (w > 0 && used > 0 && (rgb == nullptr || pitch < 3 * static_cast<int64_t>(w))) return 0;
  if (dst.empty()) return 1;
  ensureScratch(scratch, w, h);
  for (int32_t j = 0; j < h; ++j)
    for (int k = 0; k < 3; ++k) {
      uint8_t* d = scratch.row(k, j);
      // Rows past the buffer's count are zeroed in all three scratch planes.
      if (j >= used) {
        std::memset(d, 0, static_cast<std::size_t>(w));
        continue;
      }
      const uint8_t* s = rgb + static_cast<std::ptrdiff_t>(j) * pitch + k;
      // Sample k of pixel i sits at 3 i + k in the row.
      for (int32_t i = 0; i < w; ++i) d[i] = s[3 * i];
    }
  const detail::ConstPlanes8 src{{scratch.plane[0], scratch.plane[1], scratch.plane[2]}, {scratch.step, scratch.step, scratch.step}};
  const detail::Planes8 out{{dst.plane[0], dst.plane[1], dst.plane[2]}, {dst.step, dst.step, dst.step}};
  detail::rgbToYCbCr_8u(src, out, makeRoiSize(w, h));
  return 1;
}

}  // namespace vx
