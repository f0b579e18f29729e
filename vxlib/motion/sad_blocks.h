// The block SADs of the motion searches, on the vector path in force
// (planes/vector_path.h); the same sums on either path.
#pragma once

#include <cstdint>

namespace vx {
namespace detail {

int64_t blockSad(const uint8_t* a, int32_t aStep, const uint8_t* b, int32_t bStep, int32_t w, int32_t h);
int64_t blockSad(const int16_t* a, int32_t aStep, const int16_t* b, int32_t bStep, int32_t w, int32_t h);

}  // namespace detail
}  // namespace vx
