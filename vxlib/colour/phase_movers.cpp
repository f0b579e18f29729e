/*
 * Splits an image into four half-size phase planes and merges them back. Phase p takes column
 * offset p & 1 and row offset p >> 1, so the order is (0,0), (1,0), (0,1), (1,1). Every entry
 * first checks that all phases hold their pixels and are at least the (0,0) phase's size, which
 * lets that phase's width and height bound every loop. Block merges clip each phase separately
 * through clipBlock. The ARGB and RGB writers optionally convert each three-plane phase to RGB,
 * through the caller's scratch for 8 bits or a per-phase image for 16 bits, and scatter its pixels
 * to every second column and row.
 */
#include "colour/phase_movers.h"

#include <algorithm>

#include "colour/colour_convert.h"
#include "colour/ycbcr_8u.h"
#include "planes/frame_buffer.h"
#include "planes/plane_copy.h"

namespace vx {
namespace {

// All four phase records hold their pixels and are at least as large as
// the (0,0) one.
template <class R>
bool phasesUsable(const R* const ph[4]) {
  for (int p = 0; p < 4; ++p)
    if (!ph[p]->holdsPixels() || ph[p]->width < ph[0]->width || ph[p]->height < ph[0]->height) return false;
  return true;
}

// Phase pixels of a block at phase origin b that land inside a 2X extent of
// `extent` for the phase offset `phase`: 2 (b + i) + phase <= extent - 1.
int64_t phaseRoom(int32_t extent, int phase, int32_t b) {
  // Example: extent 7 with b 0 gives room 4 for phase 0 (columns 0, 2, 4, 6) and room 3 for phase
  // 1 (columns 1, 3, 5); a negative result means no room.
  return (static_cast<int64_t>(extent) - phase + 1) / 2 - b;
}

// The block of a phase, clipped to the destination and to the phase planes.
struct PhaseBlock {
  int32_t cols, rows;
};
PhaseBlock clipBlock(int px, int py, int32_t dstW, int32_t dstH, int32_t bx, int32_t by, int32_t bw, int32_t bh,
                     int32_t srcX, int32_t srcY, int32_t phaseW, int32_t phaseH) {
  // Takes the smallest of the requested width, the destination's room and the phase columns left
  // after srcX; a negative minimum, as when srcX lies past the phase, is clamped to 0.
  const int64_t n = std::min({static_cast<int64_t>(bw), phaseRoom(dstW, px, bx), static_cast<int64_t>(phaseW) - srcX});
  const int64_t m = std::min({static_cast<int64_t>(bh), phaseRoom(dstH, py, by), static_cast<int64_t>(phaseH) - srcY});
  return {static_cast<int32_t>(std::max<int64_t>(n, 0)), static_cast<int32_t>(std::max<int64_t>(m, 0))};
}

bool blockOriginInside(int32_t bx, int32_t by, int32_t w, int32_t h, int32_t srcX, int32_t srcY) {
  // Requiring 2 x bx below the width keeps the block's first even pixel inside; the doubling is
  // done in 64 bits.
  return bx >= 0 && by >= 0 && 2 * static_cast<int64_t>(bx) < w && 2 * static_cast<int64_t>(by) < h && srcX >= 0 &&
         srcY >= 0;
}

template <class T>
int mergeBlock(const PlaneBuf<T>* const ph[4], int32_t srcX, int32_t srcY, PlaneBuf<T>& dst, int32_t bx, int32_t by,
               int32_t bw, int32_t bh) {
  if (!phasesUsable(ph) || !dst.holdsPixels() || !blockOriginInside(bx, by, dst.width, dst.height, srcX, srcY)) return 0;
  for (int p = 0; p < 4; ++p) {
    const int px = p & 1, py = p >> 1;
    // The block is clipped against the (0,0) phase's size, which phasesUsable has made the
    // smallest.
    const PhaseBlock b = clipBlock(px, py, dst.width, dst.height, bx, by, bw, bh, srcX, srcY, ph[0]->width, ph[0]->height);
    for (int32_t j = 0; j < b.rows; ++j) {
      const T* s = ph[p]->row(srcY + j) + srcX;
      // Each phase pixel lands two destination pixels after the one before it; the phase offsets
      // choose column and row parity.
      T* d = dst.row(2 * (by + j) + py) + 2 * static_cast<std::ptrdiff_t>(bx) + px;
      for (int32_t i = 0; i < b.cols; ++i) d[2 * i] = s[i];
    }
  }
  return 1;
}

template <class T>
int merge(const PlaneBuf<T>* const ph[4], PlaneBuf<T>& dst) {
  const int32_t w = ph[0]->width, h = ph[0]->height;
  if (!phasesUsable(ph) || !dst.holdsPixels()) return 0;
  // The destination may exceed 2w x 2h; pixels past that are left as they were.
  if (dst.width < 2 * static_cast<int64_t>(w) || dst.height < 2 * static_cast<int64_t>(h)) return 0;
  for (int p = 0; p < 4; ++p)
    for (int32_t y = 0; y < h; ++y) {
      const T* s = ph[p]->row(y);
      T* d = dst.row(2 * y + (p >> 1)) + (p & 1);
      for (int32_t x = 0; x < w; ++x) d[2 * x] = s[x];
    }
  return 1;
}

detail::ConstPlanes8 planesAt(const Plane3Buf<uint8_t>& s, int32_t x, int32_t y) {
  return {{s.row(0, y) + x, s.row(1, y) + x, s.row(2, y) + x}, {s.step, s.step, s.step}};
}
detail::Planes8 planesAt(Plane3Buf<uint8_t>& s, int32_t x, int32_t y) {
  return {{s.row(0, y) + x, s.row(1, y) + x, s.row(2, y) + x}, {s.step, s.step, s.step}};
}

// Puts the region (x, y, w, h) of an 8-bit phase into the scratch at the
// same position: converted from YCbCr to RGB, or the whole phase copied.
void phaseIntoScratch(const Plane3Buf<uint8_t>& phase, int32_t x, int32_t y, int32_t w, int32_t h, bool convert,
                      Plane3Buf<uint8_t>& scratch) {
  if (!convert) {
    // Unconverted, the whole phase is copied and the region is ignored.
    copyPlanes3_8u(phase, scratch);
    return;
  }
  if (!scratch.holdsPixels() || scratch.width < static_cast<int64_t>(x) + w || scratch.height < static_cast<int64_t>(y) + h)
    scratch.resize(phase.width, phase.height);
  if (w > 0 && h > 0) detail::ycbcrToRGB_8u(planesAt(phase, x, y), planesAt(scratch, x, y), makeRoiSize(w, h));
}

}  // namespace

int splitPhases_8u(const PlaneBuf<uint8_t>& src, PlaneBuf<uint8_t>& p00, PlaneBuf<uint8_t>& p10, PlaneBuf<uint8_t>& p01,
                   PlaneBuf<uint8_t>& p11) {
  PlaneBuf<uint8_t>* const ph[4] = {&p00, &p10, &p01, &p11};
  const int32_t w = p00.width, h = p00.height;
  if (!phasesUsable(ph) || !src.holdsPixels()) return 0;
  // Splitting needs exactly twice the phase size, so every source pixel goes to exactly one phase.
  if (src.width != 2 * static_cast<int64_t>(w) || src.height != 2 * static_cast<int64_t>(h)) return 0;
  for (int p = 0; p < 4; ++p)
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* s = src.row(2 * y + (p >> 1)) + (p & 1);
      uint8_t* d = ph[p]->row(y);
      for (int32_t x = 0; x < w; ++x) d[x] = s[2 * x];
    }
  return 1;
}

