// The effect parameters of the engine-entry tests: the record as the plug-in
// sends it for an untouched picture, and the entry called with a record.
#pragma once

#include "vxdll/include/klidravel20.h"

namespace entrytest {

// Every stage off; contrast, saturation and the two inverse boosts at 1.
inline klEffectParams untouchedParams() {
  klEffectParams p{};
  p.contrast = 1;
  p.saturation = 1;
  p.inverseSaturationBoost = 1;
  p.inverseDetailsBoost = 1;
  return p;
}

inline klResult runEntryWith(const klImageDesc* d, const klEffectParams& p) {
  return klCallDravelRGB2(&klDravelRGB2, d, &p);
}
inline klResult runEntry(const klImageDesc* d) { return runEntryWith(d, untouchedParams()); }

}  // namespace entrytest
