// The field-pair kernels built for AVX2 (this file alone is compiled with
// -mavx2; field_pair_kernels.cpp calls it only on processors that have it).
#define VX_FIELD_PAIR_LANES avx2
#include "candidates/field_pair_rows.h"

namespace vx {
namespace detail {
namespace avx2 {
void fieldPairBlock(const FieldPairArgs<uint8_t>& args) { fieldPairBlock<uint8_t>(args); }
void fieldPairBlock(const FieldPairArgs<int16_t>& args) { fieldPairBlock<int16_t>(args); }
void fieldSameBlock(const FieldSameArgs<uint8_t>& args) { fieldSameBlock<uint8_t>(args); }
void fieldSameBlock(const FieldSameArgs<int16_t>& args) { fieldSameBlock<int16_t>(args); }
}  // namespace avx2
}  // namespace detail
}  // namespace vx
