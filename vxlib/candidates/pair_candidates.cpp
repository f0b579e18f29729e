#include "candidates/pair_candidates.h"

#include <algorithm>

#include "candidates/predict_steps.h"
#include "planes/block_arith.h"
#include "planes/vector_path.h"

namespace vx {
namespace {

using namespace detail;

// Byte forms of absDiff1 and mean1 that stay in 8-bit lanes (twice the
// lanes of the 16-bit sums): the floor of the mean is (a & b) + ((a ^ b) >> 1),
// and an odd sum with an odd floor rounds up to the even neighbour.
inline uint8_t absDiffByte(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>(std::max(a, b) - std::min(a, b));
}
inline uint8_t meanByte(uint8_t a, uint8_t b) {
  const uint8_t odd = a ^ b;
  const uint8_t q = static_cast<uint8_t>((a & b) + (odd >> 1));
  return static_cast<uint8_t>(q + (odd & q & 1));
}

// scale8u in plain 16-bit lanes: v * k / 64 rounded half to even is
// (s + 31 + (s / 64 odd)) / 64 for s = v * k <= 255 * 255 - 32.
inline uint8_t scaleByte(uint8_t v, uint16_t k) {
  const uint16_t s = static_cast<uint16_t>(v * k);
  const uint16_t q = static_cast<uint16_t>((s + 31 + ((s >> 6) & 1)) >> 6);
  return static_cast<uint8_t>(std::min<uint16_t>(q, 255));
}

void errorRow(const uint8_t* __restrict r, const uint8_t* __restrict a, const uint8_t* __restrict b, int32_t k,
              uint8_t* __restrict out, int32_t w) {
  if (k > 64) {
    const uint16_t k16 = static_cast<uint16_t>(k);
    for (int32_t x = 0; x < w; ++x)
      out[x] = scaleByte(meanByte(meanByte(absDiffByte(r[x], a[x]), absDiffByte(r[x], b[x])), absDiffByte(a[x], b[x])),
                         k16);
  } else {
    for (int32_t x = 0; x < w; ++x)
      out[x] = meanByte(meanByte(absDiffByte(r[x], a[x]), absDiffByte(r[x], b[x])), absDiffByte(a[x], b[x]));
  }
}

// The 16-bit forms of absDiff1, mean1 and scale1Narrow in plain 32-bit
// arithmetic (no boolean rounding terms, so the loops vectorise): the
// difference saturated to the short range, then its magnitude at most
// 32767; the floor of the mean plus one for an odd sum with an odd floor
// (the mean of two shorts is a short); v * k / 64 rounded half to even as
// (p + 31 + (p / 64 odd)) >> 6, saturated.
inline int16_t absDiffShort(int16_t a, int16_t b) {
  const int32_t d = std::min(std::max(int32_t(a) - int32_t(b), -32768), 32767);
  return static_cast<int16_t>(std::min(d < 0 ? -d : d, 32767));
}
inline int16_t meanShort(int16_t a, int16_t b) {
  const int32_t s = int32_t(a) + int32_t(b), q = s >> 1;
  return static_cast<int16_t>(q + (s & q & 1));
}
inline int16_t scaleShort(int16_t v, int32_t k) {
  const int32_t p = int32_t(v) * k;
  return static_cast<int16_t>(std::min(std::max((p + 31 + ((p >> 6) & 1)) >> 6, -32768), 32767));
}

void errorRow(const int16_t* __restrict r, const int16_t* __restrict a, const int16_t* __restrict b, int32_t k,
              int16_t* __restrict out, int32_t w) {
  if (k > 64) {
    for (int32_t x = 0; x < w; ++x)
      out[x] = scaleShort(
          meanShort(meanShort(absDiffShort(r[x], a[x]), absDiffShort(r[x], b[x])), absDiffShort(a[x], b[x])), k);
  } else {
    for (int32_t x = 0; x < w; ++x)
      out[x] = meanShort(meanShort(absDiffShort(r[x], a[x]), absDiffShort(r[x], b[x])), absDiffShort(a[x], b[x]));
  }
}

void meanRow(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out, int32_t w) {
  for (int32_t x = 0; x < w; ++x) out[x] = meanByte(a[x], b[x]);
}
void meanRow(const int16_t* __restrict a, const int16_t* __restrict b, int16_t* __restrict out, int32_t w) {
  for (int32_t x = 0; x < w; ++x) out[x] = meanShort(a[x], b[x]);
}

// Calls row(x0, n) over [0, w) in runs whose lengths are multiples of
// kLanes (32 bytes), the last run overlapping the one before it instead of
// leaving a short tail: for row steps whose output is not one of their
// inputs, computing a sample twice gives the same sample.
constexpr int32_t kLaneBytes = 32;
inline int32_t roundUp(int32_t n, int32_t run) { return (n + run - 1) / run * run; }
template <class T, class F>
inline void overlappedRuns(int32_t w, F row) {
  constexpr int32_t lanes = kLaneBytes / static_cast<int32_t>(sizeof(T));
  if (w < lanes) {
    row(0, w);
    return;
  }
  const int32_t whole = w / lanes * lanes;
  row(0, whole);
  if (whole < w) row(w - lanes, lanes);
}

// Nearest integer to a 5 x 5 sum / 25 (sums are never negative).
inline uint8_t boxValue(uint16_t sum) { return static_cast<uint8_t>(static_cast<uint16_t>(sum + 12) / 25); }
inline int16_t boxValue(int32_t sum) { return static_cast<int16_t>(nearestTwentyFifth(sum)); }

// Interior of a box row from the five median rows around it.
template <class T, class S>
void boxRow(const T* const m[5], S* __restrict columns, T* __restrict out, int32_t w) {
  const T *__restrict m0 = m[0], *__restrict m1 = m[1], *__restrict m2 = m[2], *__restrict m3 = m[3],
                      *__restrict m4 = m[4];
  for (int32_t x = 0; x < w; ++x) columns[x] = static_cast<S>(S(m0[x]) + S(m1[x]) + S(m2[x]) + S(m3[x]) + S(m4[x]));
  for (int32_t x = 2; x < w - 2; ++x)
    out[x] = boxValue(static_cast<S>(columns[x - 2] + columns[x - 1] + columns[x] + columns[x + 1] + columns[x + 2]));
}

// One candidate's rows: the blocks it reads, its weight, the list and the
// row buffers of a PairCandidates.
template <class T, class S>
struct PairJob {
  CandidateList<T>* list;
  const T *ref, *a, *b;  // first pixels of the three blocks
  int32_t refStep, aStep, bStep;
  int32_t w, h, columns, weight, first, last;
  int32_t rowBegin, rowEnd;  // the list rows to insert
  PlaneBuf<T>*error, *median, *box, *mean;
  PlaneBuf<S>* sums;
};

// The row steps of one vector path, each a function of its own: a row loop
// compiled inside one large function could land in a copy the compiler did
// not vectorise.
template <class T, class S>
struct RowSteps {
  void (*error)(const T* r, const T* a, const T* b, int32_t weight, T* out, int32_t w);
  void (*median)(const T* up, const T* mid, const T* down, T* out, int32_t n);
  void (*box)(const T* const rows[5], S* sums, T* out, int32_t n);
  void (*mean)(const T* a, const T* b, T* out, int32_t w);
  void (*insert)(CandidateList<T>& list, int32_t y, const T* error, const T* prediction, const T* second,
                 int32_t first, int32_t last, int32_t columns);
};

#define VX_PAIR_ROW_STEPS(ATTR, NAME)                                                                                \
  template <class T>                                                                                                 \
  ATTR void errorSteps##NAME(const T* r, const T* a, const T* b, int32_t k, T* out, int32_t w) {                     \
    overlappedRuns<T>(w, [&](int32_t x0, int32_t n) { errorRow(r + x0, a + x0, b + x0, k, out + x0, n); });          \
  }                                                                                                                  \
  template <class T>                                                                                                 \
  ATTR void medianSteps##NAME(const T* up, const T* mid, const T* down, T* out, int32_t n) {                         \
    medianCrossRow(up, mid, down, out, n);                                                                           \
  }                                                                                                                  \
  template <class T, class S>                                                                                        \
  ATTR void boxSteps##NAME(const T* const rows[5], S* sums, T* out, int32_t n) {                                     \
    boxRow(rows, sums, out, n);                                                                                      \
  }                                                                                                                  \
  template <class T>                                                                                                 \
  ATTR void meanSteps##NAME(const T* a, const T* b, T* out, int32_t w) {                                             \
    overlappedRuns<T>(w, [&](int32_t x0, int32_t n) { meanRow(a + x0, b + x0, out + x0, n); });                      \
  }                                                                                                                  \
  template <class T>                                                                                                 \
  ATTR void insertSteps##NAME(CandidateList<T>& list, int32_t y, const T* error, const T* prediction,                \
                              const T* second, int32_t first, int32_t last, int32_t columns) {                       \
    const T* const planes[1] = {prediction};                                                                         \
    list.insertRow(y, error, planes, second, first, last, columns);                                                  \
  }                                                                                                                  \
  template <class T, class S>                                                                                        \
  constexpr RowSteps<T, S> rowSteps##NAME = {&errorSteps##NAME<T>, &medianSteps##NAME<T>, &boxSteps##NAME<T, S>,    \
                                             &meanSteps##NAME<T>, &insertSteps##NAME<T>};

