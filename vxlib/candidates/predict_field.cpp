/*
 * Builds the field candidates of the de-interlacers. Each public entry forwards to one of four
 * internal routines, which check the roi and every block before anything is written, return 1 at
 * once for an empty block, and then compose the per-plane steps of predict_steps.h into E, E2 and
 * P. The one-plane pair and same routines take fused row kernels when no output shares a record
 * with another output or with any input; otherwise they run the steps one whole block at a time,
 * borrowing P and S as scratch where the order allows. The three-plane routines always run the
 * steps and smooth E either by blur with S as scratch or by fixedGauss.
 */
#include "candidates/predict_field.h"

#include "candidates/field_pair_kernels.h"
#include "candidates/predict_steps.h"
#include "platform/prim/convert.h"

#include <algorithm>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace vx {
namespace {

using namespace detail;
using Img3 = Plane3Buf<uint8_t>;
using Plane8 = PlaneBuf<uint8_t>;

// Refuses a null roi or a negative side; a 0 x 5 roi passes here and later ends as a done call
// with nothing written.
bool roiSize(const RoiSize* roi, int32_t* w, int32_t* h) {
  if (roi == nullptr || roi->width < 0 || roi->height < 0) return false;
  *w = roi->width;
  *h = roi->height;
  return true;
}

// E2 := |dS - refS|; vpair(E2) with the copy in `copy`; S := |eS - cS|;
// E2 := mean(E2, S): the second error of the field pairs.
template <class T>
void fieldPairSecondError(Win<const T> dS, Win<const T> refS, Win<const T> eS, Win<const T> cS, Win<T> E2,
                          Win<T> copy, Win<T> S, int32_t w, int32_t h) {
  // E2 is written first and the inputs are read again afterward, so E2 must not be one of them;
  // copy is left holding vpair's scratch rows and S holds |eS - cS|, so a caller that wants either
  // as an output must fill it after this call.
  absDiff(dS, refS, E2, w, h);
  vpair(E2, copy, w, h);
  absDiff(eS, cS, S, w, h);
  mean(asConst(E2), asConst(S), E2, w, h);
}

// True when none of the outputs is one of the inputs.
inline bool outputsApartFrom(std::initializer_list<const void*> outputs, std::initializer_list<const void*> inputs) {
  // An empty outputs list gives true; one output that matches any input gives false.
  for (const void* o : outputs)
    if (!distinctFrom(o, inputs)) return false;
  return true;
}

// predictFieldPair on planes that are all different records, by the row
// kernels of field_pair_kernels.h.
template <class T>
void fieldPairRows(Win<const T> refS, Win<const T> aux, T weight, Win<const T> cRaw, Win<const T> cS,
                   Win<const T> dS, Win<const T> eS, Win<T> e, Win<T> e2, Win<T> p, Win<T> s, int32_t w, int32_t h) {
  // One running column sum per pixel of a row for the fused kernel: 16 bits for 8-bit samples
  // (five rows of 255 is 1275), 32 bits for 16-bit samples, the same rule as ColumnSum in
  // pair_candidates.h.
  std::vector<std::conditional_t<std::is_same<T, uint8_t>::value, uint16_t, int32_t>> columns(static_cast<size_t>(w));
  // The arrays are filled by position, inputs refS, aux, cRaw, cS, dS, eS and outputs E, E2, P, S,
  // so any reordering here must match the order FieldPairArgs expects.
  const FieldPairArgs<T> args{{refS.p, aux.p, cRaw.p, cS.p, dS.p, eS.p},
                              {refS.step, aux.step, cRaw.step, cS.step, dS.step, eS.step},
                              {e.p, e2.p, p.p, s.p},
                              {e.step, e2.step, p.step, s.step},
                              w,
                              h,
                              weight,
                              columns.data()};
  fieldPairBlock(args);
}

template <class T>
int fieldPair(const PlaneBuf<T>& refSmooth, const PlaneBuf<T>& auxSmooth, int32_t rx, int32_t ry, const RoiSize* roi,
              T weight, const PlaneBuf<T>& cRaw, const PlaneBuf<T>& cSmooth, int32_t cx, int32_t cy,
              const PlaneBuf<T>& dSmooth, int32_t dx, int32_t dy, const PlaneBuf<T>& eSmooth, int32_t ex,
              int32_t ey, PlaneBuf<T>& E, PlaneBuf<T>& E2, PlaneBuf<T>& P, PlaneBuf<T>& S) {
  int32_t w, h;
  // Every check runs before any write, so a refusal leaves all outputs untouched; outputs are
  // checked from their origin, each input at its own position.
  if (!roiSize(roi, &w, &h) || !holdsSize(E, w, h) || !holdsSize(E2, w, h) || !holdsSize(P, w, h) ||
      !holdsSize(S, w, h) || !holdsBlock(refSmooth, rx, ry, w, h) || !holdsBlock(auxSmooth, rx, ry, w, h) ||
      !holdsBlock(cRaw, cx, cy, w, h) || !holdsBlock(cSmooth, cx, cy, w, h) || !holdsBlock(dSmooth, dx, dy, w, h) ||
      !holdsBlock(eSmooth, ex, ey, w, h))
    return 0;
  // The empty-block shortcut comes after the checks, so a block outside its plane still refuses
  // even when w or h is zero.
  if (w == 0 || h == 0) return 1;
  const auto refS = win(refSmooth, rx, ry), aux = win(auxSmooth, rx, ry), cS = win(cSmooth, cx, cy),
             dS = win(dSmooth, dx, dy), eS = win(eSmooth, ex, ey);
  const auto e = win(E), e2 = win(E2);
  // The fused kernel writes outputs while it still reads inputs, so it is taken only when the four
  // outputs are distinct records from each other and from all six inputs; any sharing falls to the
  // stepwise path below.
  if (distinctFrom(&E, {&E2, &P, &S}) && distinctFrom(&E2, {&P, &S}) && distinctFrom(&P, {&S}) &&
      outputsApartFrom({&E, &E2, &P, &S}, {&refSmooth, &auxSmooth, &cRaw, &cSmooth, &dSmooth, &eSmooth})) {
    fieldPairRows(refS, aux, weight, win(cRaw, cx, cy), cS, dS, eS, e, e2, win(P), win(S), w, h);
    return 1;
  }
  absDiff(cS, aux, e, w, h);
  absDiff(dS, refS, e2, w, h);
  // The saturating sum goes into E2, not E, so E keeps the single difference |cS - aux| at the
  // border that the radius-2 (5 x 5) box does not write.
  addSat(asConst(e), asConst(e2), e2, w, h);
  boxMean(asConst(e2), e, w, h, 2);
  // A weight of 64 leaves E as the box produced it.
  if (weight != 64) scale(e, weight, w, h);
  // E2 is rebuilt from the start here, discarding the sum the box read; P and S are borrowed as
  // scratch, which is why P is filled only afterward.
  fieldPairSecondError(dS, refS, eS, cS, e2, win(P), win(S), w, h);
  if (weight != 64) scale(e2, weight, w, h);
  // Must stay last: fieldPairSecondError left vpair's scratch rows in P.
  copyBlock(win(cRaw, cx, cy), win(P), w, h);
  return 1;
}

template <class T>
int fieldSame(const PlaneBuf<T>& fieldRaw, const PlaneBuf<T>& fieldSmooth, const PlaneBuf<T>& refSmooth,
              const RoiSize* roi, T weight, T offset, int32_t rx, int32_t ry, int32_t x1, int32_t y1, int32_t x2,
              int32_t y2, PlaneBuf<T>& E, PlaneBuf<T>& E2, PlaneBuf<T>& P) {
  int32_t w, h;
  if (!roiSize(roi, &w, &h) || !holdsSize(E, w, h) || !holdsSize(E2, w, h) || !holdsSize(P, w, h) ||
      !holdsBlock(refSmooth, rx, ry, w, h) || !holdsBlock(fieldSmooth, x1, y1, w, h) ||
      !holdsBlock(fieldSmooth, x2, y2, w, h) || !holdsBlock(fieldRaw, x1, y1, w, h) ||
      !holdsBlock(fieldRaw, x2, y2, w, h))
    return 0;
  if (w == 0 || h == 0) return 1;
  const auto refS = win(refSmooth, rx, ry), fs1 = win(fieldSmooth, x1, y1), fs2 = win(fieldSmooth, x2, y2);
  const auto raw1 = win(fieldRaw, x1, y1), raw2 = win(fieldRaw, x2, y2);
  const auto e = win(E), e2 = win(E2);
  // Same aliasing rule as fieldPair with three outputs and three inputs; S is neither checked nor
  // written on either path.
  if (distinctFrom(&E, {&E2, &P}) && distinctFrom(&E2, {&P}) &&
      outputsApartFrom({&E, &E2, &P}, {&fieldRaw, &fieldSmooth, &refSmooth})) {
    // Distinct records: the row kernels of field_pair_kernels.h.
    std::vector<std::conditional_t<std::is_same<T, uint8_t>::value, uint16_t, int32_t>> columns(
        static_cast<size_t>(w));
    const FieldSameArgs<T> args{{refS.p, fs1.p, fs2.p, raw1.p, raw2.p},
                                {refS.step, fs1.step, fs2.step, raw1.step, raw2.step},
                                {e.p, e2.p, win(P).p},
                                {e.step, e2.step, P.step},
                                w,
                                h,
                                weight,
                                offset,
                                columns.data()};
    fieldSameBlock(args);
    return 1;
  }
  // Stepwise path: E2 takes the mean of the two smooth differences while E keeps |refS - fs2|,
  // which survives wherever the radius-1 box does not write.
  absDiff(refS, fs1, e2, w, h);
  absDiff(refS, fs2, e, w, h);
  mean(asConst(e2), asConst(e), e2, w, h);
  boxMean(asConst(e2), e, w, h, 1);
  // E2 is free once the box has read it, so it now takes the raw difference that feeds both E and
  // the second error.
  absDiff(raw1, raw2, e2, w, h);
  addSat(asConst(e), asConst(e2), e, w, h);
  // E already holds box plus raw difference, so weight and offset apply to the sum, and to E2
  // alike.
  weighAndOffset(e, e2, weight, offset, w, h);
  mean(raw1, raw2, win(P), w, h);
  return 1;
}

// Fixed separable Gaussian of the Gauss members: columns over rows r ..
// h-1-r into S, then rows over columns q .. w-1-q (same rows) back into E;
// single-precision sums in tap order, rounded half to even, saturated.
void fixedGauss(Plane8& E, Plane8& S, int32_t w, int32_t h, const float* vTaps, int32_t vCount, const float* hTaps,
                int32_t hCount) {
  // r and q are the half-widths: 5 taps give r = 2 and 9 taps give q = 4; a block shorter than
  // vCount, such as h = 4 with 5 taps, runs no row and leaves E as it was.
  const int32_t r = vCount / 2, q = hCount / 2;
  // The vertical pass covers every column, so the horizontal pass can read S from x - q to x + q
  // within written cells; rows of S outside r .. h-1-r are left unwritten.
  for (int32_t y = r; y < h - r; ++y)
    for (int32_t x = 0; x < w; ++x) {
      float acc = 0.f;
      // Taps sum to 0.999999 for the 5-tap set, so a flat block of 100 gives 99.9999, which rounds
      // back to 100.
      for (int32_t i = 0; i < vCount; ++i) acc += vTaps[i] * float(E.at(x, y - r + i));
      S.at(x, y) = prim::saturateRound<uint8_t>(acc, 0.f, 255.f);
    }
  for (int32_t y = r; y < h - r; ++y)
    for (int32_t x = q; x < w - q; ++x) {
      float acc = 0.f;
      for (int32_t i = 0; i < hCount; ++i) acc += hTaps[i] * float(S.at(x - q + i, y));
      // Only columns q .. w-1-q of these rows change; E's other columns and rows keep their
      // unsmoothed values.
      E.at(x, y) = prim::saturateRound<uint8_t>(acc, 0.f, 255.f);
    }
}

// Each tap set is symmetric and sums to 1 within 0.000002, so smoothing keeps the level of a flat
// region.
const float kGauss3[3] = {0.274069f, 0.451863f, 0.274069f};
const float kGauss5[5] = {0.152469f, 0.221841f, 0.251379f, 0.221841f, 0.152469f};
const float kGauss9[9] = {0.081674f, 0.101645f, 0.118836f, 0.130515f, 0.134658f,
                          0.130515f, 0.118836f, 0.101645f, 0.081674f};

// Selects how fieldPair3 and fieldSame3 smooth E: blur with the caller's sigma, or fixedGauss with
// the tap sets above.
enum class Smoothing { Blur, Gauss };

int fieldPair3(const Img3& ref3, const Plane8& refSmooth, const Plane8& auxSmooth, int32_t rx, int32_t ry,
               const RoiSize* roi, float sigma, uint8_t chromaWeight, uint8_t lumaWeight, const Img3& c3,
               const Plane8& cSmooth, int32_t cx, int32_t cy, const Img3& d3, const Plane8& dSmooth, int32_t dx,
               int32_t dy, const Plane8& eSmooth, int32_t ex, int32_t ey, Plane8& E, Plane8& E2, Img3& P, Plane8& S,
               Smoothing smoothing) {
  int32_t w, h;
  // S must differ from the smooth inputs and from E because it serves both as the smoothing
  // scratch and as the S of the second error.
  if (!roiSize(roi, &w, &h) || !holdsSize(E, w, h) || !holdsSize(E2, w, h) || !holdsSize(P, w, h) ||
      !holdsSize(S, w, h) || !holdsBlock(ref3, rx, ry, w, h) || !holdsBlock(refSmooth, rx, ry, w, h) ||
      !holdsBlock(auxSmooth, rx, ry, w, h) || !holdsBlock(c3, cx, cy, w, h) || !holdsBlock(cSmooth, cx, cy, w, h) ||
      !holdsBlock(d3, dx, dy, w, h) || !holdsBlock(dSmooth, dx, dy, w, h) || !holdsBlock(eSmooth, ex, ey, w, h) ||
      !distinctFrom(&S, {&refSmooth, &auxSmooth, &cSmooth, &dSmooth, &eSmooth, &E}))
    return 0;
  if (w == 0 || h == 0) return 1;
  const auto refS = win(refSmooth, rx, ry), aux = win(auxSmooth, rx, ry), cS = win(cSmooth, cx, cy),
             dS = win(dSmooth, dx, dy), eS = win(eSmooth, ex, ey);
  // No fused path here; E2 holds the second difference only until the sum is formed, and is
  // rebuilt below.
  absDiff(aux, cS, win(E), w, h);
  absDiff(refS, dS, win(E2), w, h);
  addSat(asConst(win(E)), asConst(win(E2)), win(E), w, h);
  // Smoothing must finish before fieldPairSecondError, which overwrites S; the Gauss path uses 5
  // taps down the columns and 9 along the rows.
  if (smoothing == Smoothing::Blur)
    blur(E, sigma, S);
  else
    fixedGauss(E, S, w, h, kGauss5, 5, kGauss9, 9);
  const auto e2 = win(E2);
  // Plane 0 of P is vpair's scratch here, so the copy of c3 into P has to come after this call.
  fieldPairSecondError(dS, refS, eS, cS, e2, win(P, 0), win(S), w, h);
  // The chroma term goes into E2 only; E holds luma differences alone.
  addChromaDifference(e2, ref3, rx, ry, d3, dx, dy, chromaWeight, w, h);
  // Only weights above 64 scale: 64 or lower, say 40, leaves both errors as they are, unlike
  // fieldPair, which scales for any weight but 64.
  if (lumaWeight > 64) {
    scale(e2, lumaWeight, w, h);
    scale(win(E), lumaWeight, w, h);
  }
  // Copies all three planes of c3, overwriting the scratch left in plane 0.
  for (int k = 0; k < 3; ++k) copyBlock(win(c3, k, cx, cy), win(P, k), w, h);
  return 1;
}

int fieldSame3(const Img3& field, const Plane8& fieldSmooth, const Plane8& refSmooth, const RoiSize* roi, float sigma,
               uint8_t chromaWeight, uint8_t lumaWeight, uint8_t offset, int32_t rx, int32_t ry, int32_t x1,
               int32_t y1, int32_t x2, int32_t y2, Plane8& E, Plane8& E2, Img3& P, Plane8& S, Smoothing smoothing) {
  int32_t w, h;
  if (!roiSize(roi, &w, &h) || !holdsSize(E, w, h) || !holdsSize(E2, w, h) || !holdsSize(P, w, h) ||
      !holdsSize(S, w, h) || !holdsBlock(refSmooth, rx, ry, w, h) || !holdsBlock(fieldSmooth, x1, y1, w, h) ||
      !holdsBlock(fieldSmooth, x2, y2, w, h) || !holdsBlock(field, x1, y1, w, h) ||
      !holdsBlock(field, x2, y2, w, h) || !distinctFrom(&S, {&fieldSmooth, &refSmooth, &E}))
    return 0;
  if (w == 0 || h == 0) return 1;
  const auto refS = win(refSmooth, rx, ry);
  absDiff(refS, win(fieldSmooth, x1, y1), win(E), w, h);
  absDiff(refS, win(fieldSmooth, x2, y2), win(E2), w, h);
  // E2 serves as scratch for the second smooth difference before it takes the raw plane-0
  // difference below.
  mean(asConst(win(E)), asConst(win(E2)), win(E), w, h);
  // The Gauss path here uses the narrower 3- and 5-tap sets, so a thinner border of E stays
  // unsmoothed than in fieldPair3.
  if (smoothing == Smoothing::Blur)
    blur(E, sigma, S);
  else
    fixedGauss(E, S, w, h, kGauss3, 3, kGauss5, 5);
  const auto e = win(E), e2 = win(E2);
  absDiff(win(field, 0, x1, y1), win(field, 0, x2, y2), e2, w, h);
  // The raw plane-0 difference is added to E before the chroma term reaches E2, so E stays luma
  // only.
  addSat(asConst(e), asConst(e2), e, w, h);
  addChromaDifference(e2, field, x1, y1, field, x2, y2, chromaWeight, w, h);
  // The luma weight goes through weighAndOffset here rather than the lumaWeight > 64 test of
  // fieldPair3, so the two routines need not scale for the same weights.
  weighAndOffset(e, e2, lumaWeight, offset, w, h);
  // P is never scratch in this routine, so the means of the three field planes can be written last
  // without conflict.
  for (int k = 0; k < 3; ++k) mean(win(field, k, x1, y1), win(field, k, x2, y2), win(P, k), w, h);
  return 1;
}

}  // namespace

