// The engine's stage object. Each stage is one method, each in a file of its
// own: the base layer and toggle contrast (dravel_base.cpp), the details
// layer (dravel_details.cpp) and the edge layer (dravel_edge.cpp).
#pragma once

#include <cstdint>

#include "klenhlib/img.h"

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
