// Small three-plane fixtures for the colour-stage tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "dravel_reference.h"
#include "engine_common/errors/klerror.h"
#include "klenhlib/img.h"
#include "platform/prim/alloc.h"

namespace colourtest {

using Rgb = std::array<float, 3>;

// Three planes of one size; p is the array the stages take.
struct Planes {
  Planes(int32_t w, int32_t h) : c0(w, h), c1(w, h), c2(w, h) {}
  // One pixel per colour, in one row.
  explicit Planes(const std::vector<Rgb>& colours) : Planes(static_cast<int32_t>(colours.size()), 1) {
    for (size_t i = 0; i < colours.size(); ++i) set(static_cast<int32_t>(i), 0, colours[i]);
  }
  void set(int32_t x, int32_t y, Rgb v) {
    *c0.pixel(x, y) = v[0];
    *c1.pixel(x, y) = v[1];
    *c2.pixel(x, y) = v[2];
  }
  Rgb get(int32_t x, int32_t y) const { return {*c0.pixel(x, y), *c1.pixel(x, y), *c2.pixel(x, y)}; }
  GIMG<float> c0, c1, c2;
  GIMG<float>* const p[3] = {&c0, &c1, &c2};
};

// Clean fault switches at the start, no leaks and no parked guard report at
// the end.
using LeakCheck = kltest::LeakChecked;

// Runs f with both allocators failing from their next call on and returns the
// code it raised (0 when it raised none).
template <class F>
int codeWhenAllocationsFail(F&& f, long firstImageCall = 1, long firstHeapCall = 1) {
  prim::fault::failImageAllocations(firstImageCall, -1);
  prim::fault::failHeapAllocations(firstHeapCall, -1);
  int code = 0;
  try {
    f();
  } catch (const kl::klEngineError& e) {
    code = e.code;
  }
  prim::fault::reset();
  return code;
}

}  // namespace colourtest