// The raw reference, dRaw and eRaw slots are unnamed and never read; the 8-bit and 16-bit entries
// share the fieldPair template.
int predictFieldPair_8u(const Plane8&, const Plane8& refSmooth, const Plane8& auxSmooth, int32_t rx, int32_t ry,
                        const RoiSize* roi, uint8_t weight, const Plane8& cRaw, const Plane8& cSmooth, int32_t cx,
                        int32_t cy, const Plane8&, const Plane8& dSmooth, int32_t dx, int32_t dy, const Plane8&,
                        const Plane8& eSmooth, int32_t ex, int32_t ey, Plane8& E, Plane8& E2, Plane8& P, Plane8& S) {
  return fieldPair(refSmooth, auxSmooth, rx, ry, roi, weight, cRaw, cSmooth, cx, cy, dSmooth, dx, dy, eSmooth, ex, ey,
                   E, E2, P, S);
}
int predictFieldPair_16s(const PlaneBuf<int16_t>&, const PlaneBuf<int16_t>& refSmooth,
                         const PlaneBuf<int16_t>& auxSmooth, int32_t rx, int32_t ry, const RoiSize* roi,
                         int16_t weight, const PlaneBuf<int16_t>& cRaw, const PlaneBuf<int16_t>& cSmooth, int32_t cx,
                         int32_t cy, const PlaneBuf<int16_t>&, const PlaneBuf<int16_t>& dSmooth, int32_t dx,
                         int32_t dy, const PlaneBuf<int16_t>&, const PlaneBuf<int16_t>& eSmooth, int32_t ex,
                         int32_t ey, PlaneBuf<int16_t>& E, PlaneBuf<int16_t>& E2, PlaneBuf<int16_t>& P,
                         PlaneBuf<int16_t>& S) {
  return fieldPair(refSmooth, auxSmooth, rx, ry, roi, weight, cRaw, cSmooth, cx, cy, dSmooth, dx, dy, eSmooth, ex, ey,
                   E, E2, P, S);
}
// The trailing S argument is unnamed and never touched.
int predictFieldSame_8u(const Plane8& fieldRaw, const Plane8& fieldSmooth, const Plane8& refSmooth,
                        const RoiSize* roi, uint8_t weight, uint8_t offset, int32_t rx, int32_t ry, int32_t x1,
                        int32_t y1, int32_t x2, int32_t y2, Plane8& E, Plane8& E2, Plane8& P, Plane8&) {
  return fieldSame(fieldRaw, fieldSmooth, refSmooth, roi, weight, offset, rx, ry, x1, y1, x2, y2, E, E2, P);
}
int predictFieldSame_16s(const PlaneBuf<int16_t>& fieldRaw, const PlaneBuf<int16_t>& fieldSmooth,
                         const PlaneBuf<int16_t>& refSmooth, const RoiSize* roi, int16_t weight, int16_t offset,
                         int32_t rx, int32_t ry, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         PlaneBuf<int16_t>& E, PlaneBuf<int16_t>& E2, PlaneBuf<int16_t>& P, PlaneBuf<int16_t>&) {
  return fieldSame(fieldRaw, fieldSmooth, refSmooth, roi, weight, offset, rx, ry, x1, y1, x2, y2, E, E2, P);
}

