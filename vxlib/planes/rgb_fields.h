// One field (every second row) of an interleaved RGB frame buffer: rows of
// exactly 3 x width samples one after another, frame row r beginning at
// sample 3 x width x r; the field buffer holds height / 2 such rows.
//
// write: field row i goes to frame row parity + 2 i; read: frame row
// parity + 2 i goes to field row i; for i < height / 2 (integer division).
// A parity other than 0 or 1, a null buffer or a size of 0 or less does
// nothing.
#pragma once

#include <cstdint>

namespace vx {

void writeFieldRGB_8u(int32_t parity, uint8_t* frame, int32_t width, int32_t height, const uint8_t* field);
void writeFieldRGB_16s(int32_t parity, int16_t* frame, int32_t width, int32_t height, const int16_t* field);
void readFieldRGB_8u(int32_t parity, const uint8_t* frame, int32_t width, int32_t height, uint8_t* field);
void readFieldRGB_16s(int32_t parity, const int16_t* frame, int32_t width, int32_t height, int16_t* field);

}  // namespace vx
