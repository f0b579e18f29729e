// The baseline instruction set's field-pair kernels and the dispatch.
#define VX_FIELD_PAIR_LANES baseline
#include "candidates/field_pair_rows.h"

namespace vx {
namespace detail {

namespace baseline {
void fieldPairBlock(const FieldPairArgs<uint8_t>& args) { fieldPairBlock<uint8_t>(args); }
void fieldPairBlock(const FieldPairArgs<int16_t>& args) { fieldPairBlock<int16_t>(args); }
void fieldSameBlock(const FieldSameArgs<uint8_t>& args) { fieldSameBlock<uint8_t>(args); }
void fieldSameBlock(const FieldSameArgs<int16_t>& args) { fieldSameBlock<int16_t>(args); }
}  // namespace baseline

#ifdef VX_NO_WIDE_VECTORS
namespace avx2 {
void fieldPairBlock(const FieldPairArgs<uint8_t>& args) { baseline::fieldPairBlock(args); }
void fieldPairBlock(const FieldPairArgs<int16_t>& args) { baseline::fieldPairBlock(args); }
void fieldSameBlock(const FieldSameArgs<uint8_t>& args) { baseline::fieldSameBlock(args); }
void fieldSameBlock(const FieldSameArgs<int16_t>& args) { baseline::fieldSameBlock(args); }
}  // namespace avx2
#endif

void fieldPairBlock(const FieldPairArgs<uint8_t>& args) {
  if (usingWideVectors())
    avx2::fieldPairBlock(args);
  else
    baseline::fieldPairBlock(args);
}
void fieldPairBlock(const FieldPairArgs<int16_t>& args) {
  if (usingWideVectors())
    avx2::fieldPairBlock(args);
  else
    baseline::fieldPairBlock(args);
}

void fieldSameBlock(const FieldSameArgs<uint8_t>& args) {
  if (usingWideVectors())
    avx2::fieldSameBlock(args);
  else
    baseline::fieldSameBlock(args);
}
void fieldSameBlock(const FieldSameArgs<int16_t>& args) {
  if (usingWideVectors())
    avx2::fieldSameBlock(args);
  else
    baseline::fieldSameBlock(args);
}

void scaleBlock(uint8_t* d, int32_t step, int32_t k, int32_t w, int32_t h) { baseline::scaleBlock(d, step, k, w, h); }
void scaleBlock(int16_t* d, int32_t step, int32_t k, int32_t w, int32_t h) { baseline::scaleBlock(d, step, k, w, h); }

}  // namespace detail
}  // namespace vx
