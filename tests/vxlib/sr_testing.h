// Per-phase parameter records for the super-resolution core tests.
#pragma once

#include "vxlib/phase_params.h"

namespace vxtest {

inline vx::PhaseParams params(float a, float b, float c, float d) {
  vx::PhaseParams p;
  p[0] = a;
  p[1] = b;
  p[2] = c;
  p[3] = d;
  return p;
}
inline vx::PhaseParams all(float v) { return params(v, v, v, v); }

}  // namespace vxtest
