// Random settings for one tab or all of them ("I'm feeling lucky!").
#pragma once

#include <cstdint>

#include "plugin/core/filter_params.h"

namespace plugin {

// The C runtime's kind of generator: a linear congruential sequence whose
// numbers run from 0 to 32767, restarted from the seed. The platform's own
// rand() may have another range, so the settings use this one.
class CrtRandom {
 public:
  explicit CrtRandom(uint32_t seed) : state_(seed) {}
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_;
};

enum : int { kRandomDravelTab = 0, kRandomAdjustTab = 1, kRandomEdgesTab = 2, kRandomAllTabs = 100 };

// Random values into the chosen groups of params: 0 the Dravel tab's fields,
// 1 the Adjust tab's, 2 the Edges tab's, any value above 2 all three (in that
// order); a negative tab changes nothing. outputMode is never changed. Every
// field takes two numbers of the generator seeded with `seed`; the values
// stay inside the fields' ranges.
void RandomizeParams(FilterParams& params, int tab, uint32_t seed);
// The same seeded with the current time in seconds, so two calls within one
// second give the same values.
void RandomizeParams(FilterParams& params, int tab);

}  // namespace plugin
