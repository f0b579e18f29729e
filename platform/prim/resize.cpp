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

struct Layout {
  int64_t acc;      // one row of vertical sums
  int64_t hTable;   // first row of the horizontal weights: tap t in row hTable + t
  int64_t vTable;   // first row of the vertical weights
  int64_t vBlocks;  // rows per vertical tap: entry j at row vTable + t * vBlocks + j / dstW
  int64_t rows;
};

Layout layoutOf(RoiSize src, RoiSize dst, const Axis& ax, const Axis& ay) {
  Layout l;
  l.acc = src.height;
  l.hTable = l.acc + 1;
  l.vTable = l.hTable + ax.taps();
  l.vBlocks = (static_cast<int64_t>(dst.height) + dst.width - 1) / dst.width;
  l.rows = l.vTable + ay.taps() * l.vBlocks;
  return l;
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
  constexpr int64_t kBytes = sizeof(T);
  if (srcStep < static_cast<int64_t>(srcSize.width) * kBytes ||
      dstStep < static_cast<int64_t>(dstSize.width) * kBytes ||
      workStep < static_cast<int64_t>(dstSize.width) * static_cast<int64_t>(sizeof(float)))
    return kStepErr;
  const Axis ax(srcSize.width, dstSize.width, kind), ay(srcSize.height, dstSize.height, kind);
  const Layout l = layoutOf(srcSize, dstSize, ax, ay);
  if (l.rows > std::numeric_limits<int32_t>::max()) return kSizeErr;
  const int32_t dw = dstSize.width;
  auto workRow = [&](int64_t r) { return rowPtr(work, workStep, static_cast<int32_t>(r)); };

  for (int32_t i = 0; i < dw; ++i) ax.weights(i, [&](int32_t t, float w) { workRow(l.hTable + t)[i] = w; });
  for (int32_t j = 0; j < dstSize.height; ++j)
    ay.weights(j, [&](int32_t t, float w) { workRow(l.vTable + t * l.vBlocks + j / dw)[j % dw] = w; });

  const int32_t tx = static_cast<int32_t>(ax.taps()), ty = static_cast<int32_t>(ay.taps());
  for (int32_t y = 0; y < srcSize.height; ++y) {
    const T* s = rowPtr(src, srcStep, y);
    float* out = workRow(y);
    for (int32_t i = 0; i < dw; ++i) {
      const int64_t f = ax.first(i);
      double acc = 0.0;
      for (int32_t t = 0; t < tx; ++t) acc += static_cast<double>(workRow(l.hTable + t)[i]) * s[ax.clampIndex(f + t)];
      out[i] = static_cast<float>(acc);
    }
  }
  float* acc = workRow(l.acc);
  for (int32_t j = 0; j < dstSize.height; ++j) {
    const int64_t f = ay.first(j);
    std::fill(acc, acc + dw, 0.f);
    for (int32_t t = 0; t < ty; ++t) {
      const float w = workRow(l.vTable + t * l.vBlocks + j / dw)[j % dw];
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

Status resizeWorkRows(RoiSize src, RoiSize dst, ResizeKind kind, int32_t* rows) {
  if (rows == nullptr) return kNullPtrErr;
  *rows = 0;
  if (!sizesOk(src, dst)) return kSizeErr;
  const Layout l = layoutOf(src, dst, Axis(src.width, dst.width, kind), Axis(src.height, dst.height, kind));
  if (l.rows > std::numeric_limits<int32_t>::max()) return kSizeErr;
  *rows = static_cast<int32_t>(l.rows);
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
