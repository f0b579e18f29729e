// Per-pixel candidate lists: for every pixel of a block, the best few
// motion-compensated guesses seen so far, ordered by error, and their blend
// into an output plane.
//
// A candidate is a set of planes of the block's size: an error plane, a
// prediction (one plane, or three planes of a Plane3Buf whose colour travels
// with its luma) and, with `hasSecondError`, a second error that moves with
// the slot and decides the candidate's weight. A smaller error is better;
// the empty error (32767 for short lists, 255 for 8-bit lists) marks a slot
// that holds nothing at that pixel.
//
// Members: CandidateList<int16_t>, CandidateList<uint8_t> (one prediction
// plane) and CandidateList3 (8-bit, three prediction planes; candidate_list3.h).
//
// Regions: every operation works on width x height: the list's planes and the
// caller's planes from their origin, except that finalise addresses the
// output at (originX, originY). A slot range (first, last) is clamped to
// 0 .. slotCount - 1 (pass kAllSlots for the end of the list); a range with
// first > last after clamping does nothing.
//
// insert(newError, newPrediction, newSecondError, first, last): per pixel,
//   the candidate lands in the first slot of the range whose error is
//   strictly greater than its own; that slot and the ones behind it move back
//   by one and slot `last` falls out. Equal errors keep the earlier
//   candidate ahead. newSecondError is read only with hasSecondError.
// clampPredictions(lower, upper, first, last): where plane 0 of a prediction
//   is above plane 0 of upper, the prediction takes upper; then, where it is
//   below lower, it takes lower (so lower wins where lower > upper). Chroma is
//   never compared.
// reset(first, last): the errors (and second errors) of the range := empty.
// finalise(scale, priorWeight, out, reference, first, last): each pixel of
//   the block of `out` at the origin becomes
//     (w0 * old + sum_k w_k * prediction_k) / (w0 + sum_k w_k)
//   with w_k the weight of slot k's second error (else its error) minus the
//   reference, if one is given:
//   - short lists: a piecewise-linear curve through exp(-(e / scale)^2)
//     (13 levels up to 5 scale), e saturated to short and at least 1,
//     w0 = priorWeight; weightSum := (sum w_k) * 32767 / slotCount;
//   - 8-bit lists: weightTable[e] = trunc(255 exp(-(e / scale)^2)), entry
//     255 := 0, e saturated at 0, w0 = 255 * priorWeight;
//     weightSum := (sum w_k) / slotCount.
//   Results and weight sums are rounded half to even and saturated. finalise
//   does not empty the slots.
//
// Results: 1 done (also for an empty block or an empty slot range); 0 refused,
// nothing written: a list whose slot count was outside 1 .. 12, a caller's
// plane that does not hold at least width x height pixels (the output at
// least originX + width by originY + height, with a non-negative origin),
// a scale that is not positive (or NaN), a priorWeight that is not finite.
// Where the weights of a pixel sum to 0 (priorWeight 0 and only zero
// weights in an 8-bit list) the output keeps its old value. Prediction
// planes start at 0, so slots that never received a candidate blend
// defined values.
//
// Allocation happens only in the constructor: MemoryException, with what
// was allocated released. A list is used by one thread at a time.
#pragma once

#include <cstdint>
#include <type_traits>

#include "candidates/candidate_rows.h"
#include "planes/planebuf.h"
#include "planes/vector_path.h"

namespace vx {

constexpr int32_t kCandidateSlots = 12;  // slot arrays always hold this many records
constexpr int32_t kAllSlots = 9999;      // a `last` that reaches the end of any list

namespace detail {

template <class T, int P>
struct CandidateRecords;
template <class T>
struct CandidateRecords<T, 1> {
  using Prediction = PlaneBuf<T>;
  using Sum = PlaneBuf<float>;
};
template <class T>
struct CandidateRecords<T, 3> {
  using Prediction = Plane3Buf<T>;
  using Sum = Plane3Buf<float>;
};

}  // namespace detail

// T: int16_t or uint8_t; P: planes of a prediction (1, or 3 for uint8_t).
template <class T, int P>
class CandidateListN {
  static_assert(std::is_same_v<T, int16_t> || std::is_same_v<T, uint8_t>, "short or unsigned char samples");
  static_assert(P == 1 || (P == 3 && std::is_same_v<T, uint8_t>), "three-plane lists are 8-bit");

 public:
  using Prediction = typename detail::CandidateRecords<T, P>::Prediction;
  using Sum = typename detail::CandidateRecords<T, P>::Sum;
  static constexpr T kEmptyError = std::is_same_v<T, int16_t> ? T(32767) : T(255);
  static constexpr int32_t kPlanes = P;

  bool keepWeightSum = false;
  bool hasSecondError = false;
  int32_t slotCount = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t tableSize = 256;
  int32_t weightTable[256] = {};
  Sum sum;
  PlaneBuf<float> weights;
  PlaneBuf<float> weightWork;
  PlaneBuf<float> valueWork;
  PlaneBuf<T> error[kCandidateSlots];
  Prediction prediction[kCandidateSlots];
  PlaneBuf<T> secondError[kCandidateSlots];
  // Work planes; what they hold after a call is not part of any result.
  PlaneBuf<T> scratch;
  PlaneBuf<uint8_t> mask;
  PlaneBuf<T> weightSum;

