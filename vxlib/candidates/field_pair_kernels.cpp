// The field-pair kernels built for each vector path, and the dispatch.
#include "candidates/field_pair_kernels.h"

#include "candidates/field_pair_rows.h"
#include "planes/vector_path.h"

namespace vx {
namespace detail {
namespace {

// Each wrapper compiles the same row template under one vector path's code-generation attribute.
template <class T>
VX_KERNEL_BASELINE void fieldPairBaseline(const FieldPairArgs<T>& args) {
  fieldPairRows<T>(args);
}
template <class T>
VX_KERNEL_WIDE void fieldPairWide(const FieldPairArgs<T>& args) {
  fieldPairRows<T>(args);
}
// The same-field wrappers mirror the field-pair ones for FieldSameArgs.
template <class T>
VX_KERNEL_BASELINE void fieldSameBaseline(const FieldSameArgs<T>& args) {
  fieldSameRows<T>(args);
}
template <class T>
VX_KERNEL_WIDE void fieldSameWide(const FieldSameArgs<T>& args) {
  fieldSameRows<T>(args);
}

}  // namespace

// dispatchKernel picks the baseline or wide instance for the path in force and calls it with args.
// The other three entry points follow the same pattern.
void fieldPairBlock(const FieldPairArgs<uint8_t>& args) {
  dispatchKernel(&fieldPairBaseline<uint8_t>, &fieldPairWide<uint8_t>, args);
}
void fieldPairBlock(const FieldPairArgs<int16_t>& args) {
  dispatchKernel(&fieldPairBaseline<int16_t>, &fieldPairWide<int16_t>, args);
}
void fieldSameBlock(const FieldSameArgs<uint8_t>& args) {
  dispatchKernel(&fieldSameBaseline<uint8_t>, &fieldSameWide<uint8_t>, args);
}
void fieldSameBlock(const FieldSameArgs<int16_t>& args) {
  dispatchKernel(&fieldSameBaseline<int16_t>, &fieldSameWide<int16_t>, args);
}

// scaleBlock has a single build with no per-path variant; it forwards straight to scaleRows.
void scaleBlock(uint8_t* d, int32_t step, int32_t k, int32_t w, int32_t h) { scaleRows(d, step, k, w, h); }
void scaleBlock(int16_t* d, int32_t step, int32_t k, int32_t w, int32_t h) { scaleRows(d, step, k, w, h); }

}  // namespace detail
}  // namespace vx