VX_PAIR_ROW_STEPS(VX_KERNEL_BASELINE, Baseline)
VX_PAIR_ROW_STEPS(VX_KERNEL_WIDE, Wide)
#undef VX_PAIR_ROW_STEPS

// Step y makes error row y, median row y - 1 and inserts row y - 3, whose
// box reads the median rows y - 5 .. y - 1. For the list rows b0 .. b1 - 1
// the steps run from y = b0 - 3 (the first error row a box there reads) to
// b1 + 2, making only the median rows b0 - 2 .. b1 + 1 and error rows below
// b1 + 3 that those boxes read. The rows of the candidate's own buffers are
// computed out to `columns` (padding past w, whose values are never read for
// a sample inside w), so their loops have no scalar tail.
template <class T, class S>
void streamPair(const PairJob<T, S>& j, const RowSteps<T, S>& steps) {
  const int32_t w = j.w, h = j.h, columns = j.columns;
  // The median and box loops run over whole 32-byte runs (x = 1 .. span and
  // 2 .. span + 1), into the buffers' slack.
  const int32_t span = roundUp(w, kLaneBytes / static_cast<int32_t>(sizeof(T)));
  T* const box = j.box->row(0);
  T* const mean = j.mean->row(0);
  S* const sums = j.sums->row(0);
  const int32_t b0 = j.rowBegin, b1 = j.rowEnd;
  const int32_t errorEnd = std::min(h, b1 + 3), medianBegin = std::max(0, b0 - 2), medianEnd = std::min(h, b1 + 2);
  for (int32_t y = std::max(0, b0 - 3); y < b1 + 3; ++y) {
    if (y < errorEnd)
      steps.error(prim::rowPtr(j.ref, j.refStep, y), prim::rowPtr(j.a, j.aStep, y), prim::rowPtr(j.b, j.bStep, y),
                  j.weight, j.error->row(y % 3), w);
    const int32_t m = y - 1;
    if (m >= medianBegin && m < medianEnd) {
      const T* src = j.error->row(m % 3);
      T* out = j.median->row(m % 5);
      if (m == 0 || m == h - 1) {
        std::copy(src, src + w, out);
      } else {
        steps.median(j.error->row((m - 1) % 3), src, j.error->row((m + 1) % 3), out, span + 2);
        out[0] = src[0];
        if (w > 1) out[w - 1] = src[w - 1];
      }
    }
    const int32_t b = y - 3;
    if (b < b0 || b >= b1) continue;
    const T* med = j.median->row(b % 5);
    if (b < 2 || b >= h - 2 || w < 5) {
      std::copy(med, med + w, box);
    } else {
      const T* rows[5] = {j.median->row((b - 2) % 5), j.median->row((b - 1) % 5), med, j.median->row((b + 1) % 5),
                          j.median->row((b + 2) % 5)};
      steps.box(rows, sums, box, span + 4);
      box[0] = med[0];
      box[1] = med[1];
      box[w - 2] = med[w - 2];
      box[w - 1] = med[w - 1];
    }
    steps.mean(prim::rowPtr(j.a, j.aStep, b), prim::rowPtr(j.b, j.bStep, b), mean, w);
    steps.insert(*j.list, b, box, mean, med, j.first, j.last, columns);
  }
}

