// Reading tiles of an interleaved KL_RGB8 or KL_RGB16 source into float
// samples of about 0..1 (the arithmetic of pixel_formats.h).
#pragma once

#include <cstdint>

#include "klenhlib/img.h"

// Reads the tile at (x, y) into the three planes (tile size from plane 0;
// the planes must share it): sample v becomes (v + 0.49) / 256 for KL_RGB8 and
// (v + 0.49) / 32768 for KL_RGB16, and the part of the tile beyond the image
// repeats the last column and row. Returns 1, or 0 for another format or a
// position outside the image.
int32_t getBlock(int32_t format, const unsigned char* src, int32_t srcStride, int32_t width, int32_t height, int32_t x,
                 int32_t y, GIMG<float>* const planes[3]);
// Row y of the source from column x, n pixels, into interleaved floats with
// getBlock's arithmetic (the caller keeps the pixels inside the image).
void readSourceRow(int32_t format, const unsigned char* src, int32_t srcStride, int32_t x, int32_t y, int32_t n,
                   float* rgb);
// The same into one three-channel tile.
int32_t getBlock3(int32_t format, const unsigned char* src, int32_t srcStride, int32_t width, int32_t height, int32_t x,
                  int32_t y, IMG3<float>* tile);
