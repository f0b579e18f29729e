/*
 * Returns a plane only for an index below both planeCount and capacity; the const overload reuses
 * the non-const one, and both sample types are instantiated here.
 */
#include "graph/frame_planar.h"

namespace vx {

template <class T>
PlaneBuf<T>* CFrameP<T>::getPlane(int32_t index) {
  if (index < 0 || index >= planeCount || index >= kFramePlaneCapacity) return nullptr;
  return &planes[index];
}

template <class T>
const PlaneBuf<T>* CFrameP<T>::getPlane(int32_t index) const {
  return const_cast<CFrameP<T>*>(this)->getPlane(index);
}

template class CFrameP<uint8_t>;
template class CFrameP<int16_t>;

}  // namespace vx
