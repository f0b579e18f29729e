#include "platform/prim/resize.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace prim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kLobes = 3;

double sinc(double t) {
  if (t == 0.0) return 1.0;
  const double a = kPi * t;
  return std::sin(a) / a;
}

// The weights of one axis. Destination pixel i reads the source samples
// first(i) .. first(i) + taps - 1 (clamped to the source) with weights that
// weights() recomputes from the same arithmetic, so the two always agree.
class Axis {
 public:
  Axis(int32_t srcLen, int32_t dstLen, ResizeKind kind)
      : srcLen_(srcLen), kind_(kind), ratio_(static_cast<double>(srcLen) / dstLen) {
    if (kind_ == ResizeKind::Super) {
      taps64_ = static_cast<int64_t>(std::ceil(ratio_)) + 1;
    } else {
      stretch_ = ratio_ > 1.0 ? ratio_ : 1.0;
      support_ = kLobes * stretch_;
      taps64_ = static_cast<int64_t>(std::ceil(2.0 * support_)) + 1;
    }
  }

  int64_t taps() const { return taps64_; }

  int64_t first(int32_t i) const {
    if (kind_ == ResizeKind::Super) return static_cast<int64_t>(std::floor(i * ratio_));
    return static_cast<int64_t>(std::floor(centre(i) - support_)) + 1;
  }

  // taps() weights of destination pixel i, normalised to sum 1; each is
  // handed to put(t, w).
  template <class Put>
  void weights(int32_t i, Put put) const {
    const int64_t f = first(i);
    const int32_t n = static_cast<int32_t>(taps64_);
    double sum = 0.0;
    for (int32_t t = 0; t < n; ++t) sum += raw(i, f + t);
    if (!(sum > 0.0)) sum = 1.0;
    for (int32_t t = 0; t < n; ++t) put(t, static_cast<float>(raw(i, f + t) / sum));
  }

  int32_t clampIndex(int64_t j) const {
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(j, 0), srcLen_ - 1));
  }

 private:
  double centre(int32_t i) const { return (i + 0.5) * ratio_ - 0.5; }

  double raw(int32_t i, int64_t j) const {
    if (kind_ == ResizeKind::Super) {
      const double a = i * ratio_, b = (i + 1) * ratio_;
      const double lo = std::max(a, static_cast<double>(j)), hi = std::min(b, static_cast<double>(j) + 1.0);
      return hi > lo ? hi - lo : 0.0;
    }
    const double t = (static_cast<double>(j) - centre(i)) / stretch_;
    if (!(std::fabs(t) < kLobes)) return 0.0;
    return sinc(t) * sinc(t / kLobes);
  }

  int32_t srcLen_;
  ResizeKind kind_;
  double ratio_;
  double stretch_ = 1.0;
  double support_ = 0.0;
  int64_t taps64_ = 0;
};

// The work image: `width` floats a row, `rows` rows.
//   rows 0 .. srcH - 1   the horizontally resized source rows (dstW used)
//   row  acc             vertical sums (dstW)
//   row  padded          the source row being read, as floats, widened by
//                        `pad` copies of its edge samples on both sides
//   row  firstX          per destination column, the padded row's index of
//                        its first tap (int32 values, only ever read as such)
//   rows hTable + t      horizontal weight of tap t, per destination column
//   rows vTable + ...    vertical weights: tap t of destination row j at row
//                        vTable + t * vBlocks + j / width, column j % width
struct Layout {
  int64_t width, pad, acc, padded, firstX, hTable, vTable, vBlocks, rows;
};

Layout layoutOf(RoiSize src, RoiSize dst, const Axis& ax, const Axis& ay) {
  Layout l;
  // A tap lies less than `taps` samples outside the source (see Axis).
  l.pad = ax.taps();
  l.width = std::max<int64_t>(dst.width, src.width + 2 * l.pad);
  l.acc = src.height;
  l.padded = l.acc + 1;
  l.firstX = l.padded + 1;
  l.hTable = l.firstX + 1;
  l.vTable = l.hTable + ax.taps();
  l.vBlocks = (static_cast<int64_t>(dst.height) + l.width - 1) / l.width;
  l.rows = l.vTable + ay.taps() * l.vBlocks;
  return l;
}

bool fits32(const Layout& l) {
  return l.rows <= std::numeric_limits<int32_t>::max() && l.width <= std::numeric_limits<int32_t>::max() / 4;
}

bool sizesOk(RoiSize src, RoiSize dst) { return src.width > 0 && src.height > 0 && dst.width > 0 && dst.height > 0; }

template <class T>
T roundSat(double v) {
  constexpr double lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  if (!(v > lo)) return static_cast<T>(lo);  // NaN included
  if (v >= hi) return static_cast<T>(hi);
  return static_cast<T>(std::nearbyint(v));
}

