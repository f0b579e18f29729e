/*
 * Checks the region size itself, then leaves the table lookup to the platform primitive and turns
 * its status into 1 (done) or 0.
 */
#include "planes/plane_lut.h"

#include "platform/prim/lut.h"

namespace vx {

int applyLut_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, const RoiSize* size,
                const uint8_t* table) {
  if (size == nullptr) return 0;
  if (size->width <= 0 || size->height <= 0) return 1;
  return prim::lut_8u(src, srcStep, dst, dstStep, *size, table) == prim::kOk ? 1 : 0;
}

}  // namespace vx
