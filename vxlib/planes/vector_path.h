// Kernels compiled twice from one body inside a single source file: for the
// baseline instruction set and, through a function attribute, for AVX2
// (x86 only). The switch between the two is the one of wide_vectors.h, so
// these kernels and the ones built from a separate AVX2 source file always
// take the same path. Both forms do the same integer operations, and the
// same float operations in the same order (AVX2 without fused multiply-add),
// so their results are equal bit for bit; tests switch the path to prove it.
//
// VX_KERNEL_BASELINE / VX_KERNEL_WIDE mark the two instantiations of a body;
// both flatten the body (every call inside is inlined where it can be), so
// the row loops it calls are compiled for the wrapper's instruction set.
#pragma once

#include "planes/wide_vectors.h"

namespace vx {

enum class VectorPath { Baseline, Wide };

inline VectorPath vectorPath() { return detail::usingWideVectors() ? VectorPath::Wide : VectorPath::Baseline; }
inline bool vectorPathAvailable(VectorPath path) {
  return path == VectorPath::Baseline || detail::processorHasWideVectors();
}
// Selects a path for the whole process (tests, benchmarks); false, and no
// change, for a path the processor lacks. Not to be called while kernels run.
inline bool setVectorPath(VectorPath path) {
  if (!vectorPathAvailable(path)) return false;
  detail::allowWideVectors(path == VectorPath::Wide);
  return true;
}

// Calls baseline(args...) or wide(args...) by the current path.
template <class F, class... A>
decltype(auto) dispatchKernel(F* baseline, F* wide, A&&... args) {
  return (vectorPath() == VectorPath::Wide ? wide : baseline)(static_cast<A&&>(args)...);
}

}  // namespace vx

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(VX_NO_WIDE_VECTORS)
#define VX_KERNEL_BASELINE __attribute__((flatten))
#define VX_KERNEL_WIDE __attribute__((target("avx2"), flatten))
#else
#define VX_KERNEL_BASELINE
#define VX_KERNEL_WIDE
#endif
