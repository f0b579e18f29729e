// The older whole-buffer entry klDravelRGB (declared in the public header):
// renders the effect in place on one interleaved buffer of KL_RGB8, KL_RGB16,
// KL_ARGB8 or KL_ARGB16 pixels (sample 0 of the four-sample formats is
// neither read nor written).
//
// * Images with a side of 1920 or more are cut into tiles of at most
//   1280 x 1280 per axis (computeTiles); each tile's result is weighted with a
//   separable Bartlett window (plus 1e-6) and summed into full-size float
//   accumulators, which are normalised by the summed weights. A tile longer
//   than the image (an axis shorter than 1920 that is not a multiple of 4)
//   starts before the image: it reads the nearest image pixels there and only
//   its part inside the image is accumulated.
// * Smaller images run through the tile pipeline in one piece, the even
//   top-left part (width and height rounded down to even); a last odd column
//   or row keeps its input.
// * The buffer is written once, at the end; every other way out leaves it
//   byte for byte as it was, and releases everything exactly once.
// * Progress goes 100, then per tile, to at most 1000 (the whole road reports
//   100, 300 and 900); a zero answer cancels.
#pragma once

#include <cstdint>

#include "vxdll/include/klidravel20.h"

namespace kl {

// klDravelRGB's results beside KL_DONE, KL_CANCELLED, e - 1000 for an engine
// failure e and KL_ERR_UNKNOWN for any other failure: no memory for an
// accumulator in either allocator; a pixel format other than the four colour
// ones (refused before anything runs); arguments that break the caller's
// obligations: a null buffer, a sampling step below 1, a width or height
// below 2, a row step shorter than a row, a 16-bit buffer or row step that is
// not 2-byte aligned, a buffer that does not fit the address space, or an
// accumulator (width x height x 4 bytes) larger than the allocation callback's
// int32 size can express.
enum : int32_t {
  KL_DRAVEL_NO_ACCUMULATOR = -1,
  KL_DRAVEL_BAD_FORMAT = -2,
  KL_DRAVEL_BAD_ARGUMENTS = KL_ERR_PARAMS,
};

// Images with a side of at least this many pixels take the tiled road.
constexpr int32_t kWholeBufferTileSide = 1920;

}  // namespace kl