// Row buffers reach past the width to a whole number of 64-byte runs, at
// least what any list row of that width holds, plus 64 bytes of slack for
// the median and box loops.
template <class T>
int32_t paddedWidth(int32_t width) {
  return roundUp(std::max(width, 1), 64 / static_cast<int32_t>(sizeof(T)));
}
template <class T>
constexpr int32_t kSlack = 64 / static_cast<int32_t>(sizeof(T));

}  // namespace

template <class T>
PairCandidates<T>::PairCandidates(int32_t width, int32_t height)
    : width_(width),
      height_(height),
      padded_(paddedWidth<T>(width)),
      error_(padded_ + kSlack<T>, 3),
      median_(padded_ + kSlack<T>, 5),
      box_(padded_ + kSlack<T>, 1),
      mean_(padded_, 1),
      columns_(padded_ + kSlack<T>, 1) {}

template <class T>
int PairCandidates<T>::insert(CandidateList<T>& list, const PlaneBuf<T>& ref, int32_t rx, int32_t ry,
                              const PlaneBuf<T>& fa, int32_t ax, int32_t ay, const PlaneBuf<T>& fb, int32_t bx,
                              int32_t by, T weight, int32_t first, int32_t last) {
  return insertRows(list, ref, rx, ry, fa, ax, ay, fb, bx, by, weight, first, last, 0, height_);
}

