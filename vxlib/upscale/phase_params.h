// One float a phase of a two-times image, in the phase order (0,0), (1,0),
// (0,1), (1,1) (index px + 2 py): per-phase strengths, base weights or
// balances of the two-times kernels.
#pragma once

namespace vx {

struct PhaseParams {
  float value[4] = {0.f, 0.f, 0.f, 0.f};

  float& operator[](int phase) { return value[phase]; }
  float operator[](int phase) const { return value[phase]; }
};

}  // namespace vx