template <class T>
Status resize(const T* src, int32_t srcStep, RoiSize srcSize, T* dst, int32_t dstStep, RoiSize dstSize, ResizeKind kind,
              float* work, int32_t workStep) {
  if (src == nullptr || dst == nullptr || work == nullptr) return kNullPtrErr;
  if (!sizesOk(srcSize, dstSize)) return kSizeErr;
  const Axis ax(srcSize.width, dstSize.width, kind), ay(srcSize.height, dstSize.height, kind);
  const Layout l = layoutOf(srcSize, dstSize, ax, ay);
  if (!fits32(l)) return kSizeErr;
  constexpr int64_t kBytes = sizeof(T);
  if (srcStep < static_cast<int64_t>(srcSize.width) * kBytes ||
      dstStep < static_cast<int64_t>(dstSize.width) * kBytes || workStep < l.width * 4)
    return kStepErr;
  const int32_t dw = dstSize.width, sw = srcSize.width, pad = static_cast<int32_t>(l.pad);
  const int32_t tx = static_cast<int32_t>(ax.taps()), ty = static_cast<int32_t>(ay.taps());
  const int32_t tableWidth = static_cast<int32_t>(l.width);
  auto workRow = [&](int64_t r) { return rowPtr(work, workStep, static_cast<int32_t>(r)); };

  int32_t* firstX = reinterpret_cast<int32_t*>(workRow(l.firstX));
  for (int32_t i = 0; i < dw; ++i) {
    firstX[i] = static_cast<int32_t>(ax.first(i) + pad);
    ax.weights(i, [&](int32_t t, float w) { workRow(l.hTable + t)[i] = w; });
  }
  for (int32_t j = 0; j < dstSize.height; ++j)
    ay.weights(j, [&](int32_t t, float w) { workRow(l.vTable + t * l.vBlocks + j / tableWidth)[j % tableWidth] = w; });

  float* padded = workRow(l.padded);
  for (int32_t y = 0; y < srcSize.height; ++y) {
    const T* s = rowPtr(src, srcStep, y);
    for (int32_t x = 0; x < pad; ++x) padded[x] = s[0];
    for (int32_t x = 0; x < sw; ++x) padded[pad + x] = s[x];
    for (int32_t x = 0; x < pad; ++x) padded[pad + sw + x] = s[sw - 1];
    float* out = workRow(y);
    std::fill(out, out + dw, 0.f);
    for (int32_t t = 0; t < tx; ++t) {
      const float* w = workRow(l.hTable + t);
      const float* p = padded + t;
      for (int32_t i = 0; i < dw; ++i) out[i] += w[i] * p[firstX[i]];
    }
  }

  float* acc = workRow(l.acc);
  for (int32_t j = 0; j < dstSize.height; ++j) {
    const int64_t f = ay.first(j);
    std::fill(acc, acc + dw, 0.f);
    for (int32_t t = 0; t < ty; ++t) {
      const float w = workRow(l.vTable + t * l.vBlocks + j / tableWidth)[j % tableWidth];
      if (w == 0.f) continue;
      const float* s = workRow(ay.clampIndex(f + t));
      for (int32_t i = 0; i < dw; ++i) acc[i] += w * s[i];
    }
    T* d = rowPtr(dst, dstStep, j);
    for (int32_t i = 0; i < dw; ++i) d[i] = roundSat<T>(acc[i]);
  }
  return kOk;
}

}  // namespace

Status resizeWorkSize(RoiSize src, RoiSize dst, ResizeKind kind, RoiSize* work) {
  if (work == nullptr) return kNullPtrErr;
  *work = RoiSize{0, 0};
  if (!sizesOk(src, dst)) return kSizeErr;
  const Layout l = layoutOf(src, dst, Axis(src.width, dst.width, kind), Axis(src.height, dst.height, kind));
  if (!fits32(l)) return kSizeErr;
  *work = RoiSize{static_cast<int32_t>(l.width), static_cast<int32_t>(l.rows)};
  return kOk;
}

Status resize_8u(const uint8_t* src, int32_t srcStep, RoiSize srcSize, uint8_t* dst, int32_t dstStep, RoiSize dstSize,
                 ResizeKind kind, float* work, int32_t workStep) {
  return resize(src, srcStep, srcSize, dst, dstStep, dstSize, kind, work, workStep);
}
Status resize_16u(const uint16_t* src, int32_t srcStep, RoiSize srcSize, uint16_t* dst, int32_t dstStep,
                  RoiSize dstSize, ResizeKind kind, float* work, int32_t workStep) {
  return resize(src, srcStep, srcSize, dst, dstStep, dstSize, kind, work, workStep);
}

}  // namespace prim
