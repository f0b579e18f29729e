/*
 * Implements the per-pixel candidate lists declared in candidate_list.h. The constructor allocates
 * every slot plane once, filling errors with the empty error and predictions with 0. insert
 * (through insertRow) keeps each pixel's slots ordered by error, while clampPredictions and reset
 * edit a clamped slot range in place. finalise blends the range into the caller's output, using
 * sum, weights, weightWork, valueWork and scratch as per-row work planes, with weights built on
 * each call from scale: a piecewise-linear curve for short samples and a byte table for 8-bit
 * ones. Each public operation checks valid(), the slot range and the caller's planes before its
 * first write, so a call that returns 0 leaves everything unchanged.
 */
#include "candidates/candidate_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/prim/convert.h"
#include "platform/prim/copy.h"

namespace vx {
namespace detail {

// Curve heights paired index by index with the levels from shortCurveLevels; applyShortCurve
// interpolates between values[k] and values[k + 1].
const float kShortCurveValues[kShortCurvePoints] = {
    1.f,    0.97775f,  0.93941f,  0.7788f,     0.36788f,    0.20961f, 0.1054f,
    0.046771f, 0.018316f, 0.0063297f, 0.00012341f, 1.3888e-11f, 1e-11f};

// The first 12 levels are kFactors times scale and the 13th is fixed at 131072. Example: scale 20
// gives 0, 3, 5, 10, 20, 25, 30, 35, 40, 45, 60, 100, 131072.
void shortCurveLevels(float scale, float levels[kShortCurvePoints]) {
  static const float kFactors[kShortCurvePoints - 1] = {0.f,   0.15f, 0.25f, 0.5f, 1.f,  1.25f,
                                                        1.5f,  1.75f, 2.f,   2.25f, 3.f, 5.f};
  for (int i = 0; i < kShortCurvePoints - 1; ++i) levels[i] = kFactors[i] * scale;
  levels[0] = 0.f;  // also for an infinite scale, where 0 x scale is not a number
  levels[kShortCurvePoints - 1] = 131072.f;
}

void applyShortCurve(const float* in, float* out, int32_t n, const float levels[kShortCurvePoints]) {
  const float* values = kShortCurveValues;
  for (int32_t x = 0; x < n; ++x) {
    const float v = in[x];
    // For errors within [levels[0], levels[last]) and ascending levels, the
    // count of inner levels at or below v is the index of the one interval
    // that holds v (of two equal levels, the later one).
    int32_t k = 0;
    // Example with scale 20: v = 12 passes the inner levels 3, 5 and 10, so k = 3, and the result
    // is values[3] plus (values[4] - values[3]) times (12 - 10) / (20 - 10).
    for (int32_t i = 1; i < kShortCurvePoints - 1; ++i) k += v >= levels[i] ? 1 : 0;
    out[x] = values[k] + (values[k + 1] - values[k]) * (v - levels[k]) / (levels[k + 1] - levels[k]);
  }
}

// Each entry depends only on scale and i. Example: i = 0 gives exp(0) = 1, so entry 0 is 255, the
// full weight.
void buildByteWeightTable(float scale, int32_t table[256]) {
  const long double s = scale;
  for (int i = 0; i < 256; ++i) {
    const long double q = static_cast<long double>(i) / s;
    const double e = std::exp(-static_cast<double>(q * q));
    // e lies in [0, 1], so the product is a safe value for the truncation.
    table[i] = static_cast<int32_t>(e * 255.0);
  }
  // Entry 255 is forced to 0 whatever the exponential gives, so with no reference an empty 8-bit
  // error (255) carries no weight in finalise.
  table[255] = 0;
}

}  // namespace detail

namespace {

using detail::planeRow;

// Gives the first sample of plane c; a single-plane record ignores c, so fillRecord treats both
// record kinds alike.
template <class T>
T* planeBase(PlaneBuf<T>& p, int) {
  return p.data;
}
template <class T, int N>
T* planeBase(PlaneSet<T, N>& p, int c) {
  return p.plane[c];
}

// The record holds at least w x h pixels (64-bit sizes, as origins add up).
template <class R>
bool covers(const R& r, int64_t w, int64_t h) {
  return r.holdsPixels() && r.width >= w && r.height >= h;
}

// Clamps (first, last) to the slots 0 .. n - 1; false when nothing is left.
bool clampSlots(int32_t first, int32_t last, int32_t n, int32_t* f, int32_t* l) {
  // Example: first -3, last 9999, n 4 gives f 0, l 3 (true); first 5, last 2, n 4 gives f 3, l 2
  // (false).
  auto clamp = [n](int32_t v) { return v <= 0 ? 0 : (v >= n ? n - 1 : v); };
  *f = clamp(first);
  *l = clamp(last);
  return *f <= *l;
}

// cur := bound where key compares (Above: key > boundKey, else key <
// boundKey). `key` may be `cur` itself, then it must be the last plane.
template <bool Above, class T>
void takeBoundWhere(const T* key, const T* __restrict boundKey, const T* __restrict bound, T* cur, int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    const bool c = Above ? key[x] > boundKey[x] : key[x] < boundKey[x];
    const T b = bound[x], v = cur[x];
    cur[x] = c ? b : v;
  }
}

template <class R, class T>
void fillRecord(R& r, int planes, T value) {
  // An empty record is left alone, so reset is safe to call on a list whose block is empty.
  if (r.width <= 0 || r.height <= 0) return;
  for (int c = 0; c < planes; ++c) prim::set_C1(value, planeBase(r, c), r.step, makeRoiSize(r.width, r.height));
}

}  // namespace

