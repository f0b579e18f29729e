/*
 * Moves one field, every other row, of a contiguous RGB frame to or from a packed field buffer.
 * write and read differ only in which side is strided, and copyRows does the row copies for both.
 */
#include "planes/rgb_fields.h"

#include <cstddef>
#include <cstring>

namespace vx {
namespace {

bool usable(int32_t parity, const void* frame, int32_t width, int32_t height, const void* field) {
  // Any other parity, a null pointer or an empty size makes the call do nothing, and there is no
  // result to report it.
  return (parity == 0 || parity == 1) && frame != nullptr && field != nullptr && width > 0 && height > 0;
}

// Row first + every * i of `from` to row first + every * i of `to`, for
// i < n; rows of 3 x width samples.
struct Rows {
  int32_t first, every;
  std::ptrdiff_t of(int32_t i) const { return first + static_cast<std::ptrdiff_t>(every) * i; }
};
template <class T>
void copyRows(const T* from, Rows fromRows, T* to, Rows toRows, int32_t width, int32_t n) {
  const std::ptrdiff_t row = 3 * static_cast<std::ptrdiff_t>(width);
  // Rows are 3 x width samples with no padding, so row r begins at sample r x 3 x width.
  for (int32_t i = 0; i < n; ++i) std::memcpy(to + toRows.of(i) * row, from + fromRows.of(i) * row, row * sizeof(T));
}

template <class T>
void write(int32_t parity, T* frame, int32_t width, int32_t height, const T* field) {
  // Only height / 2 rows move. Example: with height 5, parity 0 copies frame rows 0 and 2 and
  // parity 1 copies rows 1 and 3; row 4 is never touched.
  if (usable(parity, frame, width, height, field))
    copyRows(field, Rows{0, 1}, frame, Rows{parity, 2}, width, height / 2);
}
template <class T>
void read(int32_t parity, const T* frame, int32_t width, int32_t height, T* field) {
  if (usable(parity, frame, width, height, field))
    copyRows(frame, Rows{parity, 2}, field, Rows{0, 1}, width, height / 2);
}

}  // namespace

void writeFieldRGB_8u(int32_t parity, uint8_t* frame, int32_t width, int32_t height, const uint8_t* field) {
  write(parity, frame, width, height, field);
}
void writeFieldRGB_16s(int32_t parity, int16_t* frame, int32_t width, int32_t height, const int16_t* field) {
  write(parity, frame, width, height, field);
}
void readFieldRGB_8u(int32_t parity, const uint8_t* frame, int32_t width, int32_t height, uint8_t* field) {
  read(parity, frame, width, height, field);
}
void readFieldRGB_16s(int32_t parity, const int16_t* frame, int32_t width, int32_t height, int16_t* field) {
  read(parity, frame, width, height, field);
}

}  // namespace vx
