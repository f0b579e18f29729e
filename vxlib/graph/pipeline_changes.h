// What a Param call does to a pipeline: it stores the new settings and
// empties the cached frames whose picture a changed value alters. A changed
// two-times value empties the two-times output; a changed de-interlacing
// value the de-interlaced frames and what is built on them; a changed chroma
// median the sources (and, in the de-interlace-then-two-times pipeline,
// every frame). A period takes effect without emptying anything, since
// frames are cached by time; a period of 0 or less is ignored.
#pragma once

#include <cstdint>

#include "graph/pipelines.h"

namespace vx {

// The two-times settings as a Param call stores them (strength already
// raised to at least 0.5, every value in its range).
struct Values2X {
  float strength, phase00Strength, balance, matchBoost, sharpen;
  int32_t slots, chromaMedian, chromaTemporal, noise;
};

template <class T>
void param2X(Rez2XPipeline<T>& p, int32_t period, const Values2X& v);
// The de-interlacing stage's period is `period`, the two-times stage's half of it.
template <class T>
void paramDI2X(RezDI2XPipeline<T>& p, int32_t period, int32_t fieldOrder, int32_t diSlots, float diStrength,
               float noiseFloor, float diBalance, const Values2X& v);
template <class T>
void paramDI(RezDIPipeline<T>& p, int32_t fieldOrder, int32_t slots, float strength, float noiseFloor, float balance,
             int32_t period);

}  // namespace vx
