/*
 * Runs the three-plane two-times super-resolution cores on caller-held 8-bit frames, always seven
 * of them with index 3 as the centre. Each driver checks its arguments and returns 0 on a bad one,
 * converts every frame (or a bordered block of it) to Y, U, V planes, lets a core fill four phase
 * planes, and then interleaves those phases into the caller's two-times destination, converted to
 * RGB unless diagnostic is non-zero. The phase planes are sized and checked before the core runs,
 * and MemoryException is thrown when one holds no pixels.
 */
#include "vxlib/drivers_2x.h"

#include <limits>

#include "vxlib/block_readers.h"
#include "vxlib/phase_movers.h"
#include "vxlib/plane_copy.h"
#include "vxlib/planebuf.h"
#include "vxlib/sr_core3.h"
#include "vxlib/sr_nbest.h"

namespace vx {
namespace {

// Seven frames with the centre at index 3, so three on each side of it.
constexpr int kFrames = 7;
constexpr int kCentre = 3;
// Context added on every side of a block before the core runs. It is also the offset at which the
// block's own samples start inside each phase plane.
constexpr int32_t kBorder = 38;

// A null array or any null entry among the seven refuses the call.
bool allFrames(const uint8_t* const* frames) {
  if (frames == nullptr) return false;
  for (int i = 0; i < kFrames; ++i)
    if (frames[i] == nullptr) return false;
  return true;
}

// Whole frames: rows of 3 W bytes in, 6 W bytes out; 2W must fit an int.
bool frameGeometry(int32_t W, int32_t H) {
  // Output rows are 6 W bytes (2W pixels of 3 bytes) and there are 2H of them. For example, W =
  // 357913942 gives 2147483652 bytes, above INT32_MAX, and is refused.
  if (W <= 0 || H <= 0) return false;
  return static_cast<int64_t>(W) * 6 <= std::numeric_limits<int32_t>::max() &&
         static_cast<int64_t>(H) * 2 <= std::numeric_limits<int32_t>::max();
}

// The four phase planes of the two-times result, in the order the cores take them.
struct Phases {
  Plane3Buf<uint8_t> p[4];
  explicit Phases(int32_t w, int32_t h) {
    for (auto& q : p) {
      q.resize(w, h);
      // Checked right after each resize, so a core never receives a plane without pixels.
      if (!q.holdsPixels()) throw MemoryException();
    }
  }
  // The whole-frame cores leave an outer ring of every phase unwritten: start
  // all four phases as the centre frame, so that ring shows the centre's
  // nearest pixels instead of whatever the fresh planes held.
  void seedFrom(const Plane3Buf<uint8_t>& centre) {
    for (auto& q : p) copyPlanes3_8u(centre, q);
  }
};

// Converts all seven interleaved RGB frames (rows 3 W bytes apart) to Y, U, V planes of W x H,
// sharing one scratch set across the frames.
void readWholeFrames(const uint8_t* const* frames, int32_t W, int32_t H, Plane3Buf<uint8_t>* yuv,
                     Plane3Buf<uint8_t>& scratch) {
  for (int i = 0; i < kFrames; ++i) {
    yuv[i].resize(W, H);
    if (!yuv[i].holdsPixels()) throw MemoryException();
    rgbToYUVPlanes3_8u(frames[i], 3 * W, W, H, yuv[i], scratch);
  }
}

}  // namespace

int rez2XBlockARGB3_8u(const uint8_t* const* frames, const int32_t* strides, int32_t W, int32_t H, int32_t n,
                       int32_t x, int32_t y, int32_t bw, int32_t bh, uint8_t* dst, int32_t dstStride,
                       const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
                       const PhaseParams& chromaWeight, const int32_t slots[2], const PhaseParams& balance,
                       int32_t diagnostic) {
  // Only exactly seven frames are accepted, matching the fixed-size blocks array below.
  if (n != kFrames) return 0;
  // Every frame must be readable: an unread block would hand the core
  // uninitialised pixels.
  if (!allFrames(frames) || strides == nullptr || dst == nullptr || slots == nullptr) return 0;
  if (W <= 0 || H <= 0 || bw <= 0 || bh <= 0) return 0;
  // The destination frame is 2W x 2H, so both doubled sizes must fit int32.
  if (static_cast<int64_t>(W) * 2 > std::numeric_limits<int32_t>::max() ||
      static_cast<int64_t>(H) * 2 > std::numeric_limits<int32_t>::max())
    return 0;
  // The block origin must lie inside the frame. An origin outside it is refused, not clipped.
  if (x < 0 || y < 0 || x >= W || y >= H) return 0;
  // Only the extent is clipped. For example, W = 100, x = 90 and bw = 32 give bw = 10.
  if (static_cast<int64_t>(x) + bw > W) bw = W - x;
  if (static_cast<int64_t>(y) + bh > H) bh = H - y;
  // The block plus 38 pixels each side. For example, bh = 15 gives 91, which is then rounded up to
  // the even height 92.
  const int32_t WB = bw + 2 * kBorder;
  int32_t HB = bh + 2 * kBorder;
  if (HB % 2 != 0) ++HB;

  Plane3Buf<uint8_t> blocks[kFrames];
  Plane3Buf<uint8_t> scratch;
  for (int i = 0; i < kFrames; ++i) {
    blocks[i].resize(WB, HB);
    if (!blocks[i].holdsPixels()) throw MemoryException();
    // The read starts 38 pixels above and left of (x, y), which may be negative. Any result other
    // than 1 refuses the call, even after earlier frames were read; dst has not been written at
    // that point.
    if (argbToYUVBlock3_8u(frames[i], strides[i], W, H, x - kBorder, y - kBorder, blocks[i], scratch) != 1)
      return 0;
  }
  Phases ph(WB, HB);
  superRes2X3_8u(blocks, kCentre, &ph.p[0], &ph.p[1], &ph.p[2], &ph.p[3], strength, matchBoost, scale, chromaWeight,
                 slots, balance, diagnostic);
  // Only the bw x bh interior, found at offset kBorder in each phase, is written into dst, placed
  // by x and y. A diagnostic of 0 selects RGB conversion.
  phases3ToARGB2X_8u(ph.p[0], ph.p[1], ph.p[2], ph.p[3], kBorder, kBorder, dst, dstStride, 2 * W, 2 * H, x, y, bw,
                     bh, diagnostic == 0 ? 1 : 0, scratch);
  return 1;
}

int rez2XFrameBlur3_8u(const uint8_t* const* frames, int32_t c, int32_t W, int32_t H, uint8_t* dst,
                       const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
                       const PhaseParams& chromaWeight, const int32_t slots[2], const PhaseParams& balance,
                       const PhaseParams& centreSigma, const PhaseParams& pairSigma, int32_t diagnostic) {
  // The centre index must be 3. This core also needs slots.
  if (c != kCentre || !allFrames(frames) || dst == nullptr || slots == nullptr || !frameGeometry(W, H)) return 0;
  Plane3Buf<uint8_t> yuv[kFrames];
  Plane3Buf<uint8_t> scratch;
  readWholeFrames(frames, W, H, yuv, scratch);
  Phases ph(W, H);
  // Seeded before the core runs, so the ring the core leaves unwritten shows centre pixels.
  ph.seedFrom(yuv[kCentre]);
  superRes2XBlur3_8u(yuv, kCentre, &ph.p[0], &ph.p[1], &ph.p[2], &ph.p[3], strength, matchBoost, scale,
                     chromaWeight, slots, balance, centreSigma, pairSigma, diagnostic);
  // Destination rows are 6 W bytes apart over 2H rows. The flag converts to RGB only when
  // diagnostic is 0.
  phases3ToRGB2X_8u(ph.p[0], ph.p[1], ph.p[2], ph.p[3], dst, 6 * W, W, 2 * H, diagnostic == 0 ? 1 : 0, scratch);
  return 1;
}

int rez2XFrameNBest3_8u(const uint8_t* const* frames, int32_t c, int32_t W, int32_t H, uint8_t* dst,
                        const PhaseParams& strength, const PhaseParams& scale, int32_t n, int32_t diagnostic) {
  if (c != kCentre || !allFrames(frames) || dst == nullptr || !frameGeometry(W, H)) return 0;
  Plane3Buf<uint8_t> yuv[kFrames];
  Plane3Buf<uint8_t> scratch;
  readWholeFrames(frames, W, H, yuv, scratch);
  Phases ph(W, H);
  ph.seedFrom(yuv[kCentre]);
  // This core takes its parameters by pointer, and n is passed through as given.
  superRes2XNBest3_8u(yuv, kCentre, &ph.p[0], &ph.p[1], &ph.p[2], &ph.p[3], &strength, &scale, n, diagnostic);
  phases3ToRGB2X_8u(ph.p[0], ph.p[1], ph.p[2], ph.p[3], dst, 6 * W, W, 2 * H, diagnostic == 0 ? 1 : 0, scratch);
  return 1;
}

}  // namespace vx
