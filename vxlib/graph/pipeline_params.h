// The settings records of the frame engine's two stages and the caller's
// progress callback. A pipeline owns one record per stage, fills it with the
// defaults below when it is built, and its frames read it afresh on every
// computation, so a changed value takes effect at the next computation.
#pragma once

#include <cstdint>

namespace vx {

// Called once per block of a computation with the user pointer last stored
// in the frame; a non-zero answer stops the computation and becomes its
// result.
using ProgressCallback = int (*)(void* user);

struct Rez2XParams {
  float strength = 4.0f;         // phases (1,0), (0,1), (1,1); the Param calls raise it to at least 0.5
  float phase00Strength = 0.0f;  // phase (0,0)
  float balance = 0.65f;         // centre frame against its neighbours
  float matchBoost = 1.1f;       // sharpening of the motion-matching planes
  float sharpen = 1.1f;          // final sharpening of the enlarged luma
  int32_t slots = 3;             // candidate slots of the super-resolution core
  int32_t chromaMedian = 1;      // chroma median mode copied into the source frames
  int32_t chromaTemporal = 0;    // chroma mode of the two-times frame: 0, 1 or 2
  int32_t noise = 0;             // Gaussian noise added to the output, in 8-bit units
};

struct RezDIParams {
  int32_t fieldOrder = 1;    // 0: the even rows are the earlier field; otherwise the odd rows
  int32_t slots = 2;         // candidate slots of the de-interlacing core
  float strength = 4.0f;     // motion-compensated refinement
  float noiseFloor = 0.03f;  // prior weight of the line average in the final blend
  float balance = 0.65f;     // current field against its neighbours
};

}  // namespace vx
