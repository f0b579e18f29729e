// Entry points of the field-pair and same-field predictions' row kernels
// (field_pair_rows.h), on the vector path in force (planes/vector_path.h);
// both paths give the same bits, since every step is exact integer
// arithmetic (or the same single-precision operations, without fused
// multiply-add).
#pragma once

#include <cstdint>

namespace vx {
namespace detail {

// The planes of one field-pair block: the six inputs at their block
// origins, the four outputs at theirs, steps in bytes; `columns` holds w
// box sums (BoxSum<T>). All planes are distinct records.
template <class T>
struct FieldPairArgs {
  enum Input { refS, aux, cRaw, cS, dS, eS };
  enum Output { E, E2, P, S };
  const T* in[6];
  int32_t inStep[6];
  T* out[4];
  int32_t outStep[4];
  int32_t w, h, weight;
  void* columns;
};

// The planes of one same-field block (predictFieldSame): inputs refS, fs1,
// fs2, raw1, raw2 at their block origins, outputs E, E2, P; `columns` holds
// w box sums. All planes are distinct records.
template <class T>
struct FieldSameArgs {
  enum Input { refS, fs1, fs2, raw1, raw2 };
  enum Output { E, E2, P };
  const T* in[5];
  int32_t inStep[5];
  T* out[3];
  int32_t outStep[3];
  int32_t w, h, weight;
  T offset;
  void* columns;
};

void fieldPairBlock(const FieldPairArgs<uint8_t>& args);
void fieldPairBlock(const FieldPairArgs<int16_t>& args);
void fieldSameBlock(const FieldSameArgs<uint8_t>& args);
void fieldSameBlock(const FieldSameArgs<int16_t>& args);
// scale(d, k) over a w x h block, k of the sample type (a byte: 0 .. 255).
void scaleBlock(uint8_t* d, int32_t step, int32_t k, int32_t w, int32_t h);
void scaleBlock(int16_t* d, int32_t step, int32_t k, int32_t w, int32_t h);

}  // namespace detail
}  // namespace vx
