// Pair candidates streamed into a candidate list: the candidate that
// predictPair_8u/_16s (or predictPairSame_*, with frameA = frameB) makes
// and CandidateList::insert then takes, built a row at a time and inserted
// row by row, so no plane of the candidate is ever written whole.
//
// insert(list, ref, rx, ry, frameA, ax, ay, frameB, bx, by, weight, first,
// last) leaves the list exactly as
//   predictPair(ref, frameA, frameB, weight, rx, ry, ax, ay, bx, by, E, P, S1, S2);
//   list.insert(E, P, S1, first, last);
// with E, P, S1, S2 of the list's size (distinct planes) leaves it: the
// error is the 5 x 5 box of the cross median (S1), the second error that
// median. Returns 1 when the candidate was made (also when the list takes
// nothing of it), 0 when predictPair would refuse it (a block outside its
// plane) or the list would refuse the insert; nothing is inserted then.
//
// The rows live in a PairCandidates object made for one list size; the
// object is for one thread at a time. MemoryException when its rows cannot
// be allocated.
#pragma once

#include <cstdint>
#include <type_traits>

#include "candidates/candidate_list.h"
#include "planes/planebuf.h"

namespace vx {

template <class T>
class PairCandidates {
  static_assert(std::is_same_v<T, int16_t> || std::is_same_v<T, uint8_t>, "short or unsigned char samples");

 public:
  // Column sums of five rows: 5 x 255 fits 16 bits, 5 x 32767 does not.
  using ColumnSum = std::conditional_t<std::is_same_v<T, uint8_t>, uint16_t, int32_t>;

  PairCandidates(int32_t width, int32_t height);

  int insert(CandidateList<T>& list, const PlaneBuf<T>& ref, int32_t rx, int32_t ry, const PlaneBuf<T>& frameA,
             int32_t ax, int32_t ay, const PlaneBuf<T>& frameB, int32_t bx, int32_t by, T weight, int32_t first,
             int32_t last);
  // insert for the list rows rowBegin .. rowEnd - 1 only (0 <= rowBegin,
  // rowEnd <= height, else 0): those rows end as insert leaves them, the
  // others are not touched. Bands of rows of one list may run on several
  // threads, each with its own PairCandidates.
  int insertRows(CandidateList<T>& list, const PlaneBuf<T>& ref, int32_t rx, int32_t ry, const PlaneBuf<T>& frameA,
                 int32_t ax, int32_t ay, const PlaneBuf<T>& frameB, int32_t bx, int32_t by, T weight, int32_t first,
                 int32_t last, int32_t rowBegin, int32_t rowEnd);

 private:
  int32_t width_, height_, padded_;
  PlaneBuf<T> error_;   // three rows of the raw error, row y in y % 3
  PlaneBuf<T> median_;  // five rows of the cross median, row y in y % 5
  PlaneBuf<T> box_;     // one row: the error that the list compares
  PlaneBuf<T> mean_;    // one row: the prediction
  PlaneBuf<ColumnSum> columns_;
};

extern template class PairCandidates<uint8_t>;
extern template class PairCandidates<int16_t>;

}  // namespace vx