template <class T, int P>
CandidateListN<T, P>::CandidateListN(int32_t w, int32_t h, int32_t ox, int32_t oy, int32_t n, int second, int keep)
    : keepWeightSum(keep != 0),
      hasSecondError(second != 0),
      slotCount(n),
      width(w),
      height(h),
      originX(ox),
      originY(oy) {
  // With slotCount set to 0, valid() stays false, so every later call returns 0 without touching
  // the planes that were never allocated.
  if (!valid()) {
    slotCount = 0;
    return;
  }
  // A throw below destroys the members built so far, so nothing leaks.
  sum.resize(w, h);
  weights.resize(w, h);
  weightWork.resize(w, h);
  valueWork.resize(w, h);
  scratch.resize(w, h);
  mask.resize(w, h);
  // Only the first n slots get planes; slots n .. 11 stay unallocated, and every slot loop stops
  // at slotCount - 1.
  for (int32_t k = 0; k < n; ++k) {
    error[k].resize(w, h);
    // Every pixel starts empty, so a later insert fills a slot wherever the incoming error is
    // strictly below the empty error.
    fillRecord(error[k], 1, kEmptyError);
    // Starting at 0 keeps a blend of never-filled slots defined.
    prediction[k].resize(w, h);
    fillRecord(prediction[k], P, T(0));
    if (hasSecondError) {
      secondError[k].resize(w, h);
      fillRecord(secondError[k], 1, kEmptyError);
    }
  }
  // weightSum is allocated only when finalise will write it.
  if (keepWeightSum) weightSum.resize(w, h);
}

template <class T, int P>
bool CandidateListN<T, P>::insertSlots(int32_t first, int32_t last, int32_t* f, int32_t* l) const {
  return valid() && width > 0 && height > 0 && clampSlots(first, last, slotCount, f, l);
}

template <class T, int P>
int32_t CandidateListN<T, P>::rowSamples() const {
  // Starts at the largest int so the minimum over the slot steps wins. An empty block starts at 0,
  // skips the loop and returns width. Example: width 100 with every step 256 bytes of int16
  // samples gives 256 / 2 = 128.
  int32_t step = width <= 0 || height <= 0 ? 0 : std::numeric_limits<int32_t>::max();
  auto fits = [&](int32_t s) { step = std::min(step, s); };
  for (int32_t k = 0; k < slotCount && step > 0; ++k) {
    fits(error[k].step);
    fits(prediction[k].step);
    if (hasSecondError) fits(secondError[k].step);
  }
  return std::max(width, step / static_cast<int32_t>(sizeof(T)));
}

