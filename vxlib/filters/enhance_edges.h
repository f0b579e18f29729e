// Sharpening of a caller's pixel buffer in place, through EnhEdgeYUV (or,
// for one channel, EnhEdge alone).
//
// Each filter reads its samples into three float planes (plane 0 luma,
// planes 1 and 2 chroma), scaled by its input scale; the filters with a
// margin make the planes 16 pixels wider and higher, put the image at (8, 8)
// and repeat its nearest pixel into every margin sample, corners included.
// An EnhEdgeYUV
// takes the twelve settings (below) and processes the whole planes; the
// image area goes back, times the output scale, into the samples it came
// from. Nothing else in the buffer is touched, and the buffer is written
// only after every allocation of the call, so a MemoryException leaves it
// unchanged.
//
// The twelve settings, each double narrowed to float: detail weight, eps
// (a positive eps stored as it is, without EnhEdge's lower bound; 0, a
// negative eps or NaN take that bound, 0.00001), sigma x, sigma y, gain
// (into the luma EnhEdge; its limit stays 1000 and its scales 1), chroma
// sigma x, chroma sigma y, shift x, shift y, align radius x, align radius y,
// align threshold.
//
// | filter             | samples (plane 0, 1, 2)              | margin | in scale      | back to samples                         |
// | enhanceEdgesRGB    | R, G, B, 8- or 16-bit unsigned; rows  | none   | 1/256, 1/32768 | YUV back to RGB, x 256 or x 32768,     |
// |                    | `stride` samples apart; RGB -> YUV    |        |               | 0 .. 255 or 0 .. 32767, truncated      |
// | enhanceEdges_16s   | Y, U, V shorts, 6 bytes a pixel       | none   | 1/65536       | x 65536, -32767 .. 32767, truncated    |
// | enhanceEdges_32s   | three int32, 12 bytes a pixel         | 8      | 1/65536       | x 65536, truncated (saturated to int32) |
// | enhanceEdges_8u    | three bytes at x * pixelStep          | none   | 1/255.1 (float)| x 255.1f with the product formed      |
// |                    |                                       |        |               | exactly, 0 .. 255, truncated           |
// | enhanceEdgesARGB   | samples 1, 2, 3 of four (0 untouched) | 8      | 1/255, 1/32768 | x 1/scale (float); 16-bit: above 32768 |
// |                    | type 0: 8-bit, 1: 16-bit unsigned     |        |               | -> 32768; rounded, saturated           |
// Truncations and roundings map NaN to 0.
//
// enhanceEdgesChannel sharpens one sample of every pixel (type 0: bytes,
// 1: 16-bit unsigned; samplesPerPixel 1, 3 or 4) with EnhEdge(sigma x,
// sigma y, eps, 1, 1) (eps raised to 0.00001 when below), its detail weight
// and gain from the arguments, on planes with an 8-pixel replicated margin
// scaled by 1/255 or 2^-15; back x 255 or x 32768 (16-bit values above 32768
// become 32768), rounded and saturated.
//
// Results: 1 done (also for an image of zero width or height: nothing to
// do); 0 refused, buffer unchanged: a bad type or sample count, a null
// pointer, a negative width or height, a row stride shorter than a row or a
// pixel step shorter than a pixel. Images smaller than the sharpening's
// minimum sizes (7 x 7, and 2 r + 1 for the realignment) pass through the
// conversions with the steps that cannot run skipped.
#pragma once

#include <cstdint>

namespace vx {

int enhanceEdgesRGB(int32_t is16, void* pixels, int32_t strideSamples, int32_t width, int32_t height,
                    double detailWeight, double eps, double sigmaX, double sigmaY, double gain, double chromaSigmaX,
                    double chromaSigmaY, int32_t shiftX, int32_t shiftY, double alignRadiusX, double alignRadiusY,
                    double alignThreshold);
int enhanceEdges_16s(int16_t* pixels, int32_t strideBytes, int32_t width, int32_t height, double detailWeight,
                     double eps, double sigmaX, double sigmaY, double gain, double chromaSigmaX, double chromaSigmaY,
                     int32_t shiftX, int32_t shiftY, double alignRadiusX, double alignRadiusY, double alignThreshold);
int enhanceEdges_32s(int32_t* pixels, int32_t strideBytes, int32_t width, int32_t height, double detailWeight,
                     double eps, double sigmaX, double sigmaY, double gain, double chromaSigmaX, double chromaSigmaY,
                     int32_t shiftX, int32_t shiftY, double alignRadiusX, double alignRadiusY, double alignThreshold);
int enhanceEdges_8u(uint8_t* pixels, int32_t pixelStep, int32_t strideBytes, int32_t width, int32_t height,
                    double detailWeight, double eps, double sigmaX, double sigmaY, double gain, double chromaSigmaX,
                    double chromaSigmaY, int32_t shiftX, int32_t shiftY, double alignRadiusX, double alignRadiusY,
                    double alignThreshold);
int enhanceEdgesARGB(int32_t type, void* pixels, int32_t strideBytes, int32_t width, int32_t height,
                     double detailWeight, double eps, double sigmaX, double sigmaY, double gain, double chromaSigmaX,
                     double chromaSigmaY, int32_t shiftX, int32_t shiftY, double alignRadiusX, double alignRadiusY,
                     double alignThreshold);
int enhanceEdgesChannel(int32_t type, void* firstSample, int32_t samplesPerPixel, int32_t strideBytes, int32_t width,
                        int32_t height, double detailWeight, double eps, double sigmaX, double sigmaY, double gain);

}  // namespace vx
