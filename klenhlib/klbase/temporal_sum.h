// Five-frame temporal sums: every inner frame i (2 .. count - 3) of a
// sequence becomes
//   w0 f(i - 2) + w1 f(i - 1) + w2 f(i) + w3 f(i + 1) + w4 f(i + 2)
// of the input frames f (never of an already changed frame), accumulated in
// single precision in the order w2 f(i), w0 f(i - 2), w1 f(i - 1),
// w3 f(i + 1), w4 f(i + 2). Frames 0, 1, count - 2 and count - 1 keep their
// values; with count <= 4 nothing changes.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"

// Return 0 when done. Return -1 and change nothing when fewer than two
// frames are given (the sum always reads the first two), when frames or
// weights are null, or when a frame differs in size from the first or has a
// region of interest that is not the whole image. Raise the image codes
// when the work images cannot be made.
int32_t temporalSum5C3_32f(IMG3<float>* const* frames, int32_t count, const float weights[5]);
int32_t temporalSum5_32f(GIMG<float>* const* frames, int32_t count, const float weights[5]);