template <class T, int P>
int CandidateListN<T, P>::insert(const PlaneBuf<T>& newError, const Prediction& newPrediction,
                                 const PlaneBuf<T>& newSecondError, int32_t first, int32_t last) {
  // The order of checks sets the result: an invalid list gives 0, an empty block or range gives 1,
  // then a too-small input gives 0. Every input is checked before the first row is written.
  if (!valid()) return 0;
  int32_t f = 0, l = 0;
  if (!insertSlots(first, last, &f, &l)) return 1;
  if (!covers(newError, width, height) || !covers(newPrediction, width, height) ||
      (hasSecondError && !covers(newSecondError, width, height)))
    return 0;
  for (int32_t y = 0; y < height; ++y) {
    const T* np[P];
    for (int c = 0; c < P; ++c) np[c] = planeRow(newPrediction, c, y);
    // columns = width, so insert never moves row padding.
    insertRow(y, newError.row(y), np, hasSecondError ? newSecondError.row(y) : nullptr, f, l, width);
  }
  return 1;
}

template <class T, int P>
int CandidateListN<T, P>::clampPredictions(const Prediction& lower, const Prediction& upper, int32_t first,
                                           int32_t last) {
  if (!valid()) return 0;
  int32_t f = 0, l = 0;
  if (width <= 0 || height <= 0 || !clampSlots(first, last, slotCount, &f, &l)) return 1;
  if (!covers(lower, width, height) || !covers(upper, width, height)) return 0;
  const int32_t w = width;
  // Plane 0 decides and is written last in each step, so every plane sees
  // the same comparison.
  for (int32_t k = f; k <= l; ++k)
    for (int32_t y = 0; y < height; ++y) {
      T* p0 = planeRow(prediction[k], 0, y);
      const T* hi = planeRow(upper, 0, y);
      for (int c = P - 1; c >= 0; --c)
        takeBoundWhere<true>(p0, hi, planeRow(upper, c, y), planeRow(prediction[k], c, y), w);
      // Example: upper plane 0 is 200, lower is 220 and the prediction is 210. The first pass
      // takes upper's planes (200); the second sees 200 < 220 and takes lower's, so lower wins.
      const T* lo = planeRow(lower, 0, y);
      for (int c = P - 1; c >= 0; --c)
        takeBoundWhere<false>(p0, lo, planeRow(lower, c, y), planeRow(prediction[k], c, y), w);
    }
  return 1;
}

template <class T, int P>
int CandidateListN<T, P>::reset(int32_t first, int32_t last) {
  if (!valid()) return 0;
  int32_t f = 0, l = 0;
  // reset needs no block-size check, because fillRecord skips empty planes. Predictions are kept;
  // an empty error alone marks a slot as holding nothing.
  if (!clampSlots(first, last, slotCount, &f, &l)) return 1;
  for (int32_t k = f; k <= l; ++k) {
    fillRecord(error[k], 1, kEmptyError);
    if (hasSecondError) fillRecord(secondError[k], 1, kEmptyError);
  }
  return 1;
}

template <class T, int P>
int CandidateListN<T, P>::finalise(float scale, float priorWeight, Prediction& out, const PlaneBuf<T>* reference,
                                   int32_t first, int32_t last) {
  if (!valid()) return 0;
  // !(scale > 0) also refuses a NaN scale, which fails every comparison. These parameter checks
  // come before the range check, so bad parameters give 0 even for an empty block or range.
  if (!(scale > 0.f) || !std::isfinite(priorWeight)) return 0;
  int32_t f = 0, l = 0;
  if (width <= 0 || height <= 0 || !clampSlots(first, last, slotCount, &f, &l)) return 1;
  if (originX < 0 || originY < 0 ||
      !covers(out, static_cast<int64_t>(originX) + width, static_cast<int64_t>(originY) + height))
    return 0;
  if (reference != nullptr && !covers(*reference, width, height)) return 0;
  // Both branches run the same row code; they differ only in the code-generation attributes of
  // finaliseBaseline and finaliseWide.
  if (vectorPath() == VectorPath::Wide)
    finaliseWide(scale, priorWeight, out, reference, f, l);
  else
    finaliseBaseline(scale, priorWeight, out, reference, f, l);
  return 1;
}