int mergePhases_8u(const PlaneBuf<uint8_t>& p00, const PlaneBuf<uint8_t>& p10, const PlaneBuf<uint8_t>& p01,
                   const PlaneBuf<uint8_t>& p11, PlaneBuf<uint8_t>& dst) {
  const PlaneBuf<uint8_t>* const ph[4] = {&p00, &p10, &p01, &p11};
  return merge(ph, dst);
}
int mergePhases_16s(const PlaneBuf<int16_t>& p00, const PlaneBuf<int16_t>& p10, const PlaneBuf<int16_t>& p01,
                    const PlaneBuf<int16_t>& p11, PlaneBuf<int16_t>& dst) {
  const PlaneBuf<int16_t>* const ph[4] = {&p00, &p10, &p01, &p11};
  return merge(ph, dst);
}

int mergePhasesBlock_8u(const PlaneBuf<uint8_t>& p00, const PlaneBuf<uint8_t>& p10, const PlaneBuf<uint8_t>& p01,
                        const PlaneBuf<uint8_t>& p11, int32_t srcX, int32_t srcY, PlaneBuf<uint8_t>& dst, int32_t bx,
                        int32_t by, int32_t bw, int32_t bh) {
  const PlaneBuf<uint8_t>* const ph[4] = {&p00, &p10, &p01, &p11};
  return mergeBlock(ph, srcX, srcY, dst, bx, by, bw, bh);
}
int mergePhasesBlock_16s(const PlaneBuf<int16_t>& p00, const PlaneBuf<int16_t>& p10, const PlaneBuf<int16_t>& p01,
                         const PlaneBuf<int16_t>& p11, int32_t srcX, int32_t srcY, PlaneBuf<int16_t>& dst, int32_t bx,
                         int32_t by, int32_t bw, int32_t bh) {
  const PlaneBuf<int16_t>* const ph[4] = {&p00, &p10, &p01, &p11};
  return mergeBlock(ph, srcX, srcY, dst, bx, by, bw, bh);
}

