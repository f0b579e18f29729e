/*
 * Fuses several caller-held frames into the centre frame at the original size. The block driver
 * pads the clipped block by a border that grows with the frame count, converts every frame's
 * padded block to YCbCr, fuses them with fuseFrames3_8u and writes only the inner window back into
 * dst. The 8-bit whole-frame driver converts 2c + 1 packed RGB frames, fuses them and copies the
 * result into frames[c] from a packed buffer. The 16-bit driver converts only the centre to planes
 * and back into frames[c].
 */
#include "drivers/drivers_fusion.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "colour/block_readers.h"
#include "colour/block_writers.h"
#include "cores/temporal_fusion.h"
#include "planes/plane_copy.h"
#include "planes/planebuf.h"

namespace vx {
namespace {

// The 4 x 4 search range passed to both 8-bit fusion cores.
const int32_t kSearchRange[2] = {4, 4};

// Samples of a packed RGB frame of W x H, when they fit int32 counts.
bool rgbFrameFits(int32_t W, int32_t H) {
  // All three samples of every pixel must fit an int32 count; e.g. 26754 x 26754 gives 2147329548
  // and passes, 26755 x 26755 gives 2147490075 and is refused.
  return W > 0 && H > 0 && static_cast<int64_t>(W) * H * 3 <= std::numeric_limits<int32_t>::max();
}

template <class T>
bool allPresent(T* const* frames, int32_t count) {
  if (frames == nullptr) return false;
  for (int32_t i = 0; i < count; ++i)
    if (frames[i] == nullptr) return false;
  return true;
}

}  // namespace

int fuseBlockARGB3_8u(int mode, const uint8_t* const* frames, const int32_t* strides, int32_t W, int32_t H, int32_t n,
                      int32_t x, int32_t y, int32_t bw, int32_t bh, uint8_t* dst, int32_t dstStride, float strength,
                      float matchBoost, float noiseFloor, float chromaWeight, const int32_t* slots, float balance,
                      int diagnostic) {
  if (n != 3 && n != 5 && n != 7 && n != 9) return 0;
  const int32_t c = n / 2;
  // The border grows with the frame count: n 3 gives c 1 and t 16, n 9 gives c 4 and t 28.
  const int32_t t = 4 * c + 12;
  if (mode == 1 || mode == 2) return 1;
  if (mode != 0) return 0;
  if (!allPresent(frames, n) || strides == nullptr || dst == nullptr || slots == nullptr) return 0;
  if (W <= 0 || H <= 0 || bw <= 0 || bh <= 0) return 0;
  if (x < 0 || y < 0 || x >= W || y >= H) return 1;  // nothing of the block lies in the frame
  bw = std::min(bw, W - x);
  bh = std::min(bh, H - y);
  // e.g. bw 64 with n 5 (t 20) gives a work width of 104.
  const int32_t workW = bw + 2 * t, workH = bh + 2 * t;

  std::vector<Plane3Buf<uint8_t>> blocks;
  blocks.reserve(static_cast<size_t>(n));
  Plane3Buf<uint8_t> scratch(workW, workH);
  for (int32_t i = 0; i < n; ++i) {
    blocks.emplace_back(workW, workH);
    argbToYUVBlock3_8u(frames[i], strides[i], W, H, x - t, y - t, blocks.back(), scratch);
  }
  Plane3Buf<uint8_t> result(workW, workH);
  fuseFrames3_8u(blocks.data(), c, result, strength, matchBoost, noiseFloor, chromaWeight, slots, balance,
                 kSearchRange, diagnostic);
  // Only the bw x bh window past the border is written; the border exists for the core's reads.
  planes3ToARGBRect_8u(result, t, t, dst, dstStride, W, H, x, y, bw, bh, diagnostic ? 0 : 1, scratch);
  return 1;
}

int fuseFrameBlur3_8u(uint8_t* const* frames, int32_t c, int32_t W, int32_t H, float strength, float matchBoost,
                      float noiseFloor, float chromaWeight, const int32_t* slots, float balance, const float* sigmas,
                      int diagnostic) {
  if (c < 0 || c > 4) return 0;
  // c 0 .. 4 means 1 .. 9 frames, all of which must be present.
  const int32_t count = 2 * c + 1;
  if (!allPresent(frames, count) || !rgbFrameFits(W, H)) return 0;
  std::vector<Plane3Buf<uint8_t>> planes;
  planes.reserve(static_cast<size_t>(count));
  Plane3Buf<uint8_t> scratch(W, H);
  for (int32_t i = 0; i < count; ++i) {
    planes.emplace_back(W, H);
    rgbToYUVPlanes3_8u(frames[i], 3 * W, W, H, planes.back(), scratch);
  }
  Plane3Buf<uint8_t> result(W, H);
  fuseFramesBlur3_8u(planes.data(), c, result, strength, matchBoost, noiseFloor, chromaWeight, slots, balance, sigmas,
                     kSearchRange, diagnostic);
  // Written into one packed row first so that a failure inside the writer
  // leaves the centre frame as it was.
  PlaneBuf<uint8_t> packed(3 * W * H, 1);
  planes3ToRGB_8u(result, packed.data, W, H, diagnostic ? 0 : 1, scratch);
  // The centre frame is replaced only after the whole result was converted, 3 W H bytes.
  std::memcpy(frames[c], packed.data, static_cast<size_t>(3) * W * H);
  return 1;
}

int fuseFrameBlur3_16s(int16_t* const* frames, int32_t c, int32_t W, int32_t H, float, float, float, float,
                       const int32_t*, float, const float*, int diagnostic) {
  // c 0 .. 3 means at most 7 frames, each of which must be non-null.
  if (c < 0 || c > 3) return 0;
  if (!allPresent(frames, 2 * c + 1) || !rgbFrameFits(W, H)) return 0;
  // Only the centre's conversion reaches the result, so the neighbours are
  // not converted.
  Plane3Buf<int16_t> centre(W, H);
  rgbToYUVPlanes3_16s(frames[c], 3 * W, W, H, centre);
  PlaneBuf<int16_t> packed(3 * W * H, 1);
  planes3ToRGB_16s(centre, packed.data, W, H, diagnostic ? 0 : 1);
  // The byte count is 2 bytes per sample times 3 W H samples.
  std::memcpy(frames[c], packed.data, sizeof(int16_t) * 3 * static_cast<size_t>(W) * H);
  return 1;
}

}  // namespace vx