int predictFieldPair3_8u(const Img3& ref3, const Plane8& refSmooth, const Plane8& auxSmooth, int32_t rx, int32_t ry,
                         const RoiSize* roi, float sigma, uint8_t chromaWeight, uint8_t lumaWeight, const Img3& c3,
                         const Plane8& cSmooth, int32_t cx, int32_t cy, const Img3& d3, const Plane8& dSmooth,
                         int32_t dx, int32_t dy, const Img3&, const Plane8& eSmooth, int32_t ex, int32_t ey, Plane8& E,
                         Plane8& E2, Img3& P, Plane8& S) {
  return fieldPair3(ref3, refSmooth, auxSmooth, rx, ry, roi, sigma, chromaWeight, lumaWeight, c3, cSmooth, cx, cy, d3,
                    dSmooth, dx, dy, eSmooth, ex, ey, E, E2, P, S, Smoothing::Blur);
}
// The sigma slot is ignored and 0 passed on, since fixedGauss takes no sigma.
int predictFieldPairGauss3_8u(const Img3& ref3, const Plane8& refSmooth, const Plane8& auxSmooth, int32_t rx,
                              int32_t ry, const RoiSize* roi, float, uint8_t chromaWeight, uint8_t lumaWeight,
                              const Img3& c3, const Plane8& cSmooth, int32_t cx, int32_t cy, const Img3& d3,
                              const Plane8& dSmooth, int32_t dx, int32_t dy, const Img3&, const Plane8& eSmooth,
                              int32_t ex, int32_t ey, Plane8& E, Plane8& E2, Img3& P, Plane8& S) {
  return fieldPair3(ref3, refSmooth, auxSmooth, rx, ry, roi, 0.f, chromaWeight, lumaWeight, c3, cSmooth, cx, cy, d3,
                    dSmooth, dx, dy, eSmooth, ex, ey, E, E2, P, S, Smoothing::Gauss);
}
int predictFieldSame3_8u(const Img3& fieldPlanes, const Plane8& fieldSmooth, const Plane8& refSmooth,
                         const RoiSize* roi, float sigma, uint8_t chromaWeight, uint8_t lumaWeight, uint8_t offset,
                         int32_t rx, int32_t ry, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Plane8& E,
                         Plane8& E2, Img3& P, Plane8& S) {
  return fieldSame3(fieldPlanes, fieldSmooth, refSmooth, roi, sigma, chromaWeight, lumaWeight, offset, rx, ry, x1, y1,
                    x2, y2, E, E2, P, S, Smoothing::Blur);
}
int predictFieldSameGauss3_8u(const Img3& fieldPlanes, const Plane8& fieldSmooth, const Plane8& refSmooth,
                              const RoiSize* roi, float, uint8_t chromaWeight, uint8_t lumaWeight, uint8_t offset,
                              int32_t rx, int32_t ry, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Plane8& E,
                              Plane8& E2, Img3& P, Plane8& S) {
  return fieldSame3(fieldPlanes, fieldSmooth, refSmooth, roi, 0.f, chromaWeight, lumaWeight, offset, rx, ry, x1, y1,
                    x2, y2, E, E2, P, S, Smoothing::Gauss);
}

}  // namespace vx
