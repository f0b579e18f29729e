/*
 * Refines the four phases of a two-times enlargement of a colour frame. For each work-area pixel
 * it keeps the n predictions with the smallest smoothed error and blends them with the
 * interpolated value. superRes2XNBest3_8u checks the inputs, interpolates every phase and finds
 * one linear motion. Then, for each strong phase, it empties the slots, scores candidates (direct
 * frame pairs for (0,0), table trajectories for the half-pixel phases) through insertCandidate,
 * and blends. Work holds the planes shared by all phases; its mismatch and smoothed planes carry
 * buildMismatch's result into scoreHalfPixel. Phase (1,1) runs last, so the mismatch of (1,0) and
 * (0,1) reads its interpolated, unrefined image.
 */
#include "cores/sr_nbest.h"

#include <algorithm>
#include <cmath>

#include "candidates/bi_predict.h"
#include "candidates/insert_sorted3.h"
#include "cores/sr_common.h"
#include "filters/gauss_blur.h"
#include "filters/median_sep3.h"
#include "motion/motion_search.h"
#include "planes/plane_copy.h"
#include "platform/prim/convert.h"
#include "upscale/polyphase.h"

namespace vx {
namespace {

using Planes = Plane3Buf<uint8_t>;
using Plane = PlaneBuf<uint8_t>;

constexpr int32_t kBX = kNBestBorderX;
constexpr int32_t kBY = kNBestBorderY;
// Gaussian sigma that turns the mismatch M into its smoothed form D.
constexpr float kMismatchSigma = 2.5f;

// Trajectories of a half-pixel axis: check pair c -+ s at e - s m and
// -e + s m, prediction pair c -+ t at g - t m and 1 - g + t m.
struct Trajectory {
  // s and t are frame distances of the check and prediction pairs; e and g are their offsets along
  // the half-pixel axis. With zero motion, {2, 3, 1, 2} checks frames c -+ 2 at 3 and -3, and
  // predicts from frames c -+ 1 at 2 and -1.
  int8_t s, e, t, g;
};
// Rows 0 .. 3 share s = 2, t = 1 and rows 4 .. 7 share s = 3, t = 2. Phase (1,1) pairs
// trajectories only inside one group of four.
constexpr Trajectory kTrajectories[8] = {{2, 3, 1, 2}, {2, 1, 1, 1}, {2, -1, 1, 0}, {2, -3, 1, -1},
                                         {3, 2, 2, 2}, {3, 1, 2, 1}, {3, -1, 2, 0}, {3, -2, 2, -1}};

// Saturating helpers on values in 0 .. 255: the sum stops at 255 and the difference at 0.
inline int32_t satSum(int32_t a, int32_t b) { return std::min(a + b, 255); }
inline int32_t satDiff(int32_t a, int32_t b) { return std::max(a - b, 0); }
// Halves the sum, rounded by halfHalfEven.
inline int32_t half(int32_t a, int32_t b) { return detail::halfHalfEven(a + b); }

bool holds(const Planes& p, int32_t w, int32_t h) { return p.width == w && p.height == h && p.plane[0] != nullptr; }

// Allocated once for the work area and reused by every phase. Only the first n slot planes are
// sized.
struct Work {
  Planes prediction;
  Plane mismatch, smoothed, error, scratch, diagnostic;
  Plane slotError[kNBestMaxSlots];
  Planes slotPrediction[kNBestMaxSlots];
  Work(int32_t w, int32_t h, int32_t n)
      : prediction(w, h), mismatch(w, h), smoothed(w, h), error(w, h), scratch(w, h), diagnostic(w, h) {
    for (int32_t i = 0; i < n; ++i) {
      slotError[i].resize(w, h);
      slotPrediction[i].resize(w, h);
    }
  }
};

// D := the mismatch M of a half-pixel phase, blurred.
void buildMismatch(int p, const Planes& c, const Planes& o, const Planes& o11, float strength, Work& w) {
  // M stays unblurred in mismatch for the prediction pair; its blurred copy D in smoothed is
  // subtracted from check errors.
  detail::nbestMismatch(p, c, o, o11, strength, w.mismatch);
  copyPlane_8u(w.mismatch, w.smoothed);
  gaussBlur9_8u(w.smoothed, kMismatchSigma, kMismatchSigma, w.scratch);
}

// The n slots emptied; their predictions start as the phase's current work
// area so that a slot no candidate reaches blends a defined value.
void resetSlots(const Planes& o, int32_t n, Work& w) {
  for (int32_t i = 0; i < n; ++i) {
    // An error of 255 is the worst value, so any candidate with a smaller error displaces the
    // slot.
    setPlane_8u(255, w.slotError[i]);
    for (int k = 0; k < 3; ++k)
      for (int32_t y = 0; y < w.error.height; ++y)
        std::copy(o.row(k, kBY + y) + kBX, o.row(k, kBY + y) + kBX + w.error.width, w.slotPrediction[i].row(k, y));
  }
}

void insertCandidate(int32_t n, Work& w) {
  // The error is median-smoothed first, so an isolated low error cannot claim a slot by itself.
  medianSep3_8u(w.error, w.scratch);
  insertSorted3_8u(w.error, w.slotError, w.prediction, w.slotPrediction, n, w.scratch);
}

// One half-pixel candidate: check pair (c -+ s at ca / cb), then the
// prediction pair (c -+ t at pa / pb) against the phase's current image.
void scoreHalfPixel(const Planes* frames, int32_t c, const Planes& o, int32_t s, int32_t cax, int32_t cay, int32_t cbx,
                    int32_t cby, int32_t t, int32_t pax, int32_t pay, int32_t pbx, int32_t pby, int32_t n, Work& w) {
  // A check pair that cannot be formed (result other than 1) discards the candidate.
  if (biPredictError_8u(frames[c], frames[c - s], frames[c + s], kBX, kBY, cax, cay, cbx, cby, w.error, w.scratch) !=
      1)
    return;
  for (int32_t y = 0; y < w.error.height; ++y) {
    uint8_t* e = w.error.row(y);
    const uint8_t* d = w.smoothed.row(y);
    // Subtracting D stops at 0, so a pixel whose interpolation already disagrees with its
    // neighbours is penalised less.
    for (int32_t x = 0; x < w.error.width; ++x) e[x] = static_cast<uint8_t>(satDiff(e[x], d[x]));
  }
  // The prediction pair is scored against the phase's current image using M and writes the
  // candidate's prediction; failure drops it.
  if (biPredictError3_8u(o, frames[c - t], frames[c + t], kBX, kBY, pax, pay, pbx, pby, w.error, w.mismatch,
                         w.prediction) != 1)
    return;
  insertCandidate(n, w);
}

void blend(Planes& o, float prior, const uint8_t table[256], int32_t n, bool diagnostic, Work& w) {
  const int32_t W = w.error.width;
  for (int32_t y = 0; y < w.error.height; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      float weights[kNBestMaxSlots];
      // prior is at least 1e-6, so sumW is positive and the reciprocal is finite.
      float sumW = prior;
      for (int32_t i = 0; i < n; ++i) {
        weights[i] = table[w.slotError[i].row(y)[x]];
        sumW += weights[i];
      }
      const float reciprocal = 1.0f / sumW;
      for (int k = 0; k < 3; ++k) {
        float sum = static_cast<float>(o.row(k, kBY + y)[kBX + x]) * prior;
        for (int32_t i = 0; i < n; ++i) sum += weights[i] * static_cast<float>(w.slotPrediction[i].row(k, y)[x]);
        o.row(k, kBY + y)[kBX + x] = prim::saturateRound<uint8_t>(sum * reciprocal, 0.f, 255.f);
      }
      // Half the weight sum is stored so that sums up to 510 still fit a byte.
      if (diagnostic) w.diagnostic.row(y)[x] = prim::saturateRound<uint8_t>(sumW * 0.5f, 0.f, 255.f);
    }
  }
}

}  // namespace

