// The one switch of the kernels built twice, for the baseline instruction
// set and for AVX2 (chosen at run time; both give the same bits): whether
// the processor has the wide vectors and whether they are used.
// allowWideVectors(false) keeps every such kernel on its baseline build
// (the tests compare the two); it returns the previous setting.
#pragma once

namespace vx {
namespace detail {

bool processorHasWideVectors();
bool allowWideVectors(bool allow);
bool usingWideVectors();

}  // namespace detail
}  // namespace vx