int phases3ToARGB2X_8u(const Plane3Buf<uint8_t>& p00, const Plane3Buf<uint8_t>& p10, const Plane3Buf<uint8_t>& p01,
                       const Plane3Buf<uint8_t>& p11, int32_t srcX, int32_t srcY, uint8_t* frame, int32_t rowBytes,
                       int32_t frameWidth, int32_t frameHeight, int32_t bx, int32_t by, int32_t bw, int32_t bh,
                       int32_t convert, Plane3Buf<uint8_t>& scratch) {
  const Plane3Buf<uint8_t>* const ph[4] = {&p00, &p10, &p01, &p11};
  if (!phasesUsable(ph) || !detail::frameUsable(frame, rowBytes, frameWidth, frameHeight, 4, 1)) return 0;
  if (!blockOriginInside(bx, by, frameWidth, frameHeight, srcX, srcY)) return 0;
  // The even phases reach farthest: their block bounds the conversion.
  const PhaseBlock region = clipBlock(0, 0, frameWidth, frameHeight, bx, by, bw, bh, srcX, srcY, p00.width, p00.height);
  for (int p = 0; p < 4; ++p) {
    const int px = p & 1, py = p >> 1;
    // Scratch is refilled for each phase before that phase's pixels are read, so one scratch
    // serves all four.
    phaseIntoScratch(*ph[p], srcX, srcY, region.cols, region.rows, convert != 0, scratch);
    // An odd phase may get one column or row fewer than the converted region, never more.
    const PhaseBlock b = clipBlock(px, py, frameWidth, frameHeight, bx, by, bw, bh, srcX, srcY, p00.width, p00.height);
    for (int32_t j = 0; j < b.rows; ++j)
      for (int32_t i = 0; i < b.cols; ++i) {
        uint8_t* d = detail::framePixel(frame, rowBytes, 4, 2 * (bx + i) + px, 2 * (by + j) + py, 1);
        for (int k = 0; k < 3; ++k) d[k] = scratch.at(k, srcX + i, srcY + j);
      }
  }
  return 1;
}

