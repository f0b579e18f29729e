// Moving pixels between a caller's interleaved buffer in one of the
// klPixelFormat layouts and the engine's float images.
//
// Layouts (samples unsigned, 16-bit ones in the host's range 0 .. 32768):
//   KL_RGB8 3 bytes, KL_RGB16 6, KL_ARGB8 4, KL_ARGB16 8 (colour in samples
//   1..3, sample 0 neither read nor written), KL_GRAY8 1, KL_GRAY16 2.
//   Pixel (x, y) starts at pixels + y * rowBytes + x * (bytes a pixel).
//
// Values: a sample v is read as v * s + 0.49 * s in float (s = 1/256 for 8
// bits, 1/32768 for 16 bits); the clipped readers leave the 0.49 * s out. A
// float f is written as f * 256 or f * 32768, rounded to nearest with halves
// to even and saturated to 0 .. 255 or 0 .. 65535; 16-bit results above 32768
// then become 32768. A read followed by a write gives back every sample.
//
// Sizes: a plane-based call works on the whole plane (width x height of the
// first plane, the others of the same size); the writers leave the planes
// scaled by 256 or 32768. A call that returns 0 touched nothing. Apart from
// readHostRegion and the clipped readers, which clip to the image they are
// told, the caller keeps every region inside the buffer. 16-bit buffers are
// 2-byte aligned (pointer and rowBytes).
//
// Failures: transfer images, new planes and the probe images raise the image
// allocation codes (102, 112, 113); a damaged transfer image guard row is
// parked as KLE_GUARD_DAMAGED. A primitive that refuses (a size of 0) leaves
// its target alone and is recorded only in that image's `status`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "klenhlib/img.h"
#include "platform/prim/prim.h"
#include "vxdll/include/klidravel20.h"

using HostPlanes = std::array<std::unique_ptr<GIMG<float>>, 3>;

// 3, 6, 4, 8 for KL_RGB8, KL_RGB16, KL_ARGB8, KL_ARGB16; 0 for other codes.
int32_t bytesPerPixel(int32_t format);
// 3 for the colour formats, 1 for the grey ones, 0 otherwise.
int32_t channelsOfFormat(int32_t format);
// Address of pixel (x, y) for every format (grey ones included); null for
// other codes.
const unsigned char* pixelAddress(int32_t format, const void* pixels, int32_t rowBytes, int32_t x, int32_t y);
unsigned char* pixelAddress(int32_t format, void* pixels, int32_t rowBytes, int32_t x, int32_t y);

// Makes the three planes width x height (keeping a plane that already has the
// size, replacing one that has not) and fills them from the region at (x, y)
// of the imageWidth x imageHeight image: plane (i, j) holds image pixel
// (x + i, y + j), and where that lies outside the image the nearest image
// pixel. For a format other than the four colour ones, or a region that
// misses the image, the planes are set to 0. Always returns 3.
int32_t readHostRegion(int32_t format, const void* pixels, int32_t rowBytes, int32_t imageWidth,
                       int32_t imageHeight, int32_t x, int32_t y, int32_t width, int32_t height, HostPlanes& planes);
// Reads the region of the planes' size at `first` into the planes. 1; 0 for
// a format other than the colour ones or planes missing or of unequal sizes.
int32_t readHostPixels(int32_t format, const void* first, int32_t rowBytes, GIMG<float>* const planes[3]);
// Writes the planes into the first pixels of the buffer. 1; 0 as above.
int32_t writeHostRGB(GIMG<float>* const planes[3], int32_t format, void* pixels, int32_t rowBytes);
// The same from three float buffers of `size`, each with its own row step in
// bytes; the buffers keep the scaled values.
int32_t writeHostRGBBuffers(float* const buffers[3], const int32_t steps[3], prim::RoiSize size, int32_t format,
                            void* pixels, int32_t rowBytes);

// Grey: one plane, KL_GRAY8 and KL_GRAY16 only (0 otherwise).
int32_t writeHostGray(GIMG<float>& plane, int32_t format, void* pixels, int32_t rowBytes);
int32_t readHostGray(int32_t format, const void* pixels, int32_t rowBytes, GIMG<float>& plane);

// Fill existing planes from the region of their size at (x, y) of the image,
// scaled without the 0.49 offset; where the region leaves the image the
// nearest image pixel is repeated. 1; 0 for a wrong format, planes missing or
// of unequal sizes, or a region that misses the image.
int32_t readHostRegionClipped(int32_t format, const void* pixels, int32_t rowBytes, int32_t imageWidth,
                              int32_t imageHeight, int32_t x, int32_t y, GIMG<float>* const planes[3]);
int32_t readHostGrayClipped(int32_t format, const void* pixels, int32_t rowBytes, int32_t imageWidth,
                            int32_t imageHeight, int32_t x, int32_t y, GIMG<float>& plane);

// Interleaved float image forms of the colour reader and writer.
int32_t readHostRGB3(int32_t format, const void* pixels, int32_t rowBytes, int32_t x, int32_t y, IMG3<float>& image);
int32_t writeHostRGB3(IMG3<float>& image, int32_t format, void* pixels, int32_t rowBytes);

// Makes min(count, 8) three-channel float images of width x height and
// destroys them again: raises the image allocation code when memory is short.
// Returns 1 (at once for count <= 0).
int32_t probeImageMemory(int32_t width, int32_t height, int32_t count);

// Brightens a 3-byte-a-pixel region towards the mean `target`: with the
// channel means m0, m1, m2, gain = target / (0.33 (m0 + m1 + m2) + 0.0001);
// a gain not above 1 changes nothing, else every sample becomes v * k / 64
// (k = trunc(min(gain, 4) * 64), at most 250) rounded, at most 255. Returns 1.
int32_t brightenToMean_8u(void* pixels, int32_t rowBytes, int32_t width, int32_t height, float target);
