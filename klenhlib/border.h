// Border padding: fill the margins of an image from its inner rows and
// columns, in place. Top margin rows copy the first kept row, bottom margin
// rows the last kept row; then in every row (margin rows included) the left
// margin columns copy the first kept column and the right margin columns the
// last kept one. A margin of 0 (or less) leaves that side alone.
//
// Margins that leave no kept row (top + bottom >= height) or no kept column
// (left + right >= width) have nothing to copy from: the image is left
// unchanged and the result is prim::kSizeErr. Success is prim::kOk.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"

// Raw-pointer forms: (pixels, row step in bytes, width, height, top, bottom, left, right).
int padBorder_8u(uint8_t* pixels, int32_t step, int32_t width, int32_t height, int32_t top, int32_t bottom, int32_t left, int32_t right);
int padBorder3_8u(uint8_t* pixels, int32_t step, int32_t width, int32_t height, int32_t top, int32_t bottom, int32_t left, int32_t right);
int padBorder_32s(int32_t* pixels, int32_t step, int32_t width, int32_t height, int32_t top, int32_t bottom, int32_t left, int32_t right);

// Image forms work on the region of interest and take (left, top, right, bottom).
int padBorder_32f(GIMG<float>& img, int32_t left, int32_t top, int32_t right, int32_t bottom);
int padBorder3_32f(IMG3<float>& img, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Margins outside the region of interest: `top` rows above it copy its first
// row and `bottom` rows below it its last row (over the region's width); then
// `left` columns before it and `right` columns after it, over those rows,
// copy its first and last column. Refused (kSizeErr, nothing written) when
// the margins do not lie inside the image.
int padBorderOut_8u(GIMG<unsigned char>& img, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Copies min(w, W) x min(h, H) pixels from source to destination (full image
// sizes, from their region origins), then extends the last copied row down
// and the last copied column right over the destination. Returns 1.
int copyExtend_32f(const GIMG<float>& source, GIMG<float>& destination);
