// Kernels compiled twice from one body inside a single source file: for the
// baseline instruction set and, through a function attribute, for AVX2
// (x86 only), the choice made at run time by one switch, the vector path.
// Both forms do the same integer operations, and the same float operations
// in the same order (AVX2 without fused multiply-add), so their results are
// equal bit for bit; tests switch the path to prove it.
//
// VX_KERNEL_BASELINE / VX_KERNEL_WIDE mark the two instantiations of a body;
// both flatten the body (every call inside is inlined where it can be), so
// the row loops it calls are compiled for the wrapper's instruction set and
// no out-of-line copy built for one set stands in for the other's.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VX_WIDE_KERNELS 1
#define VX_KERNEL_BASELINE __attribute__((flatten))
#define VX_KERNEL_WIDE __attribute__((target("avx2"), flatten))
#else
#define VX_WIDE_KERNELS 0
#define VX_KERNEL_BASELINE
#define VX_KERNEL_WIDE
#endif

namespace vx {

enum class VectorPath { Baseline, Wide };

namespace detail {
bool processorHasWideVectors();
bool wideVectorsSelected();
void selectWideVectors(bool wide);
}  // namespace detail

// The path in force: wide where the processor has AVX2, unless a test or
// benchmark selected the baseline.
inline VectorPath vectorPath() {
  return detail::wideVectorsSelected() ? VectorPath::Wide : VectorPath::Baseline;
}
inline bool vectorPathAvailable(VectorPath path) {
  return path == VectorPath::Baseline || detail::processorHasWideVectors();
}
// Selects a path for the whole process (tests, benchmarks); false, and no
// change, for a path the processor lacks. Not to be called while kernels run.
inline bool setVectorPath(VectorPath path) {
  if (!vectorPathAvailable(path)) return false;
  detail::selectWideVectors(path == VectorPath::Wide);
  return true;
}

// Calls baseline(args...) or wide(args...) by the current path.
template <class F, class... A>
decltype(auto) dispatchKernel(F* baseline, F* wide, A&&... args) {
  return (vectorPath() == VectorPath::Wide ? wide : baseline)(static_cast<A&&>(args)...);
}

}  // namespace vx
