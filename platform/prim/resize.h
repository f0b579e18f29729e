// Resizing one-channel images to a given destination size (the conventions of
// prim.h hold). Both kinds are separable: a horizontal pass over every source
// row into a float work image, then a vertical pass into the destination.
// Coordinates are pixel centres: destination pixel i sits at source position
// (i + 0.5) * srcLen / dstLen - 0.5 on its axis; taps that fall outside the
// source take its nearest edge pixel.
//
// * Super: super-sampling; each destination pixel is the area-weighted mean
//   of the source pixels its footprint [i, i + 1) * srcLen / dstLen covers
//   (meant for reductions).
// * Lanczos: three-lobe Lanczos windowed sinc, sinc(t) sinc(t / 3) for
//   |t| < 3; on an axis that shrinks the kernel is stretched by
//   srcLen / dstLen so that it also filters out what the smaller grid cannot
//   hold.
// The weights of each destination pixel are normalised to sum 1; results are
// rounded to nearest (halves to even) and saturated to the element type.
//
// The work image is supplied by the caller: a float image of the size
// resizeWorkSize() gives (width in floats, rows), with any step of at least
// width * 4 bytes. It holds the intermediate rows and the weight tables, so a
// resize allocates nothing.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

enum class ResizeKind { Super, Lanczos };

// Size of the work image; kSizeErr (and 0 x 0) for a size of 0 or less or a
// work image whose rows or row bytes do not fit 32 bits.
Status resizeWorkSize(RoiSize src, RoiSize dst, ResizeKind kind, RoiSize* work);

Status resize_8u(const uint8_t* src, int32_t srcStep, RoiSize srcSize, uint8_t* dst, int32_t dstStep, RoiSize dstSize,
                 ResizeKind kind, float* work, int32_t workStep);
Status resize_16u(const uint16_t* src, int32_t srcStep, RoiSize srcSize, uint16_t* dst, int32_t dstStep,
                  RoiSize dstSize, ResizeKind kind, float* work, int32_t workStep);

}  // namespace prim
