// De-interlacers of caller-held frames: fields cut out of five consecutive
// frames f0 .. f4 (f2 the centre), one core run, the two output fields
// woven back.
//
// Fields (frame / line offset, di_fields3.h) by keepEven (the kept field is
// the even rows, woven with parity 0; else the odd rows, parity 1) and
// evenFirst (the even rows are the earlier field of every frame):
//   keepEven, evenFirst | current prev1 prev2 prev3 prev4 next1 next2 next3 next4
//   1, 1                | f2/0    f1/1  f1/0  f0/1  f0/0  f2/1  f3/0  f3/1  f4/0
//   1, 0                | f2/0    f2/1  f1/0  f1/1  f0/0  f3/1  f3/0  f4/1  f4/0
//   0, 1                | f2/1    f2/2  f1/1  f1/2  f0/1  f3/2  f3/1  f4/2  f4/1
//   0, 0                | f2/1    f1/2  f1/1  f0/2  f0/1  f2/2  f3/1  f3/2  f4/1
//
// deinterlaceBlockARGB_8u (frames[5], rowBytes[5], unused, out, outRowBytes,
//   frameWidth, frameHeight, x, y, bw, bh, keepEven, evenFirst, strength,
//   noiseFloor, slots, balance, showWeightSums): the block (x, y, bw, bh),
//   cut to the frame; luma fields of (bw + 76) x (bh/2 + 76, made even)
//   starting at frame position (x - 38, y - 76) through
//   deinterlaceFields_8u; the current field's chroma, interpolated between
//   its rows for the missing rows; woven into out (YCbCr when
//   showWeightSums is set, RGB otherwise). 0 (nothing written) for null
//   frames, a block that starts outside the frame or has no pixels; else 1.
// deinterlaceFramesRGB3_8u (frames[5], width, height, keepEven, evenFirst,
//   strength, noiseFloor, chromaWeight, slots, balance, sigmas,
//   showWeightSums): packed RGB frames; fields of width x height/2 through
//   deinterlaceFields3_8u; the result replaces frames[2] (rows no field row
//   reaches keep their content). The outer three rows and columns of the
//   missing field, which the core's interpolation does not reach, repeat
//   the current field. 0 for null frames or a size below 1 x 2; else 1.
// deinterlaceFramesNBestRGB3_8u (frames[5], width, height, keepEven,
//   evenFirst, weaveMode, missingStrength, keptStrength, n): as the frames
//   driver around deinterlaceFieldsNBest3_8u (missingScale 1.0, keptScale
//   0.05); weaveMode 0 weaves RGB, 1 the core's diagnostic in YCbCr, any
//   other value YCbCr without the diagnostic.
// Every plane is released on every path; MemoryException on allocation
// failure (out or frames[2] are then not written).
#pragma once

#include <cstdint>

namespace vx {

int deinterlaceBlockARGB_8u(const uint8_t* const frames[5], const int32_t rowBytes[5], int32_t unused, uint8_t* out,
                            int32_t outRowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y,
                            int32_t bw, int32_t bh, int keepEven, int evenFirst, float strength, float noiseFloor,
                            int slots, float balance, int showWeightSums);
int deinterlaceFramesRGB3_8u(uint8_t* const frames[5], int32_t width, int32_t height, int keepEven, int evenFirst,
                             float strength, float noiseFloor, float chromaWeight, int slots, float balance,
                             const float* sigmas, int showWeightSums);
int deinterlaceFramesNBestRGB3_8u(uint8_t* const frames[5], int32_t width, int32_t height, int keepEven,
                                  int evenFirst, int weaveMode, float missingStrength, float keptStrength, int n);

namespace detail {

struct FieldSource {
  int frame;       // 0 .. 4
  int lineOffset;  // 0 .. 2
};
// The nine fields current, prev1 .. prev4, next1 .. next4 of the table.
void fieldSources(int keepEven, int evenFirst, FieldSource out[9]);

}  // namespace detail
}  // namespace vx
