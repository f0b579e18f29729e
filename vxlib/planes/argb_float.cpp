/*
 * Moves pixel data between frames of four interleaved samples per pixel (8-bit or 16-bit) and
 * three float planes. The writers clip a rectangle of the planes, convert each plane with rounding
 * and saturation into scratch at the same position, and copy that into sample k + 1 of each frame
 * pixel. The reader goes the other way for a block at (x, y): it copies sample k + 1 into scratch,
 * fills the part of the block outside the frame by replicating the border as blockSpan lays it
 * out, and widens scratch into float plane k. One scratch plane serves all three planes in turn.
 */
#include "planes/argb_float.h"

#include <algorithm>

#include "planes/block_span.h"
#include "planes/frame_buffer.h"
#include "planes/plane_border.h"
#include "planes/plane_copy.h"
#include "platform/prim/channel_copy.h"
#include "platform/prim/convert.h"

namespace vx {
namespace {

// 16-bit samples live in int16 buffers, while the conversions read and write them as unsigned.
uint16_t* asUnsigned(int16_t* p) { return reinterpret_cast<uint16_t*>(p); }

// Four samples per pixel, each sampleBytes wide.
bool frameOk(const void* frame, int32_t rowBytes, int32_t fw, int32_t fh, int sampleBytes) {
  return frame != nullptr && fw > 0 && fh > 0 && detail::frameUsable(frame, rowBytes, fw, fh, 4, sampleBytes);
}

// The rectangle writers' prologue: the result to return, or -1 to go on
// with the clipped w x h (scratch sized).
template <class S>
int beginRect(const Plane3Buf<float>& planes, int32_t srcX, int32_t srcY, const void* frame, int32_t rowBytes,
              int32_t fw, int32_t fh, int32_t x, int32_t y, int32_t* w, int32_t* h, PlaneBuf<S>& scratch) {
  // The start must lie inside the frame and the source offsets must not be negative; width and
  // height are clipped below instead of refused.
  if (x < 0 || y < 0 || x >= fw || y >= fh || srcX < 0 || srcY < 0) return 0;
  if (!planes.holdsPixels() || !frameOk(frame, rowBytes, fw, fh, sizeof(S))) return 0;
  *w = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>({*w, fw - x, int64_t(planes.width) - srcX})));
  *h = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>({*h, fh - y, int64_t(planes.height) - srcY})));
  // Example: w = 100 at x = 600 in a 640-wide frame, taken from srcX = 150 of a 200-wide plane,
  // gives min(100, 40, 50) = 40. A w of 0 or less clips to 0 and returns 1 with nothing written.
  if (*w == 0 || *h == 0) return 1;
  // The converted region is written to scratch at the same (srcX, srcY) it has in the planes, so
  // scratch must reach srcX + w by srcY + h; it is resized only when it holds no pixels or is too
  // small.
  if (!scratch.holdsPixels() || scratch.width < srcX + *w || scratch.height < srcY + *h)
    scratch.resize(srcX + *w, srcY + *h);
  // -1 is kept apart from the results 0 and 1 so the callers can tell "go on" from "return this".
  return -1;
}

prim::Status toSamples(const float* s, int32_t ss, uint16_t* d, int32_t ds, RoiSize roi) {
  return prim::convert_32f16u(s, ss, d, ds, roi);
}
prim::Status toSamples(const float* s, int32_t ss, uint8_t* d, int32_t ds, RoiSize roi) {
  return prim::convert_32f8u(s, ss, d, ds, roi);
}

// One float plane's region, rounded and saturated, into the scratch at its
// position and from there into sample k + 1 of the frame from (x, y).
template <class S>
void planeToSample(const float* region, int32_t regionStep, S* scratchAt, int32_t scratchStep, S* frame,
                   int32_t rowBytes, int32_t x, int32_t y, int k, RoiSize roi) {
  toSamples(region, regionStep, scratchAt, scratchStep, roi);
  prim::copyChannel_C1Cn(scratchAt, scratchStep, detail::framePixel(frame, rowBytes, 4, x, y), rowBytes, 4, k + 1, roi);
}

// The replication takes the row margins first, then the column margins.
int replicate(PlaneBuf<int16_t>& p, const detail::BlockSpan& c, const detail::BlockSpan& r) {
  return replicateBorder_16s(p, r.before, r.after, c.before, c.after);
}
int replicate(PlaneBuf<uint8_t>& p, const detail::BlockSpan& c, const detail::BlockSpan& r) {
  return replicateBorder_8u(p, r.before, r.after, c.before, c.after);
}
void toFloat(const PlaneBuf<int16_t>& s, float* d, int32_t ds) {
  prim::convert_16u32f(asUnsigned(s.data), s.step, d, ds, makeRoiSize(s.width, s.height));
}
void toFloat(const PlaneBuf<uint8_t>& s, float* d, int32_t ds) {
  prim::convert_8u32f(s.data, s.step, d, ds, makeRoiSize(s.width, s.height));
}

