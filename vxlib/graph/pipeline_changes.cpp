/*
 * Applies new parameter values to the three pipelines. Each param function first compares the
 * incoming values with the stored record, marks the affected frames empty or clears their caches,
 * and only then stores the values and pushes the median mode into every source. Float settings
 * that move less than a per-setting limit count as unchanged, so their cached frames survive. The
 * comparison has to come before the store, because once stored the record already equals the new
 * values.
 */
#include "graph/pipeline_changes.h"

#include <cmath>

namespace vx {
namespace {

// A change counts only when the absolute difference exceeds limit: 1.00 to 1.08 with limit 0.1 is
// no change, 1.00 to 1.15 is.
bool differs(float a, float b, double limit) { return std::fabs(a - b) > limit; }

// A value that changes the two-times picture (chromaMedian only changes the
// sources).
bool changes2X(const Rez2XParams& p, const Values2X& v) {
  return differs(v.strength, p.strength, 0.1) || differs(v.phase00Strength, p.phase00Strength, 0.1) ||
         differs(v.balance, p.balance, 0.05) || differs(v.matchBoost, p.matchBoost, 0.02) ||
         differs(v.sharpen, p.sharpen, 0.02) || v.slots != p.slots || v.chromaTemporal != p.chromaTemporal ||
         v.noise != p.noise;
}

// Copies every value, chromaMedian included, into the record that the next comparison is made
// against.
void store2X(Rez2XParams& p, const Values2X& v) {
  p.strength = v.strength;
  p.phase00Strength = v.phase00Strength;
  p.balance = v.balance;
  p.matchBoost = v.matchBoost;
  p.sharpen = v.sharpen;
  p.slots = v.slots;
  p.chromaMedian = v.chromaMedian;
  p.chromaTemporal = v.chromaTemporal;
  p.noise = v.noise;
}

// fieldOrder and slots compare exactly; strength and balance within 0.05 and noiseFloor within
// 0.01 are treated as unchanged.
bool changesDI(const RezDIParams& p, int32_t fieldOrder, int32_t slots, float strength, float noiseFloor,
               float balance) {
  return fieldOrder != p.fieldOrder || slots != p.slots || differs(strength, p.strength, 0.05) ||
         differs(noiseFloor, p.noiseFloor, 0.01) || differs(balance, p.balance, 0.05);
}

void storeDI(RezDIParams& p, int32_t fieldOrder, int32_t slots, float strength, float noiseFloor, float balance) {
  p.fieldOrder = fieldOrder;
  p.slots = slots;
  p.strength = strength;
  p.noiseFloor = noiseFloor;
  p.balance = balance;
}

template <class T>
void setSourceMedian(FrameList& sources, int32_t chromaMedian, int32_t perField) {
  for (int32_t i = 0; i < sources.count; ++i) {
    CFrameYUVfromARGB<T>& s = sourceAt<T>(sources, i);
    s.perField = perField;
    s.chromaMedian = chromaMedian;
  }
}

// The median a source applies for a stored mode: none at 0 or below, modes
// above 3 act as 3.
int32_t effectiveMedian(int32_t mode) { return mode <= 0 ? 0 : (mode > 3 ? 3 : mode); }

// Whether a source would filter differently with this mode than it did. The
// sources' own value is compared, not the parameter record's: the record
// starts at 1 while the sources start unfiltered at 0, so the first Param
// with the defaults must empty the unfiltered sources a Proc cached.
template <class T>
bool sourceMedianChanges(FrameList& sources, int32_t chromaMedian) {
  for (int32_t i = 0; i < sources.count; ++i)
    if (effectiveMedian(sourceAt<T>(sources, i).chromaMedian) != effectiveMedian(chromaMedian)) return true;
  return false;
}

// emptyAll only marks the frame times empty, while clearAll calls each frame's clearCache.
void emptyAll(FrameList& list) {
  for (int32_t i = 0; i < list.count; ++i) list.items[i]->time = FrameTimeEmpty;
}
void clearAll(FrameList& list) {
  for (int32_t i = 0; i < list.count; ++i) list.items[i]->clearCache();
}

}  // namespace

template <class T>
void param2X(Rez2XPipeline<T>& p, int32_t period, const Values2X& v) {
  // A period of zero or below keeps the current one.
  if (period > 0) p.depend->period = period;
  if (changes2X(*p.params, v)) p.output->time = FrameTimeEmpty;
  if (sourceMedianChanges<T>(*p.sources, v.chromaMedian)) emptyAll(*p.sources);
  // Stored only after both comparisons; stored first, the record would already equal v and no
  // change would ever be seen.
  store2X(*p.params, v);
  // perField 0: the sources of this pipeline filter whole frames.
  setSourceMedian<T>(*p.sources, v.chromaMedian, 0);
}

template <class T>
void paramDI2X(RezDI2XPipeline<T>& p, int32_t period, int32_t fieldOrder, int32_t diSlots, float diStrength,
               float noiseFloor, float diBalance, const Values2X& v) {
  if (period > 0) {
    // The two-times stage runs at half the de-interlacing period, by integer division: 50 gives
    // 25, 5 gives 2.
    p.diDepend->period = period;
    p.depend->period = period / 2;
  }
  // A de-interlacing change empties the field frames and the output, since the output is built
  // from those fields.
  if (changesDI(*p.diParams, fieldOrder, diSlots, diStrength, noiseFloor, diBalance)) {
    emptyAll(*p.fields);
    p.output->time = FrameTimeEmpty;
  }
  if (changes2X(*p.params, v)) p.output->time = FrameTimeEmpty;
  // A median change clears the caches of the sources, the fields and the output instead of only
  // emptying their times.
  if (sourceMedianChanges<T>(*p.sources, v.chromaMedian)) {
    clearAll(*p.sources);
    clearAll(*p.fields);
    p.output->clearCache();
  }
  storeDI(*p.diParams, fieldOrder, diSlots, diStrength, noiseFloor, diBalance);
  store2X(*p.params, v);
  // perField 1: the sources of this pipeline filter even and odd rows as separate fields.
  setSourceMedian<T>(*p.sources, v.chromaMedian, 1);
}

template <class T>
void paramDI(RezDIPipeline<T>& p, int32_t fieldOrder, int32_t slots, float strength, float noiseFloor, float balance,
             int32_t period) {
  if (period > 0) p.depend->period = period;
  // paramDI takes no median mode, so only the output depends on these values.
  if (changesDI(*p.params, fieldOrder, slots, strength, noiseFloor, balance)) p.output->time = FrameTimeEmpty;
  storeDI(*p.params, fieldOrder, slots, strength, noiseFloor, balance);
}

template void param2X(Rez2XPipeline<uint8_t>&, int32_t, const Values2X&);
template void param2X(Rez2XPipeline<int16_t>&, int32_t, const Values2X&);
template void paramDI2X(RezDI2XPipeline<uint8_t>&, int32_t, int32_t, int32_t, float, float, float, const Values2X&);
template void paramDI2X(RezDI2XPipeline<int16_t>&, int32_t, int32_t, int32_t, float, float, float, const Values2X&);
template void paramDI(RezDIPipeline<uint8_t>&, int32_t, int32_t, float, float, float, int32_t);
template void paramDI(RezDIPipeline<int16_t>&, int32_t, int32_t, float, float, float, int32_t);

}  // namespace vx
