/*
 * Builds the two-times chroma plane. Four phase planes of the source size are filled row by row in
 * parallel from each sample's pair averages. They are merged into out, and then out's last row and
 * column are replicated from the ones before.
 */
#include "twotimes/chroma_2x.h"

#include "colour/phase_movers.h"
#include "planes/parallel_for.h"
#include "planes/plane_border.h"

namespace vx {
namespace {

inline int mergeT(const PlaneBuf<uint8_t>* p, PlaneBuf<uint8_t>& d) { return mergePhases_8u(p[0], p[1], p[2], p[3], d); }
inline int mergeT(const PlaneBuf<int16_t>* p, PlaneBuf<int16_t>& d) {
  return mergePhases_16s(p[0], p[1], p[2], p[3], d);
}
inline int replicateT(PlaneBuf<uint8_t>& p, int32_t t, int32_t b, int32_t l, int32_t r) {
  return replicateBorder_8u(p, t, b, l, r);
}
inline int replicateT(PlaneBuf<int16_t>& p, int32_t t, int32_t b, int32_t l, int32_t r) {
  return replicateBorder_16s(p, t, b, l, r);
}

template <class T>
void enlargeChroma(const PlaneBuf<T>& m, PlaneBuf<T>& out) {
  const int32_t w = m.width, h = m.height;
  PlaneBuf<T> ph[4];
  for (auto& p : ph) p.resize(w, h);
  // Each row writes only its own row of the four phase planes, so rows can run in any order.
  parallelFor(h, [&](int32_t y) {
    for (int32_t x = 0; x < w; ++x) {
      const T mv = m.at(x, y);
      T phase[4];
      // A neighbour past the right or bottom edge is the sample itself. At x = w - 1, for example,
      // phase 1 is the mean of v with v.
      chromaPhases2X(mv, x + 1 < w ? m.at(x + 1, y) : mv, y + 1 < h ? m.at(x, y + 1) : mv, phase);
      for (int k = 0; k < 4; ++k) ph[k].at(x, y) = phase[k];
    }
  });
  mergeT(ph, out);
  // Fills one row at the bottom and one column at the right of out from their inner neighbours.
  replicateT(out, 0, 1, 0, 1);
}

}  // namespace

void enlargeChroma2X_8u(const PlaneBuf<uint8_t>& m, PlaneBuf<uint8_t>& out) { enlargeChroma(m, out); }
void enlargeChroma2X_16s(const PlaneBuf<int16_t>& m, PlaneBuf<int16_t>& out) { enlargeChroma(m, out); }

}  // namespace vx