namespace detail {

void nbestMismatch(int p, const Plane3Buf<uint8_t>& c, const Plane3Buf<uint8_t>& o, const Plane3Buf<uint8_t>& o11,
                   float strength, PlaneBuf<uint8_t>& mismatch) {
  // Examples: strength 1.2 gives trunc(1.6) = 1; 0.7 gives trunc(1.1) = 1; NaN gives 0.
  const double t = std::trunc(static_cast<double>(strength) + 0.4);
  const int32_t offset = std::isnan(t) ? 0 : static_cast<int32_t>(std::clamp(t, 0.0, 255.0));
  for (int32_t y = 0; y < mismatch.height; ++y) {
    const int32_t fy = kBY + y;
    const uint8_t* cr = c.row(0, fy) + kBX;
    // cb is the centre's next row, needed by (0,1) and by the diagonal samples of (1,1).
    const uint8_t* cb = c.row(0, fy + 1) + kBX;
    const uint8_t* orow = o.row(0, fy) + kBX;
    const uint8_t* q = o11.row(0, fy) + kBX;
    const uint8_t* qa = o11.row(0, fy - 1) + kBX;
    uint8_t* m = mismatch.row(y);
    for (int32_t x = 0; x < mismatch.width; ++x) {
      const int32_t v = orow[x];
      int32_t first, second;
      if (p == 1) {
        first = satSum(std::abs(cr[x] - v), std::abs(cr[x + 1] - v));
        second = satSum(std::abs(q[x] - v), std::abs(qa[x] - v));
      } else if (p == 2) {
        first = satSum(std::abs(cr[x] - v), std::abs(cb[x] - v));
        second = satSum(std::abs(q[x] - v), std::abs(q[x - 1] - v));
      } else {
        first = satSum(std::abs(cr[x] - v), std::abs(cr[x + 1] - v));
        second = satSum(std::abs(cb[x + 1] - v), std::abs(cb[x] - v));
      }
      // With first 20, second 30 and offset 1, M is 25 - 1 = 24.
      m[x] = static_cast<uint8_t>(satDiff(half(first, second), offset));
    }
  }
}

void nbestWeightTable(float strength, uint8_t table[256]) {
  const double s = strength;
  for (int i = 0; i < 256; ++i) {
    // Example: s = 8 gives 255 at i = 0 and trunc(255 e^-1) = 93 at i = 8. A NaN result becomes 0
    // in the next line.
    const double q = i / s;
    const double v = std::trunc(255.0 * std::exp(-(q * q)));
    table[i] = static_cast<uint8_t>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 255.0));
  }
}

}  // namespace detail