  // A slotCount outside 1 .. 12 gives a list without slots that refuses
  // every operation (valid() false); nothing is allocated for it.
  CandidateListN(int32_t width, int32_t height, int32_t originX, int32_t originY, int32_t slotCount,
                 int hasSecondError, int keepWeightSum);
  // Members go in reverse order of declaration: weightSum, mask, scratch,
  // the second errors, predictions and errors, then the float planes.
  ~CandidateListN() = default;

  CandidateListN(const CandidateListN&) = delete;
  CandidateListN& operator=(const CandidateListN&) = delete;

  bool valid() const { return slotCount >= 1 && slotCount <= kCandidateSlots; }

  int insert(const PlaneBuf<T>& newError, const Prediction& newPrediction, const PlaneBuf<T>& newSecondError,
             int32_t first = 0, int32_t last = kAllSlots);
  // The row form of insert, for callers that make a candidate a row at a
  // time: insertSlots clamps (first, last) as insert does and is false where
  // insert would do nothing (or refuse, for an invalid list); insertRow then
  // inserts row y of a candidate (newPrediction: P row pointers; the second
  // error is read only with hasSecondError). `columns` (width ..
  // rowSamples()) is how many samples of each row are moved: columns past
  // the width are row padding, moved along so that the row loops need no
  // scalar tail; the candidate's rows must hold that many samples.
  bool insertSlots(int32_t first, int32_t last, int32_t* f, int32_t* l) const;
  void insertRow(int32_t y, const T* newError, const T* const* newPrediction, const T* newSecondError, int32_t f,
                 int32_t l, int32_t columns);
  // Samples every row of every slot plane holds (its step), at least width.
  int32_t rowSamples() const;
  int clampPredictions(const Prediction& lower, const Prediction& upper, int32_t first = 0,
                       int32_t last = kAllSlots);
  int reset(int32_t first = 0, int32_t last = kAllSlots);
  // reference: null for none.
  int finalise(float scale, float priorWeight, Prediction& out, const PlaneBuf<T>* reference, int32_t first = 0,
               int32_t last = kAllSlots);

 private:
  // finalise's rows, compiled for each vector path.
  VX_KERNEL_BASELINE void finaliseBaseline(float scale, float priorWeight, Prediction& out,
                                           const PlaneBuf<T>* reference, int32_t first, int32_t last);
  VX_KERNEL_WIDE void finaliseWide(float scale, float priorWeight, Prediction& out, const PlaneBuf<T>* reference,
                                   int32_t first, int32_t last);
  void finaliseRowsShort(float scale, float priorWeight, Prediction& out, const PlaneBuf<T>* reference, int32_t first,
                         int32_t last);
  void finaliseRowsByte(float scale, float priorWeight, Prediction& out, const PlaneBuf<T>* reference, int32_t first,
                        int32_t last);
};

template <class T, int P>
inline void CandidateListN<T, P>::insertRow(int32_t y, const T* ne, const T* const* newPrediction, const T* ns,
                                            int32_t f, int32_t l, int32_t columns) {
  const int32_t w = columns;
  if (!hasSecondError) ns = nullptr;
  // From the last slot down, each comparison reads slot k before the shift
  // from slot k - 1 overwrites it; within a slot the error plane, which the
  // comparison reads, moves last.
  for (int32_t k = l; k >= f; --k) {
    T* e = error[k].row(y);
    if (!detail::anyBelow(ne, e, width)) continue;
    const bool hasNext = k < l;
    for (int c = 0; c < P; ++c)
      detail::shiftBelow(ne, e, newPrediction[c], detail::planeRow(prediction[k], c, y),
                         hasNext ? detail::planeRow(prediction[k + 1], c, y) : nullptr, w);
    if (ns) detail::shiftBelow(ne, e, ns, secondError[k].row(y), hasNext ? secondError[k + 1].row(y) : nullptr, w);
    detail::shiftErrorBelow(ne, e, hasNext ? error[k + 1].row(y) : nullptr, w);
  }
}

template <class T>
using CandidateList = CandidateListN<T, 1>;

extern template class CandidateListN<int16_t, 1>;
extern template class CandidateListN<uint8_t, 1>;
extern template class CandidateListN<uint8_t, 3>;

namespace detail {

// The 16-bit weight curve: exp(-(level / scale)^2) at 13 levels (each level
// the constant times scale in single precision, the last 131072), joined by
// straight lines. Writes the levels for `scale`.
constexpr int32_t kShortCurvePoints = 13;
extern const float kShortCurveValues[kShortCurvePoints];
void shortCurveLevels(float scale, float levels[kShortCurvePoints]);
// out[x] := the curve at in[x], for values from 0 up to (not including) the
// last level: values[k] + (values[k+1] - values[k]) (v - levels[k]) /
// (levels[k+1] - levels[k]) in single precision, k the interval holding v.
void applyShortCurve(const float* in, float* out, int32_t n, const float levels[kShortCurvePoints]);

// weightTable[i] = trunc(exp(-(i / scale)^2) * 255), i / scale and its
// square in extended precision, exponential and product in double; entry
// 255 := 0. scale must be positive.
void buildByteWeightTable(float scale, int32_t table[256]);

}  // namespace detail
}  // namespace vx
