// The engine's stage object. Each stage is one method, each in a file of its
// own: the base layer and toggle contrast (dravel_base.cpp), the details
// layer (dravel_details.cpp) and the edge layer (dravel_edge.cpp).
//
// The stages quantise float channels to 8 bits, filter them there and bring
// them back; failures are raised as klEngineError (on the calling thread,
// also for the work done in a stage's parallel region). Work images are
// locals, so they are released on every path.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"
#include "platform/prim/prim.h"

class DetailReducer {
 public:
  double levelFactor = 2.0;  // ratio between successive area scales
  int32_t levels = 3;        // number of area scales

  // Base layer: the three channels, in place. Always 0.
  int32_t Dravel(GIMG<float>* c0, GIMG<float>* c1, GIMG<float>* c2, float boost, int32_t area);
  // Feature boost on an 8-bit image, in place. Always 1.
  int32_t ToggleContrast(GIMG<unsigned char>& image, float boost);
  int32_t ToggleContrast(GIMG<unsigned char>& image, int32_t steps);

  // Details layer of the luminance plane S, in place. Always 0.
  int32_t Details(GIMG<float>& s, int32_t small, float weak, int32_t large, float strength, float exponent);
  // Area opening without the minimum shift (area > 1). Always 1.
  int32_t AreaOpen(GIMG<unsigned char>& image, int32_t area);

  // Edge layer of the three channel copies, in place. Always 0.
  int32_t Edge(GIMG<float>* q0, GIMG<float>* q1, GIMG<float>* q2, int32_t mode, float edgeArea, float strength,
               int32_t weakLevel, float smallArea, float fatten);
};

// Steps the stages share (dravel_base.cpp).
namespace dravel {

template <class T, int N>
prim::RoiSize roiOf(const IMG<T, N>& image) {
  return prim::RoiSize{image.roiWidth, image.roiHeight};
}

// Area opening of the whole image at `area` pixels (a MaxTreeFilter),
// nothing when area <= 1; KLE_AREA_FILTER when the filter fails.
void areaOpening(GIMG<unsigned char>& image, int32_t area);

// A true area opening of any image: the minimum is subtracted before the
// filter (whose root always comes out as 0) and added back after. The
// minimum shift happens even when area <= 1 filters nothing.
void areaOpeningShifted(GIMG<unsigned char>& image, int32_t area);

// One scale of the base layer: area opening of a, then the area closing of
// the result, in one chain on a itself.
void openClose(GIMG<unsigned char>& a, int32_t area);

// channel *= scale in place, then a = channel rounded half to even and
// saturated to 0..255.
void quantise(GIMG<float>& channel, float scale, GIMG<unsigned char>& a);
// channel = float(a) * scale.
void dequantise(const GIMG<unsigned char>& a, float scale, GIMG<float>& channel);

}  // namespace dravel