int superRes2XNBest3_8u(const Plane3Buf<uint8_t>* frames, int32_t centre, Plane3Buf<uint8_t>* out00,
                        Plane3Buf<uint8_t>* out10, Plane3Buf<uint8_t>* out01, Plane3Buf<uint8_t>* out11,
                        const PhaseParams* strength, const PhaseParams* scale, int32_t n, int32_t showWeights) {
  Planes* const outs[4] = {out00, out10, out01, out11};
  // Any null pointer or negative centre returns 0 with no output written.
  if (frames == nullptr || strength == nullptr || scale == nullptr || centre < 0) return 0;
  for (Planes* o : outs)
    if (o == nullptr) return 0;
  const Planes& c = frames[centre];
  if (c.empty() || !holds(c, c.width, c.height)) return 0;
  const int32_t W = c.width - 2 * kBX;
  const int32_t H = c.height - 2 * kBY;
  // Only centre 3 .. 5 is accepted; the loop reads frames 0 .. 2 * centre.
  bool fit = centre >= 3 && centre <= 5;
  for (int32_t t = 0; fit && t <= 2 * centre; ++t) fit = holds(frames[t], c.width, c.height);
  if (W < 2 || H < 2 || n < 1 || n > kNBestMaxSlots || !fit) {
    for (Planes* o : outs) copyPlanes3_8u(c, *o);
    return 0;
  }

  float prior[4];
  for (int p = 0; p < 4; ++p) {
    const float v = (*scale)[p] * 255.0f;
    // A non-positive or NaN scale becomes 1e-6, so the interpolated value keeps a tiny weight.
    prior[p] = std::isnan(v) ? 0.000001f : std::max(v, 0.000001f);
  }
  for (int p = 0; p < 4; ++p) {
    if (!holds(*outs[p], c.width, c.height)) copyPlanes3_8u(c, *outs[p]);
    // Every phase, refined or not, starts as the interpolation of the centre.
    interpolatePhase3_8u(c, *outs[p], p & 1, p >> 1);
  }
  bool any = false;
  for (int p = 0; p < 4; ++p) any = any || (*strength)[p] >= 0.51f;
  // The test uses 0.51f; nothing else is allocated or searched when no phase reaches it.
  if (!any) return 1;

  Work w(W, H, n);
  // Zeroed so the weight output shows 0 when (1,1) is not blended.
  setPlane_8u(0, w.diagnostic);
  int32_t mx = 0, my = 0;
  const RoiSize area = makeRoiSize(W, H);
  // The search ranges 4 x 3 match the border; a failed search gives zero motion.
  if (searchLinearMotion3_8u(frames, centre, kBX, kBY, &area, 4, 3, &mx, &my) != 1) mx = my = 0;

  for (int p = 0; p < 4; ++p) {
    const double s = (*strength)[p];
    // The negated comparison also skips a NaN strength.
    if (!(s > 0.51)) continue;
    Planes& o = *outs[p];
    if (p != 0) buildMismatch(p, c, o, *outs[3], (*strength)[p], w);
    resetSlots(o, n, w);

    if (p == 0) {
      // Frames c -+ f are displaced by -+(f mx + dx, f my + dy). With centre 4 and mx = 1, f = 3
      // uses x offsets -+(3 + dx).
      for (int32_t f = 1; f <= centre - 1; ++f)
        for (int32_t dy = -2; dy <= 2; ++dy)
          for (int32_t dx = -2; dx <= 2; ++dx) {
            const int32_t ox = f * mx + dx, oy = f * my + dy;
            if (biPredict3_8u(o, frames[centre - f], frames[centre + f], kBX, kBY, -ox, -oy, ox, oy, w.error,
                              w.prediction) == 1)
              insertCandidate(n, w);
          }
    } else if (p == 1 || p == 2) {
      // The half-pixel axis follows the table, the other axis steps d.
      const bool horizontal = p == 1;
      const int32_t mHalf = horizontal ? mx : my;
      const int32_t mWhole = horizontal ? my : mx;
      for (int32_t d = -2; d <= 2; ++d)
        for (const Trajectory& r : kTrajectories) {
          // Example, horizontal, d = 0, no motion along the other axis, mHalf = 1, row {2, 3, 1,
          // 2}: cs = ps = 0, ca = 1, cb = -1, pa = 1, pb = 0.
          const int32_t cs = r.s * (d + mWhole), ps = r.t * (d + mWhole);
          const int32_t ca = r.e - r.s * mHalf, cb = -r.e + r.s * mHalf;
          const int32_t pa = r.g - r.t * mHalf, pb = 1 - r.g + r.t * mHalf;
          if (horizontal)
            scoreHalfPixel(frames, centre, o, r.s, ca, -cs, cb, cs, r.t, pa, -ps, pb, ps, n, w);
          else
            scoreHalfPixel(frames, centre, o, r.s, -cs, ca, cs, cb, r.t, -ps, pa, ps, pb, n, w);
        }
    } else {
      for (int block = 0; block < 2; ++block)
        for (int i = 4 * block; i < 4 * block + 4; ++i)
          for (int j = 4 * block; j < 4 * block + 4; ++j) {
            const Trajectory& a = kTrajectories[i];
            const Trajectory& b = kTrajectories[j];
            // Within one group a.s equals b.s and a.t equals b.t, so taking both distances from a
            // holds for both axes.
            const int32_t s = a.s, t = a.t;
            scoreHalfPixel(frames, centre, o, s, a.e - s * mx, b.e - s * my, -a.e + s * mx, -b.e + s * my, t,
                           a.g - t * mx, b.g - t * my, 1 - a.g + t * mx, 1 - b.g + t * my, n, w);
          }
    }

    uint8_t table[256];
    detail::nbestWeightTable((*strength)[p], table);
    // Only phase (1,1) writes the diagnostic plane, when showWeights is set.
    blend(o, prior[p], table, n, p == 3 && showWeights != 0, w);
  }

  // The same (1,1) weight plane goes into plane 2 of every output's work area.
  if (showWeights != 0)
    for (Planes* o : outs)
      for (int32_t y = 0; y < H; ++y)
        std::copy(w.diagnostic.row(y), w.diagnostic.row(y) + W, o->row(2, kBY + y) + kBX);
  return 1;
}

}  // namespace vx
