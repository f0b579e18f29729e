// Blocks copied between interleaved three-sample RGB buffers and
// four-sample frames. Pitches are in samples (bytes for 8 bits, shorts for
// 16 bits): frame pixel (X, Y) begins at sample Y * framePitch + 4 X, buffer
// pixel (X, Y) at sample Y * bufferPitch + 3 X. The frame samples used are
// 1, 2, 3 (alpha first; `ARGB` names) or 0, 1, 2 (`RGBX` names); the other
// sample is never touched.
//
// Writers (buffer to frame): frame pixel (x + j, y + i) takes buffer pixel
// (bufferX + j, bufferY + i) for i < h, j < w. Nothing is clipped.
//   rgbToARGBBlockClamp_16s writes a negative sample as 0.
// Results: 1 done (also for an empty block); 0, nothing written, when a
// pointer is null, an origin is negative, or a row of the block does not
// fit the row its pitch gives (4 (x + w) > framePitch,
// 3 (bufferX + w) > bufferPitch).
//
// Readers (frame to buffer): the buffer receives the w x h block whose
// origin (x, y) in the frame of frameWidth x frameHeight may be negative or
// let the block pass the right or bottom edge. The frame pixels inside the
// block are copied; the block columns left (right) of the frame take the
// first (last) copied column, then the rows above (below) take the first
// (last) copied row, over the full width.
//   argbToRGBBlockClamp_16s reads a negative sample (a stored value above
//   32767) as 32767.
// Results: 1 done (also for an empty block); 0, nothing written, for null
// pointers, a frame that is empty or whose pitch is shorter than a pixel row,
// a buffer pitch shorter than 3 w, or a block that does not overlap the
// frame.
#pragma once

#include <cstdint>

namespace vx {

int rgbToARGBBlockClamp_16s(int16_t* frame, int32_t framePitch, int32_t x, int32_t y, int32_t w, int32_t h,
                            const int16_t* rgb, int32_t bufferPitch, int32_t bufferX, int32_t bufferY);
int rgbToARGBBlock_16s(int16_t* frame, int32_t framePitch, int32_t x, int32_t y, int32_t w, int32_t h,
                       const int16_t* rgb, int32_t bufferPitch, int32_t bufferX, int32_t bufferY);
int rgbToARGBBlock_8u(uint8_t* frame, int32_t framePitch, int32_t x, int32_t y, int32_t w, int32_t h,
                      const uint8_t* rgb, int32_t bufferPitch, int32_t bufferX, int32_t bufferY);
int rgbToRGBXBlock_8u(uint8_t* frame, int32_t framePitch, int32_t x, int32_t y, int32_t w, int32_t h,
                      const uint8_t* rgb, int32_t bufferPitch, int32_t bufferX, int32_t bufferY);

int argbToRGBBlockClamp_16s(int16_t* rgb, int32_t bufferPitch, int32_t w, int32_t h, const int16_t* frame,
                            int32_t framePitch, int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y);
int argbToRGBBlock_16s(int16_t* rgb, int32_t bufferPitch, int32_t w, int32_t h, const int16_t* frame,
                       int32_t framePitch, int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y);
int argbToRGBBlock_8u(uint8_t* rgb, int32_t bufferPitch, int32_t w, int32_t h, const uint8_t* frame, int32_t framePitch,
                      int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y);
int rgbxToRGBBlock_8u(uint8_t* rgb, int32_t bufferPitch, int32_t w, int32_t h, const uint8_t* frame, int32_t framePitch,
                      int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y);

}  // namespace vx
