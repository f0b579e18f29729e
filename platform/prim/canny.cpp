#include "platform/prim/canny.h"

#include <cmath>
#include <cstdlib>

namespace prim {
namespace {

// Pixel states in dst while the detector runs.
constexpr uint8_t kNone = 0;
constexpr uint8_t kWeak = 1;
constexpr uint8_t kEdge = 255;

inline int32_t absInt(int16_t v) { return v < 0 ? -static_cast<int32_t>(v) : v; }

// tan(22.5 deg) and tan(67.5 deg) as exact ratios over 1e8.
constexpr int64_t kTanScale = 100000000;
constexpr int64_t kTan22 = 41421356;
constexpr int64_t kTan67 = 241421356;

void magnitudeRow(const int16_t* dx, int32_t dxStep, const int16_t* dy, int32_t dyStep, int32_t y, int32_t w,
                  int32_t h, int32_t* out) {
  // out has w + 2 entries; out[0] and out[w + 1] are the zero margins.
  out[0] = out[w + 1] = 0;
  if (y < 0 || y >= h) {
    for (int32_t x = 0; x < w; ++x) out[x + 1] = 0;
    return;
  }
  const int16_t* a = rowPtr(dx, dxStep, y);
  const int16_t* b = rowPtr(dy, dyStep, y);
  for (int32_t x = 0; x < w; ++x) out[x + 1] = absInt(a[x]) + absInt(b[x]);
}

// floor(t), kept within -1 .. INT32_MAX (magnitudes are 0 .. 65534).
int64_t thresholdFloor(float t) {
  const double f = std::floor(static_cast<double>(t));
  return f < -1.0 ? -1 : (f > INT32_MAX ? INT32_MAX : static_cast<int64_t>(f));
}

}  // namespace

Status cannyBufferSize(RoiSize roi, int64_t* bytes) {
  if (bytes == nullptr) return kNullPtrErr;
  if (roi.width <= 0 || roi.height <= 0) return kSizeErr;
  const int64_t w = roi.width, h = roi.height;
  // Three magnitude rows with margins, then a stack of pixel indices.
  *bytes = (3 * (w + 2) + w * h) * static_cast<int64_t>(sizeof(int32_t));
  return kOk;
}

Status canny_16s8u(const int16_t* dx, int32_t dxStep, const int16_t* dy, int32_t dyStep, uint8_t* dst,
                   int32_t dstStep, RoiSize roi, float low, float high, void* buffer) {
  if (Status s = checkImage(dx, dxStep, roi)) return s;
  if (Status s = checkImage(dy, dyStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (buffer == nullptr) return kNullPtrErr;
  if (low != low || high != high) return kBadArgErr;
  const int32_t w = roi.width, h = roi.height;
  const int64_t n = static_cast<int64_t>(w) * h;
  if (n > INT32_MAX) return kSizeErr;  // pixel indices are 32-bit
  int32_t* ring = static_cast<int32_t*>(buffer);
  int32_t* rows[3] = {ring, ring + (w + 2), ring + 2 * (w + 2)};
  int32_t* stack = ring + 3 * (static_cast<int64_t>(w) + 2);
  int64_t top = 0;
  // M is an integer, so M > t exactly when M > floor(t).
  const int64_t lo = thresholdFloor(low), hi = thresholdFloor(high);

  magnitudeRow(dx, dxStep, dy, dyStep, -1, w, h, rows[0]);
  magnitudeRow(dx, dxStep, dy, dyStep, 0, w, h, rows[1]);
  for (int32_t y = 0; y < h; ++y) {
    magnitudeRow(dx, dxStep, dy, dyStep, y + 1, w, h, rows[2]);
    const int32_t* up = rows[0] + 1;
    const int32_t* mid = rows[1] + 1;
    const int32_t* down = rows[2] + 1;
    const int16_t* gx = rowPtr(dx, dxStep, y);
    const int16_t* gy = rowPtr(dy, dyStep, y);
    uint8_t* d = rowPtr(dst, dstStep, y);
    // Branch-free: the direction and the outcome are data-dependent and
    // mispredict badly on photographs.
    for (int32_t x = 0; x < w; ++x) {
      const int32_t m = mid[x];
      const int64_t ax = absInt(gx[x]), ay = absInt(gy[x]);
      // The neighbour earlier in raster order lies in the row above (this row
      // when horizontal) at column offset o; the other one mirrors it:
      // horizontal (-1, 0 | +1, 0), vertical (0, -1 | 0, +1), same signs
      // (+1, -1 | -1, +1), opposite signs (-1, -1 | +1, +1).
      const bool horizontal = ay * kTanScale < kTan22 * ax;
      const bool vertical = ay * kTanScale > kTan67 * ax;
      const bool sameSign = (gx[x] < 0) == (gy[x] < 0);
      const int32_t o = horizontal ? -1 : (vertical ? 0 : (sameSign ? 1 : -1));
      const int32_t* firstRow = horizontal ? mid : up;
      const int32_t* secondRow = horizontal ? mid : down;
      const bool survives = (m > lo) & (m > firstRow[x + o]) & (m >= secondRow[x - o]);
      const bool strong = survives & (m > hi);
      d[x] = static_cast<uint8_t>(strong ? kEdge : (survives ? kWeak : kNone));
      stack[top] = static_cast<int32_t>(static_cast<int64_t>(y) * w + x);
      top += strong;
    }
    int32_t* t = rows[0];
    rows[0] = rows[1];
    rows[1] = rows[2];
    rows[2] = t;
  }

  // Every pixel enters the stack once, when it becomes an edge.
  while (top > 0) {
    const int32_t p = stack[--top];
    const int32_t x = p % w, y = p / w;
    for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
      if (ny < 0 || ny >= h) continue;
      uint8_t* r = rowPtr(dst, dstStep, ny);
      for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
        if (nx < 0 || nx >= w || r[nx] != kWeak) continue;
        r[nx] = kEdge;
        stack[top++] = static_cast<int32_t>(static_cast<int64_t>(ny) * w + nx);
      }
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* r = rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < w; ++x) r[x] = r[x] == kEdge ? kEdge : kNone;
  }
  return kOk;
}

}  // namespace prim