namespace {

// Writes the interleaved w x h image of phase (px, py) into the 2X buffer.
template <class T, class Sample>
void writePhaseRows(T* rgb, int32_t pitch, int32_t rows, int px, int py, int32_t w, int32_t h, Sample sample) {
  // Rows stop where 2 j + py reaches rows. Columns are not clipped here, which is why pitch was
  // checked against 6 w samples.
  for (int32_t j = 0; j < h && 2 * static_cast<int64_t>(j) + py < rows; ++j) {
    // Each phase pixel takes every second RGB triple, 6 samples apart, starting 3 samples in for
    // the odd-column phases.
    T* d = rgb + (2 * static_cast<std::ptrdiff_t>(j) + py) * pitch + 3 * static_cast<std::ptrdiff_t>(px);
    for (int32_t i = 0; i < w; ++i)
      for (int k = 0; k < 3; ++k) d[6 * static_cast<std::ptrdiff_t>(i) + k] = sample(i, j, k);
  }
}

bool rgbBufferUsable(const void* rgb, int32_t pitch, int64_t samplesPerRow, int32_t rows) {
  // With no rows or a zero-width phase, no buffer is needed, so a null pointer passes in that
  // case.
  if (rows <= 0 || samplesPerRow == 0) return true;
  return rgb != nullptr && pitch >= samplesPerRow;
}

}  // namespace

int phases3ToRGB2X_16s(const Plane3Buf<int16_t>& p00, const Plane3Buf<int16_t>& p10, const Plane3Buf<int16_t>& p01,
                       const Plane3Buf<int16_t>& p11, int16_t* rgb, int32_t pitch, int32_t /*width*/, int32_t rows,
                       int32_t convert) {
  const Plane3Buf<int16_t>* const ph[4] = {&p00, &p10, &p01, &p11};
  const int32_t w = p00.width, h = p00.height;
  if (!phasesUsable(ph) || !rgbBufferUsable(rgb, pitch, 6 * static_cast<int64_t>(w), rows)) return 0;
  if (rows <= 0 || p00.empty()) return 1;
  for (int p = 0; p < 4; ++p) {
    PlaneBuf<int16_t> image;
    if (convert)
      yuvPlanes3ToRGBImage_16s(*ph[p], image, makeRoiRect(0, 0, makeRoiSize(w, h)));
    else
      interleavePlanes3_16s(*ph[p], image);
    // image is interleaved, so sample k of pixel (i, j) is column 3 i + k of row j.
    writePhaseRows(rgb, pitch, rows, p & 1, p >> 1, w, h, [&](int32_t i, int32_t j, int k) { return image.at(3 * i + k, j); });
  }
  return 1;
}

int phases3ToRGB2X_8u(const Plane3Buf<uint8_t>& p00, const Plane3Buf<uint8_t>& p10, const Plane3Buf<uint8_t>& p01,
                      const Plane3Buf<uint8_t>& p11, uint8_t* rgb, int32_t pitch, int32_t /*width*/, int32_t rows,
                      int32_t convert, Plane3Buf<uint8_t>& scratch) {
  const Plane3Buf<uint8_t>* const ph[4] = {&p00, &p10, &p01, &p11};
  const int32_t w = p00.width, h = p00.height;
  if (!phasesUsable(ph) || !rgbBufferUsable(rgb, pitch, 6 * static_cast<int64_t>(w), rows)) return 0;
  if (rows <= 0 || p00.empty()) return 1;
  for (int p = 0; p < 4; ++p) {
    // The whole phase is converted at the origin, so scratch.at(k, i, j) matches phase pixel (i,
    // j).
    phaseIntoScratch(*ph[p], 0, 0, w, h, convert != 0, scratch);
    writePhaseRows(rgb, pitch, rows, p & 1, p >> 1, w, h, [&](int32_t i, int32_t j, int k) { return scratch.at(k, i, j); });
  }
  return 1;
}

}  // namespace vx