template <class T, int P>
void CandidateListN<T, P>::finaliseBaseline(float scale, float priorWeight, Prediction& out,
                                            const PlaneBuf<T>* reference, int32_t f, int32_t l) {
  // The row function for the other sample type compiles to an empty body through its own if
  // constexpr, so only one is live per instantiation.
  if constexpr (std::is_same_v<T, int16_t>)
    finaliseRowsShort(scale, priorWeight, out, reference, f, l);
  else
    finaliseRowsByte(scale, priorWeight, out, reference, f, l);
}

template <class T, int P>
void CandidateListN<T, P>::finaliseWide(float scale, float priorWeight, Prediction& out, const PlaneBuf<T>* reference,
                                        int32_t f, int32_t l) {
  if constexpr (std::is_same_v<T, int16_t>)
    finaliseRowsShort(scale, priorWeight, out, reference, f, l);
  else
    finaliseRowsByte(scale, priorWeight, out, reference, f, l);
}

template <class T, int P>
void CandidateListN<T, P>::finaliseRowsShort(float scale, float priorWeight, Prediction& out,
                                             const PlaneBuf<T>* reference, int32_t f, int32_t l) {
  // Only the int16 single-plane list has a body here; the 8-bit lists compile this to nothing.
  if constexpr (std::is_same_v<T, int16_t> && P == 1) {
    float levels[detail::kShortCurvePoints];
    detail::shortCurveLevels(scale, levels);
    const float w0 = priorWeight;
    // Scales the summed slot weights so that slotCount weights of 1 give 32767. Example: with 4
    // slots, weights summing to 1 give 8191.75, which rounds to 8192.
    const float factor = 32767.f / static_cast<float>(slotCount);
    const int32_t w = width;
    for (int32_t y = 0; y < height; ++y) {
      int16_t* o = out.row(originY + y) + originX;
      float* S = sum.row(y);
      float* W = weights.row(y);
      float* WW = weightWork.row(y);
      float* V = valueWork.row(y);
      int16_t* E = scratch.row(y);
      for (int32_t x = 0; x < w; ++x) {
        // Row accumulators start from the old output weighted by w0, the prior term of the blend.
        S[x] = static_cast<float>(o[x]) * w0;
        W[x] = w0;
      }
      const int16_t* ref = reference != nullptr ? reference->row(y) : nullptr;
      for (int32_t k = f; k <= l; ++k) {
        // When a second error is kept, it replaces the error as the weight source for every slot.
        const int16_t* src = (hasSecondError ? secondError[k] : error[k]).row(y);
        for (int32_t x = 0; x < w; ++x) {
          int32_t e = src[x];
          // The difference is taken in int32 and saturated, so it cannot wrap; the floor of 1 then
          // also turns a negative difference into 1. Example: error 40 with reference 55 gives
          // -15, stored as 1.
          if (ref) e = std::min(std::max(e - ref[x], -32768), 32767);
          E[x] = static_cast<int16_t>(std::max(e, 1));
          V[x] = static_cast<float>(E[x]);
        }
        // WW receives the slot's weights for the row; V is then reused for the prediction samples.
        detail::applyShortCurve(V, WW, w, levels);
        const int16_t* pr = prediction[k].row(y);
        for (int32_t x = 0; x < w; ++x) {
          W[x] += WW[x];
          V[x] = static_cast<float>(pr[x]);
          S[x] += WW[x] * V[x];
        }
      }
      if (keepWeightSum) {
        int16_t* ws = weightSum.row(y);
        for (int32_t x = 0; x < w; ++x) {
          // W - w0 is the slots' weight alone; a negative result is stored as 0.
          const int16_t t = prim::saturateRound<int16_t>((W[x] - w0) * factor, -32768.f, 32767.f);
          ws[x] = t < 0 ? int16_t(0) : t;
        }
      }
      for (int32_t x = 0; x < w; ++x) {
        // Divides by multiplying with the reciprocal. With W = 0 the reciprocal is infinite, and 0
        // times infinity gives NaN, which the S == S test rejects.
        WW[x] = 1.f / W[x];
        S[x] = S[x] * WW[x];
        // A zero sum of weights has no blend: the old value stays.
        if (W[x] != 0.f && S[x] == S[x]) o[x] = prim::saturateRound<int16_t>(S[x], -32768.f, 32767.f);
      }
    }
  }
}

