// The three channel planes the colour stages work on in place.
//
// The stages take an array of three pointers to float planes of one size.
// They work on the area the three regions of interest share (each from its
// own origin, with its own row stride); for planes made for one tile that is
// the whole tile. Planes that differ therefore never lead a stage outside
// any of them.
#pragma once

#include <algorithm>

#include "klenhlib/img.h"
#include "platform/prim/prim.h"

// The area the three regions share; empty when a pointer is null.
inline prim::RoiSize commonRegion(GIMG<float>* const planes[3]) {
  if (!planes || !planes[0] || !planes[1] || !planes[2]) return {0, 0};
  prim::RoiSize r{planes[0]->roiWidth, planes[0]->roiHeight};
  for (int c = 1; c < 3; ++c) {
    r.width = std::min(r.width, planes[c]->roiWidth);
    r.height = std::min(r.height, planes[c]->roiHeight);
  }
  return {std::max(r.width, 0), std::max(r.height, 0)};
}

inline bool isEmpty(prim::RoiSize r) { return r.width <= 0 || r.height <= 0; }
