#include "candidates/predict_steps.h"

#include "filters/gauss_blur.h"

namespace vx {
namespace detail {

void blur(PlaneBuf<uint8_t>& E, float sigma, PlaneBuf<uint8_t>& S, BlurThreshold threshold) {
  // A float sigma of 0.8 passes the double comparison (0.8f is slightly
  // above 0.8) but not the single-precision one.
  const bool run = threshold == BlurThreshold::Double ? double(sigma) > 0.8 : sigma > 0.8f;
  if (run) gaussBlur9_8u(E, sigma, sigma, S);
}

}  // namespace detail
}  // namespace vx