// S: the scratch's element type; F: the frame's sample type (same size).
template <class F, class S>
int blockToPlanes(const F* frame, int32_t rowBytes, int32_t fw, int32_t fh, int32_t x, int32_t y, Plane3Buf<float>& dst,
                  PlaneBuf<S>& scratch) {
  if (!frameOk(frame, rowBytes, fw, fh, sizeof(F)) || !dst.holdsPixels()) return 0;
  // An empty dst returns 1 before the block's spans are checked.
  if (dst.empty()) return 1;
  detail::BlockSpan cols, rows;
  // The part inside the frame, starting at (cols.start, rows.start), lands in scratch at
  // (cols.before, rows.before); the before and after margins are then filled by replication.
  if (!detail::blockSpan(x, dst.width, fw, &cols) || !detail::blockSpan(y, dst.height, fh, &rows)) return 0;
  // scratch matches dst, so toFloat can convert its full extent.
  detail::sizeLike(scratch, dst.width, dst.height);
  const RoiSize inside = makeRoiSize(cols.count, rows.count);
  for (int k = 0; k < 3; ++k) {
    const F* src = detail::framePixel(frame, rowBytes, 4, cols.start, rows.start);
    prim::copyChannel_CnC1(reinterpret_cast<const S*>(src), rowBytes, 4, k + 1, scratch.row(rows.before) + cols.before,
                           scratch.step, inside);
    // Replication is redone for every plane because each pass overwrites scratch.
    replicate(scratch, cols, rows);
    toFloat(scratch, dst.plane[k], dst.step);
  }
  return 1;
}

}  // namespace

int planesToARGBRect_32f16u(Plane3Buf<float>& planes, int32_t srcX, int32_t srcY, uint16_t* frame, int32_t rowBytes,
                            int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y, int32_t w, int32_t h,
                            PlaneBuf<int16_t>& scratch) {
  const int rc = beginRect(planes, srcX, srcY, frame, rowBytes, frameWidth, frameHeight, x, y, &w, &h, scratch);
  if (rc >= 0) return rc;
  for (int k = 0; k < 3; ++k) {
    float* region = planes.row(k, srcY) + srcX;
    for (int32_t j = 0; j < h; ++j) {
      float* r = prim::rowPtr(region, planes.step, j);
      // The clamp writes back into the caller's planes, which is why this writer takes them
      // non-const while the 8-bit writer takes them const.
      for (int32_t i = 0; i < w; ++i) r[i] = r[i] > 32768.f ? 32768.f : r[i];
    }
    // The int16 scratch is handed on as unsigned 16-bit samples.
    planeToSample(region, planes.step, asUnsigned(scratch.row(srcY) + srcX), scratch.step, frame, rowBytes, x, y, k,
                  makeRoiSize(w, h));
  }
  return 1;
}

int planesToARGBRect_32f8u(const Plane3Buf<float>& planes, int32_t srcX, int32_t srcY, uint8_t* frame, int32_t rowBytes,
                           int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y, int32_t w, int32_t h,
                           PlaneBuf<uint8_t>& scratch) {
  const int rc = beginRect(planes, srcX, srcY, frame, rowBytes, frameWidth, frameHeight, x, y, &w, &h, scratch);
  if (rc >= 0) return rc;
  for (int k = 0; k < 3; ++k)
    planeToSample(planes.row(k, srcY) + srcX, planes.step, scratch.row(srcY) + srcX, scratch.step, frame, rowBytes, x,
                  y, k, makeRoiSize(w, h));
  return 1;
}

int argbToPlanesBlock_16u32f(const uint16_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight,
                             int32_t x, int32_t y, Plane3Buf<float>& dst, PlaneBuf<int16_t>& scratch) {
  return blockToPlanes(frame, rowBytes, frameWidth, frameHeight, x, y, dst, scratch);
}
int argbToPlanesBlock_8u32f(const uint8_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x,
                            int32_t y, Plane3Buf<float>& dst, PlaneBuf<uint8_t>& scratch) {
  return blockToPlanes(frame, rowBytes, frameWidth, frameHeight, x, y, dst, scratch);
}

}  // namespace vx
