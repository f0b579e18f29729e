// Small helpers shared by the frame library's tests: filling records from
// formulas, reading them back, and a guard that checks that a test leaves no
// image block behind and no fault switch armed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "planes/planebuf.h"
#include "planes/vector_path.h"
#include "platform/prim/alloc.h"
#include "tests/engine_common/leak_checked.h"

namespace vxtest {

// Runs call() once on every vector path the processor has, the path in
// force restored afterwards (kernels on either path must agree with one
// reference).
template <class Call>
void onEveryVectorPath(Call call) {
  const vx::VectorPath picked = vx::vectorPath();
  for (vx::VectorPath path : {vx::VectorPath::Baseline, vx::VectorPath::Wide}) {
    if (!vx::setVectorPath(path)) continue;
    SCOPED_TRACE(path == vx::VectorPath::Wide ? "wide vectors" : "baseline vectors");
    call();
  }
  vx::setVectorPath(picked);
}

template <class T, class F>
void fill(vx::PlaneBuf<T>& p, F f, int samplesPerPixel = 1) {
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width * samplesPerPixel; ++x) p.row(y)[x] = static_cast<T>(f(x, y));
}
template <class T, int N, class F>
void fill(vx::PlaneSet<T, N>& p, F f) {
  for (int k = 0; k < N; ++k)
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x) p.at(k, x, y) = static_cast<T>(f(k, x, y));
}

// Row-major samples of the record (samplesPerPixel x width per row).
template <class T>
std::vector<T> samples(const vx::PlaneBuf<T>& p, int samplesPerPixel = 1) {
  std::vector<T> v;
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width * samplesPerPixel; ++x) v.push_back(p.row(y)[x]);
  return v;
}
template <class T, int N>
std::vector<T> samples(const vx::PlaneSet<T, N>& p, int k) {
  std::vector<T> v;
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) v.push_back(p.at(k, x, y));
  return v;
}

// A deterministic spread of values for fixtures.
inline int pattern(int x, int y, int salt = 0) { return (x * 37 + y * 101 + salt * 53 + 11) % 251; }

// The results of `call` with fresh blocks filled with 0x00 and with 0xFF,
// for tests that the output does not depend on what fresh memory held.
template <class Call>
auto underTwoFillPatterns(Call call) {
  prim::fault::fillFreshBlocks(0x00);
  auto first = call();
  prim::fault::fillFreshBlocks(0xFF);
  auto second = call();
  prim::fault::fillFreshBlocks(kltest::kFreshFill);
  return std::make_pair(first, second);
}

// Runs `call` with the 1st, 2nd, ... image allocation failing until a run
// needs no more allocations than were let through. Every failing run must
// throw MemoryException (the fixture checks that nothing leaked). Returns
// how many allocations one complete run makes.
template <class Call>
int expectEachAllocationFailureThrows(Call call) {
  for (int k = 1; k < 256; ++k) {
    prim::fault::failImageAllocations(k);
    bool threw = false;
    try {
      call();
    } catch (const vx::MemoryException&) {
      threw = true;
    }
    prim::fault::reset();
    if (!threw) return k - 1;
  }
  ADD_FAILURE() << "never completed";
  return -1;
}

}  // namespace vxtest
