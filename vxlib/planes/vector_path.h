// Which vector instructions the hot frame kernels run with. Each such kernel
// is compiled twice from one body: for the baseline instruction set and for
// AVX2 (x86 only), the processor's answer deciding at run time. Both forms
// do the same integer operations, and the same float operations in the same
// order (AVX2 without fused multiply-add), so their results are equal bit for
// bit; tests switch the path to prove it.
//
// VX_KERNEL_BASELINE / VX_KERNEL_WIDE mark the two instantiations of a body;
// both flatten the body (every call inside is inlined where it can be), so
// the row loops it calls are compiled for the wrapper's instruction set.
#pragma once

namespace vx {

enum class VectorPath { Baseline, Wide };

// The path kernels take now: Wide when the processor has AVX2, unless set.
VectorPath vectorPath();
bool vectorPathAvailable(VectorPath path);
// Selects a path for the whole process (tests, benchmarks); false, and no
// change, for a path the processor lacks. Not to be called while kernels run.
bool setVectorPath(VectorPath path);

// Calls baseline(args...) or wide(args...) by the current path.
template <class F, class... A>
decltype(auto) dispatchKernel(F* baseline, F* wide, A&&... args) {
  return (vectorPath() == VectorPath::Wide ? wide : baseline)(static_cast<A&&>(args)...);
}

}  // namespace vx

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VX_KERNEL_BASELINE __attribute__((flatten))
#define VX_KERNEL_WIDE __attribute__((target("avx2"), flatten))
#else
#define VX_KERNEL_BASELINE
#define VX_KERNEL_WIDE
#endif