template <class T>
int PairCandidates<T>::insertRows(CandidateList<T>& list, const PlaneBuf<T>& ref, int32_t rx, int32_t ry,
                                  const PlaneBuf<T>& fa, int32_t ax, int32_t ay, const PlaneBuf<T>& fb, int32_t bx,
                                  int32_t by, T weight, int32_t first, int32_t last, int32_t rowBegin,
                                  int32_t rowEnd) {
  const int32_t w = width_, h = height_;
  if (list.width != w || list.height != h || !holdsBlock(ref, rx, ry, w, h) || !holdsBlock(fa, ax, ay, w, h) ||
      !holdsBlock(fb, bx, by, w, h) || !list.valid() || rowBegin < 0 || rowEnd > h)
    return 0;
  if (rowBegin >= rowEnd) return 1;
  int32_t f = 0, l = 0;
  if (!list.insertSlots(first, last, &f, &l)) return 1;
  const int32_t columns = std::min(padded_, list.rowSamples());
  const PairJob<T, ColumnSum> job{&list,   ref.row(ry) + rx, fa.row(ay) + ax, fb.row(by) + bx, ref.step, fa.step,
                                  fb.step, w,                h,                columns,          weight,   f,
                                  l,       rowBegin,         rowEnd,           &error_,          &median_, &box_,
                                  &mean_,  &columns_};
  streamPair(job, vectorPath() == VectorPath::Wide ? rowStepsWide<T, ColumnSum> : rowStepsBaseline<T, ColumnSum>);
  return 1;
}

template class PairCandidates<uint8_t>;
template class PairCandidates<int16_t>;

}  // namespace vx