template <class T, int P>
void CandidateListN<T, P>::finaliseRowsByte(float scale, float priorWeight, Prediction& out,
                                            const PlaneBuf<T>* reference, int32_t f, int32_t l) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    // The table is rebuilt from scale on every call and kept in the member weightTable.
    detail::buildByteWeightTable(scale, weightTable);
    float weights255[256];  // the table's integers, exact as floats
    for (int i = 0; i < 256; ++i) weights255[i] = static_cast<float>(weightTable[i]);
    // priorWeight is scaled by 255 to match the table, whose full weight is 255.
    const float p = 255.f * priorWeight;
    const float invN = 1.f / static_cast<float>(slotCount);
    const int32_t w = width;
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* o[P];
      float* S[P];
      for (int c = 0; c < P; ++c) {
        o[c] = planeRow(out, c, originY + y) + originX;
        S[c] = planeRow(sum, c, y);
        for (int32_t x = 0; x < w; ++x) S[c][x] = static_cast<float>(o[c][x]) * p;
      }
      float* __restrict W = weights.row(y);
      float* __restrict WW = weightWork.row(y);
      for (int32_t x = 0; x < w; ++x) W[x] = p;
      const uint8_t* ref = reference != nullptr ? reference->row(y) : nullptr;
      for (int32_t k = f; k <= l; ++k) {
        const uint8_t* __restrict src = (hasSecondError ? secondError[k] : error[k]).row(y);
        // The table look-ups alone, then the sums in whole vectors.
        if (ref)
          for (int32_t x = 0; x < w; ++x) WW[x] = weights255[src[x] > ref[x] ? src[x] - ref[x] : 0];
        else
          for (int32_t x = 0; x < w; ++x) WW[x] = weights255[src[x]];
        for (int32_t x = 0; x < w; ++x) W[x] += WW[x];
        for (int c = 0; c < P; ++c) {
          const uint8_t* __restrict pr = planeRow(prediction[k], c, y);
          float* __restrict sc = S[c];
          for (int32_t x = 0; x < w; ++x) sc[x] += WW[x] * static_cast<float>(pr[x]);
        }
      }
      if (keepWeightSum) {
        uint8_t* ws = weightSum.row(y);
        // Stores the mean slot weight. Example: two slots of weight 255 each give (W - p) = 510,
        // times invN 0.5 = 255.
        for (int32_t x = 0; x < w; ++x) ws[x] = prim::saturateRound<uint8_t>((W[x] - p) * invN, 0.f, 255.f);
      }
      // One reciprocal per pixel is shared by all P planes.
      for (int32_t x = 0; x < w; ++x) WW[x] = 1.f / W[x];
      for (int c = 0; c < P; ++c) {
        float* __restrict sc = S[c];
        uint8_t* __restrict oc = o[c];
        for (int32_t x = 0; x < w; ++x) {
          const float v = sc[x] * WW[x];
          sc[x] = v;
          // A zero sum of weights (priorWeight 0, every weight 0) has no
          // blend: the old value stays. Otherwise saturateRound's value,
          // formed without branches.
          const bool blend = W[x] != 0.f && v == v;
          // A NaN is replaced by 0 before conversion so the cast stays defined. nearbyint rounds
          // in the current rounding mode, which is half to even by default.
          const float clamped = v == v ? std::min(std::max(v, 0.f), 255.f) : 0.f;
          const uint8_t r = static_cast<uint8_t>(std::nearbyint(clamped));
          oc[x] = blend ? r : oc[x];
        }
      }
    }
  }
}

// These are the three type combinations the header's static_asserts allow, matching its extern
// template declarations.
template class CandidateListN<int16_t, 1>;
template class CandidateListN<uint8_t, 1>;
template class CandidateListN<uint8_t, 3>;

}  // namespace vx
