/*
 * Computes both Sobel derivatives one output row at a time. For each row, the mask's source rows,
 * clamped into the region, are summed per column into two int32 rows: one smoothed vertically and
 * one differentiated vertically. The ends of those rows are padded with copies of their edge
 * values. A horizontal pass over them then gives dx and dy. The caller sizes the buffer with
 * sobelBufferSize, and sobel_8u16s splits it into those two rows.
 */
#include "platform/prim/sobel.h"

#include <algorithm>

namespace prim {
namespace {

// Half-width a of the mask and its taps, indexed 0..2a; the 3 x 3 set fills only the first three
// slots of each array.
struct Taps {
  int a;
  int difference[5];
  int smoothing[5];
};

const Taps kTaps3{1, {1, 0, -1}, {1, 2, 1}};
const Taps kTaps5{2, {1, 2, 0, -2, -1}, {1, 4, 6, 4, 1}};

inline int16_t sat16(int32_t v) { return static_cast<int16_t>(std::min(32767, std::max(-32768, v))); }

bool validMask(SobelMask m) { return m == SobelMask::k3x3 || m == SobelMask::k5x5; }

}  // namespace

Status sobelBufferSize(RoiSize roi, SobelMask mask, int64_t* bytes) {
  if (bytes == nullptr) return kNullPtrErr;
  if (roi.width <= 0 || roi.height <= 0) return kSizeErr;
  if (!validMask(mask)) return kBadArgErr;
  // Two int32 rows of width + 4, enough for the 5 x 5 border of 2 on each side, and used for both
  // masks: width 10 gives 2 * 14 * 4 = 112 bytes.
  const int64_t padded = static_cast<int64_t>(roi.width) + 2 * 2;
  *bytes = 2 * padded * static_cast<int64_t>(sizeof(int32_t));
  return kOk;
}

namespace {

// The mask's taps as compile-time constants so the loops unroll and vectorise.
template <int A>
void sobelRows(const uint8_t* src, int32_t srcStep, int16_t* dx, int32_t dxStep, int16_t* dy, int32_t dyStep,
               RoiSize roi, const Taps& t, int32_t* vs, int32_t* vd) {
  const int32_t w = roi.width;
  const int32_t h = roi.height;
  int dif[2 * A + 1], smo[2 * A + 1];
  for (int i = 0; i <= 2 * A; ++i) {
    dif[i] = t.difference[i];
    smo[i] = t.smoothing[i];
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* rows[2 * A + 1];
    for (int j = -A; j <= A; ++j) rows[j + A] = rowPtr(src, srcStep, std::min(h - 1, std::max(0, y + j)));
    // Column sums over the mask's rows: vs smooths vertically (for dx), vd
    // differentiates vertically (for dy). Index x + A holds column x; the A
    // columns on each side replicate the border columns.
    for (int32_t x = 0; x < w; ++x) {
      int32_t s = 0, d = 0;
      for (int j = 0; j <= 2 * A; ++j) {
        s += smo[j] * rows[j][x];
        // Subtracting applies the negated difference taps that dy uses vertically.
        d -= dif[j] * rows[j][x];
      }
      vs[x + A] = s;
      vd[x + A] = d;
    }
    for (int i = 0; i < A; ++i) {
      vs[i] = vs[A];
      vd[i] = vd[A];
      vs[w + A + i] = vs[w + A - 1];
      vd[w + A + i] = vd[w + A - 1];
    }
    int16_t* ox = rowPtr(dx, dxStep, y);
    int16_t* oy = rowPtr(dy, dyStep, y);
    for (int32_t x = 0; x < w; ++x) {
      int32_t gx = 0, gy = 0;
      for (int i = 0; i <= 2 * A; ++i) {
        gx += dif[i] * vs[x + i];
        gy += smo[i] * vd[x + i];
      }
      ox[x] = sat16(gx);
      oy[x] = sat16(gy);
    }
  }
}

}  // namespace

Status sobel_8u16s(const uint8_t* src, int32_t srcStep, int16_t* dx, int32_t dxStep, int16_t* dy, int32_t dyStep,
                   RoiSize roi, SobelMask mask, void* buffer) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dx, dxStep, roi)) return s;
  if (Status s = checkImage(dy, dyStep, roi)) return s;
  if (buffer == nullptr) return kNullPtrErr;
  if (!validMask(mask)) return kBadArgErr;
  int32_t* vs = static_cast<int32_t*>(buffer);
  // vd starts right after vs's width + 4 values, the same layout sobelBufferSize counts.
  int32_t* vd = vs + (static_cast<int64_t>(roi.width) + 2 * 2);
  if (mask == SobelMask::k3x3)
    sobelRows<1>(src, srcStep, dx, dxStep, dy, dyStep, roi, kTaps3, vs, vd);
  else
    sobelRows<2>(src, srcStep, dx, dxStep, dy, dyStep, roi, kTaps5, vs, vd);
  return kOk;
}

}  // namespace prim
