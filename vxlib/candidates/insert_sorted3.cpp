/*
 * Inserts a candidate error and its three-plane prediction into per-pixel lists kept in ascending
 * error order, for byte and short samples. Both exported entry points forward to one template,
 * which checks every record against newError's size and then walks each pixel from the last slot
 * to the first, moving larger entries one slot down and dropping the last.
 */
#include "candidates/insert_sorted3.h"

#include "planes/block_arith.h"

namespace vx {
namespace {

using detail::holdsSize;

template <class T>
int insert3(const PlaneBuf<T>& newError, PlaneBuf<T>* errors, const Plane3Buf<T>& newPrediction,
            Plane3Buf<T>* predictions, int32_t n, PlaneBuf<uint8_t>& mask) {
  const int32_t w = newError.width, h = newError.height;
  // A bad newError is refused before n is looked at, so n <= 0 still returns 0 here.
  if (!holdsSize(newError, w, h)) return 0;
  if (n <= 0) return 1;
  if (errors == nullptr || predictions == nullptr || !holdsSize(newPrediction, w, h) || !holdsSize(mask, w, h))
    return 0;
  for (int32_t k = 0; k < n; ++k)
    if (!holdsSize(errors[k], w, h) || !holdsSize(predictions[k], w, h)) return 0;
  // This comes after the checks, so an empty block with bad lists still returns 0.
  if (w == 0 || h == 0) return 1;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const T e = newError.at(x, y);
      bool below = false;
      // For errors 1,5,9 and e = 4: k = 2 drops 9 and writes 4, k = 1 moves 5 down and writes 4,
      // and k = 0 fails, leaving 1,4,5.
      for (int32_t k = n - 1; k >= 0; --k) {
        below = e < errors[k].at(x, y);
        if (!below) continue;
        if (k + 1 < n) {
          errors[k + 1].at(x, y) = errors[k].at(x, y);
          for (int c = 0; c < 3; ++c) predictions[k + 1].at(c, x, y) = predictions[k].at(c, x, y);
        }
        errors[k].at(x, y) = e;
        for (int c = 0; c < 3; ++c) predictions[k].at(c, x, y) = newPrediction.at(c, x, y);
      }
      // below keeps only the k = 0 comparison, so 255 marks a new best; the example above gives 0.
      mask.at(x, y) = below ? 255 : 0;
    }
  return 1;
}

}  // namespace

int insertSorted3_8u(const PlaneBuf<uint8_t>& newError, PlaneBuf<uint8_t>* errors,
                     const Plane3Buf<uint8_t>& newPrediction, Plane3Buf<uint8_t>* predictions, int32_t n,
                     PlaneBuf<uint8_t>& mask) {
  return insert3(newError, errors, newPrediction, predictions, n, mask);
}
int insertSorted3_16s(const PlaneBuf<int16_t>& newError, PlaneBuf<int16_t>* errors,
                      const Plane3Buf<int16_t>& newPrediction, Plane3Buf<int16_t>* predictions, int32_t n,
                      PlaneBuf<uint8_t>& mask) {
  return insert3(newError, errors, newPrediction, predictions, n, mask);
}

}  // namespace vx
