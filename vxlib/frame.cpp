/*
 * Checks that the first n slots of a frame list hold non-null frames with times of 0 or more.
 */
#include "vxlib/frame.h"

namespace vx {

int32_t FrameList::allInputsValid(int32_t n) const {
  for (int32_t i = 0; i < n; ++i) {
    if (i >= count || i >= kFrameListCapacity) return 0;
    const Frame* f = items[i];
    if (f == nullptr || f->time < 0) return 0;
  }
  return 1;
}

}  // namespace vx
