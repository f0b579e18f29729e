// Detail-frame fusion (declared in temporal_fusion.h).
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "candidates/insert_sorted3.h"
#include "cores/sr_nbest.h"
#include "cores/temporal_fusion.h"
#include "filters/gauss_blur.h"
#include "filters/local_activity.h"
#include "motion/detail_frames.h"
#include "motion/motion_search.h"
#include "planes/block_arith.h"
#include "planes/plane_copy.h"
#include "platform/prim/convert.h"

namespace vx {
namespace detail {

// Weight for a 16-bit slot error e, interpolated linearly between the v values around e. The
// breakpoints L are strength times m, truncated and capped at 32767, and the last is fixed at
// 32767. With strength 1000 and e = 750, L[3] = 500 and L[4] = 1000, so the result is 25519 +
// (12054 - 25519) x 0.5 = 18786.5. Any e at or above 32767 gives 0.
float detailCurve(float strength, int32_t e) {
  static const double m[12] = {0, 0.15, 0.25, 0.5, 1, 1.25, 1.5, 1.75, 2, 2.25, 3, 5};
  static const float v[13] = {32767, 32038, 30782, 25519, 12054, 6868, 3454, 1533, 600, 207, 4, 0, 0};
  int32_t L[13];
  for (int i = 0; i < 12; ++i) {
    const double l = std::min(static_cast<double>(strength) * m[i], 32767.0);
    L[i] = l > 0 ? static_cast<int32_t>(l) : 0;
  }
  L[12] = 32767;
  if (e >= L[12]) return 0.f;
  // Finds the highest breakpoint not above e. For i below 11 the next breakpoint was already seen
  // above e, and for i = 11 L[12] is above e, so the divisor below is never zero.
  int i = 11;
  while (i > 0 && L[i] > e) --i;
  if (L[i] > e) return v[0];
  return v[i] + (v[i + 1] - v[i]) * static_cast<float>(e - L[i]) / static_cast<float>(L[i + 1] - L[i]);
}

}  // namespace detail

namespace {

// kBand is the band of pixels left around the fused region on every side, kMaxFrames bounds 2n +
// 1, and kRange is the motion search range each way.
constexpr int32_t kBand = 8;
constexpr int32_t kMaxFrames = 9;
constexpr int32_t kRange = 4;

template <class T>
struct DetailKernels;
template <>
struct DetailKernels<uint8_t> {
  // kStart is the lowest strength that fuses, and kUnit scales the centre weight. kEmpty, the
  // type's largest value, fills the slot errors at the start.
  static constexpr float kStart = 0.50001f;
  static constexpr float kUnit = 255.f;
  static constexpr uint8_t kEmpty = 255;
  static int copy(const Plane3Buf<uint8_t>& s, Plane3Buf<uint8_t>& d) { return copyPlanes3_8u(s, d); }
  static int search(const Plane3Buf<uint8_t>* f, int32_t n, const RoiSize* r, int32_t* dx, int32_t* dy) {
    return searchBlockMotion3_8u(f, n, kBand, kBand, r, kRange, kRange, dx, dy);
  }
  static int highPass(Plane3Buf<uint8_t>* f, Plane3Buf<uint8_t>& work) { return highPassPlanes3_8u(f, 0, work, 5.f); }
  // The 8-bit activity needs two scratch planes of the region's size; the 16-bit one takes none
  // and ignores the sizes.
  static void activity(const Plane3Buf<uint8_t>& f, PlaneBuf<uint8_t>& A, int32_t W, int32_t H) {
    PlaneBuf<uint8_t> s1(W, H), s2(W, H);
    localActivity_8u(f, kBand, kBand, A, s1, s2);
  }
  static int blur(PlaneBuf<uint8_t>& p, PlaneBuf<uint8_t>& s) { return gaussBlur9_8u(p, 3.f, 3.f, s); }
  static int insert(const PlaneBuf<uint8_t>& e, PlaneBuf<uint8_t>* E, const Plane3Buf<uint8_t>& p,
                    Plane3Buf<uint8_t>* P, int32_t n, PlaneBuf<uint8_t>& mask) {
    return insertSorted3_8u(e, E, p, P, n, mask);
  }
};
template <>
struct DetailKernels<int16_t> {
  static constexpr float kStart = 64.00128f;
  static constexpr float kUnit = 32767.f;
  static constexpr int16_t kEmpty = 32767;
  static int copy(const Plane3Buf<int16_t>& s, Plane3Buf<int16_t>& d) { return copyPlanes3_16s(s, d); }
  static int search(const Plane3Buf<int16_t>* f, int32_t n, const RoiSize* r, int32_t* dx, int32_t* dy) {
    return searchBlockMotion3_16s(f, n, kBand, kBand, r, kRange, kRange, dx, dy);
  }
  static int highPass(Plane3Buf<int16_t>* f, Plane3Buf<int16_t>& work) { return highPassPlanes3_16s(f, 0, work, 5.f); }
  static void activity(const Plane3Buf<int16_t>& f, PlaneBuf<int16_t>& A, int32_t, int32_t) {
    localActivity_16s(f, kBand, kBand, A);
  }
  static int blur(PlaneBuf<int16_t>& p, PlaneBuf<int16_t>& s) { return gaussBlur9_16s(p, 3.f, 3.f, s); }
  static int insert(const PlaneBuf<int16_t>& e, PlaneBuf<int16_t>* E, const Plane3Buf<int16_t>& p,
                    Plane3Buf<int16_t>* P, int32_t n, PlaneBuf<uint8_t>& mask) {
    return insertSorted3_16s(e, E, p, P, n, mask);
  }
};

template <class T>
void copyWindow3(const Plane3Buf<T>& s, int32_t x, int32_t y, Plane3Buf<T>& d, int32_t dx, int32_t dy, int32_t w,
                 int32_t h) {
  for (int k = 0; k < 3; ++k) detail::copyBlock(detail::win(s, k, x, y), detail::win(d, k, dx, dy), w, h);
}

// frames holds 2n + 1 frames with the centre at index n. out receives the centre with its inner
// region replaced by a weighted mean over the centre and the best-matching windows of the other
// frames.
template <class T>
int fuseDetails(Plane3Buf<T>* frames, int32_t n, Plane3Buf<T>& out, float strength, float centreWeight,
                int32_t slots, int showWeightSums) {
  using K = DetailKernels<T>;
  constexpr bool kBytes = std::is_same_v<T, uint8_t>;
  // A null array, a negative n or more than kMaxFrames frames returns 0.
  if (frames == nullptr || n < 0 || 2 * int64_t(n) + 1 > kMaxFrames) {
    if (frames != nullptr && n >= 0 && n < 64) K::copy(frames[n], out);
    return 0;
  }
  Plane3Buf<T>& centre = frames[n];
  const int32_t w = centre.width, h = centre.height, W = w - 2 * kBand, H = h - 2 * kBand;
  // Each frame needs at least 2 x kBand + 2 pixels each way (e.g. 18 x 18), and slots must be
  // 1..12, the size of the slot arrays.
  bool ok = centre.holdsPixels() && W >= 2 && H >= 2 && slots >= 1 && slots <= 12;
  for (int32_t i = 0; ok && i <= 2 * n; ++i) ok = detail::holdsSize(frames[i], w, h);
  if (!ok) {
    K::copy(centre, out);
    return 0;
  }
  // Below kStart the centre passes through unchanged, and the call still counts as done.
  if (strength < K::kStart) {
    K::copy(centre, out);
    return 1;
  }
  // q is the centre's own weight in every pixel's mean.
  const float q = K::kUnit * centreWeight;

  int32_t dx[kMaxFrames] = {}, dy[kMaxFrames] = {};
  const RoiSize region = makeRoiSize(W, H);
  K::search(frames, n, &region, dx, dy);

  // The fusion's own planes are allocated before the frames change.
  Plane3Buf<T> original, work(w, h), P(W, H), slotPred[12];
  // original keeps the centre as it was before high-pass filtering replaces it, for the band
  // restored at the end.
  K::copy(centre, original);
  PlaneBuf<T> A(W, H), e1(W, H), e2(W, H), S(W, H), slotErr[12];
  PlaneBuf<uint8_t> mask(W, H);
  PlaneBuf<float> sum(W, H);
  Plane3Buf<float> acc(W, H);
  for (int32_t i = 0; i < slots; ++i) {
    slotErr[i].resize(W, H);
    slotPred[i].resize(W, H);
  }

  // The centre is filtered last so that work is left holding its blurred part, which is added back
  // to the fused detail.
  for (int32_t i = 0; i <= 2 * n; ++i)
    if (i != n) K::highPass(&frames[i], work);
  K::highPass(&centre, work);  // work keeps the blurred centre
  K::copy(centre, out);

  K::activity(out, A, W, H);
  detail::scale(detail::win(A), 48, W, H);

  for (int32_t i = 0; i < slots; ++i) {
    for (int32_t y = 0; y < H; ++y) std::fill_n(slotErr[i].row(y), W, K::kEmpty);
    copyWindow3(out, kBand, kBand, slotPred[i], 0, 0, W, H);  // an unfilled slot holds the centre's detail
  }

  // Each other frame offers 25 windows as candidates, at offsets -2..2 each way around its found
  // motion.
  for (int32_t j = 0; j <= 2 * n; ++j) {
    if (j == n) continue;
    for (int32_t oy = -2; oy <= 2; ++oy) {
      for (int32_t ox = -2; ox <= 2; ++ox) {
        const int32_t xj = kBand + dx[j] + ox, yj = kBand + dy[j] + oy;
        const Plane3Buf<T>& f = frames[j];
        for (int32_t y = 0; y < H; ++y) {
          const T* fy = f.row(0, yj + y) + xj;
          const T* fb = f.row(1, yj + y) + xj;
          const T* fr = f.row(2, yj + y) + xj;
          const T* cy = centre.row(0, kBand + y) + kBand;
          const T* cb = centre.row(1, kBand + y) + kBand;
          const T* cr = centre.row(2, kBand + y) + kBand;
          const T* a = A.row(y);
          T* e = e1.row(y);
          for (int32_t x = 0; x < W; ++x) {
            // The error per pixel is the luma difference plus the mean of the two chroma
            // differences, added with saturation. It is then lowered by the centre's local
            // activity and floored at 0.
            const T chroma = detail::mean1(detail::absDiff1(fb[x], cb[x]), detail::absDiff1(fr[x], cr[x]));
            const T luma = detail::addSat1(detail::absDiff1(fy[x], cy[x]), chroma);
            const int64_t lowered = int64_t(luma) - a[x];
            e[x] = detail::sat<T>(std::max<int64_t>(lowered, 0));
          }
        }
        K::blur(e1, e2);
        // The candidate window of all three planes is copied into P, and insertSorted3 then weighs
        // it, with its error, against the slots.
        copyWindow3(f, xj, yj, P, 0, 0, W, H);
        K::insert(e1, slotErr, P, slotPred, slots, mask);
      }
    }
  }

  uint8_t table[256];
  // 8-bit weights come from a 256-entry table indexed by the error byte, built once per call from
  // half the strength; 16-bit weights come from detailCurve.
  if (kBytes) detail::nbestWeightTable(strength * 0.5f, table);
  for (int32_t y = 0; y < H; ++y) {
    float* s = sum.row(y);
    // The sum and the accumulator start with the centre's detail at weight q.
    std::fill_n(s, W, q);
    for (int k = 0; k < 3; ++k) {
      const T* o = out.row(k, kBand + y) + kBand;
      float* ac = acc.row(k, y);
      for (int32_t x = 0; x < W; ++x) ac[x] = static_cast<float>(o[x]) * q;
    }
    for (int32_t i = 0; i < slots; ++i) {
      const T* e = slotErr[i].row(y);
      for (int32_t x = 0; x < W; ++x) {
        const float wk = kBytes ? static_cast<float>(table[static_cast<uint8_t>(e[x])])
                                : detail::detailCurve(strength, std::max<int32_t>(e[x], 0));
        s[x] += wk;
        for (int k = 0; k < 3; ++k) acc.row(k, y)[x] += wk * static_cast<float>(slotPred[i].row(k, y)[x]);
      }
    }
    for (int k = 0; k < 3; ++k) {
      const float* ac = acc.row(k, y);
      const T* b = work.row(k, kBand + y) + kBand;
      T* o = out.row(k, kBand + y) + kBand;
      for (int32_t x = 0; x < W; ++x) {
        // A zero weight sum keeps the centre's detail.
        const float mean = s[x] > 0.f ? ac[x] / s[x] : static_cast<float>(o[x]);
        if (kBytes) {
          // 8-bit output is the doubled mean plus the blurred centre less 254; 16-bit output is
          // the rounded mean added to the blurred centre with saturation.
          o[x] = prim::saturateRound<T>(mean * 2.f + static_cast<float>(b[x]) - 254.f, 0.f, 255.f);
        } else {
          const T m = prim::saturateRound<T>(mean, -32768.f, 32767.f);
          o[x] = detail::addSat1(m, b[x]);
        }
      }
    }
    // In this debug view, plane 2 of the region shows a fifth of each pixel's weight sum,
    // saturated to the type's range.
    if (showWeightSums != 0) {
      T* d = out.row(2, kBand + y) + kBand;
      for (int32_t x = 0; x < W; ++x)
        d[x] = prim::saturateRound<T>(0.2f * s[x], kBytes ? 0.f : -32768.f, kBytes ? 255.f : 32767.f);
    }
  }

  // The band around the region shows the centre frame as it came in.
  for (int k = 0; k < 3; ++k)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (y < kBand || y >= h - kBand || x < kBand || x >= w - kBand) out.at(k, x, y) = original.at(k, x, y);
  return 1;
}

}  // namespace

// Both entries ignore their two unnamed int32_t arguments.
int fuseDetailFrames3_8u(Plane3Buf<uint8_t>* frames, int32_t n, Plane3Buf<uint8_t>& out, float strength,
                         float centreWeight, int32_t slots, int32_t, int32_t, int showWeightSums) {
  return fuseDetails(frames, n, out, strength, centreWeight, slots, showWeightSums);
}
int fuseDetailFrames3_16s(Plane3Buf<int16_t>* frames, int32_t n, Plane3Buf<int16_t>& out, float strength,
                          float centreWeight, int32_t slots, int32_t, int32_t, int showWeightSums) {
  return fuseDetails(frames, n, out, strength, centreWeight, slots, showWeightSums);
}

}  // namespace vx
