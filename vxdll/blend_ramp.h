// Cross-fade weights for an overlap of n samples: w[k] is the weight of the
// new tile (or band) at offset k into the overlap, the old content gets
// 1 - w[k]. n = 1, 2, 3 use fixed tables; from 4 on the ramp is the
// normalised running sum of a generalised Blackman window (alpha -0.05),
// rising smoothly from exactly 0 to exactly 1.
#pragma once

#include <cstdint>
#include <vector>

std::vector<float> blendRamp(int32_t n);
