/*
 * Runs the two-times super-resolution cores for callers holding seven frames, centre index 3. The
 * block drivers read a context-padded block of every frame into luma or YCbCr planes, let a core
 * fill four phase planes (the four sub-pixel positions of the doubled grid) and interleave the
 * phases into the clipped rectangle of the 2W x 2H ARGB destination. The whole-frame drivers
 * convert seven packed RGB frames, seed the four phases with the centre frame so the ring the
 * cores leave unwritten is defined, run the blur or n-best core and write packed RGB rows of 6 W
 * bytes. Allocation failures surface as MemoryException before any destination byte is written.
 */
#include "drivers/drivers_2x.h"

#include <limits>

#include "colour/block_readers.h"
#include "colour/phase_movers.h"
#include "cores/sr_core.h"
#include "cores/sr_core3.h"
#include "cores/sr_nbest.h"
#include "planes/plane_copy.h"
#include "planes/planebuf.h"
#include "twotimes/block_2x.h"
#include "twotimes/chroma_2x.h"
#include "twotimes/sharpen_2x.h"

namespace vx {
namespace {

constexpr int kFrames = 7;
constexpr int kCentre = 3;

bool allFrames(const uint8_t* const* frames) {
  if (frames == nullptr) return false;
  for (int i = 0; i < kFrames; ++i)
    if (frames[i] == nullptr) return false;
  return true;
}

// Whole frames: rows of 3 W bytes in, 6 W bytes out; 2W must fit an int.
bool frameGeometry(int32_t W, int32_t H) {
  // The output row holds 2W pixels of 3 bytes; e.g. W 357913941 gives 6W = 2147483646 and passes,
  // W 357913942 gives 2147483652 and is refused.
  if (W <= 0 || H <= 0) return false;
  return static_cast<int64_t>(W) * 6 <= std::numeric_limits<int32_t>::max() &&
         static_cast<int64_t>(H) * 2 <= std::numeric_limits<int32_t>::max();
}

struct Phases {
  Plane3Buf<uint8_t> p[4];
  // Each phase plane matches the source size; the four together make the two-times image.
  explicit Phases(int32_t w, int32_t h) {
    for (auto& q : p) {
      q.resize(w, h);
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

// Each frame is packed RGB with rows of 3 W bytes, converted to three planes of W x H; a plane
// that cannot be allocated throws before any conversion of it.
void readWholeFrames(const uint8_t* const* frames, int32_t W, int32_t H, Plane3Buf<uint8_t>* yuv,
                     Plane3Buf<uint8_t>& scratch) {
  for (int i = 0; i < kFrames; ++i) {
    yuv[i].resize(W, H);
    if (!yuv[i].holdsPixels()) throw MemoryException();
    rgbToYUVPlanes3_8u(frames[i], 3 * W, W, H, yuv[i], scratch);
  }
}

// The match boost the luma block driver derives from its sharpening.
float matchBoostOf(float sharpen) { return sharpen > 1.0001f ? 1.f + (sharpen - 1.f) * 0.5f : sharpen; }

// The two-times luma of the work block (four phases) sharpened as a whole.
void sharpenPhases(PlaneBuf<uint8_t>* luma, float m) {
  // The four W x H phases are interleaved into one 2W x 2H plane so that the sharpening sees
  // neighbours across phases, then split back in place.
  PlaneBuf<uint8_t> merged(2 * luma[0].width, 2 * luma[0].height);
  if (!merged.holdsPixels()) throw MemoryException();
  mergePhases_8u(luma[0], luma[1], luma[2], luma[3], merged);
  sharpenLuma2X_8u(merged, m);
  splitPhases_8u(merged, luma[0], luma[1], luma[2], luma[3]);
}

// Phase k of the colour output: Y from luma phase k, chroma from the centre
// block C (both read from (38, 38)), averaged towards the right, downwards
// or both for the half-pixel phases.
void colourPhases(const PlaneBuf<uint8_t>* luma, const Plane3Buf<uint8_t>& C, int32_t bw, int32_t bh,
                  Plane3Buf<uint8_t>* out) {
  for (int k = 0; k < 4; ++k) {
    out[k].resize(bw, bh);
    if (!out[k].holdsPixels()) throw MemoryException();
  }
  for (int32_t j = 0; j < bh; ++j)
    for (int32_t i = 0; i < bw; ++i) {
      // The luma phases and C cover the whole padded work block, so output pixel (i, j) is read at
      // offset kRez2XContext.
      const int32_t cx = kRez2XContext + i, cy = kRez2XContext + j;
      for (int k = 0; k < 4; ++k) out[k].at(0, i, j) = luma[k].at(cx, cy);
      for (int c = 1; c <= 2; ++c) {
        uint8_t phase[4];
        // Reads one column right of and one row below the pixel; the context around the block
        // keeps these reads inside C for the last row and column.
        chromaPhases2X(C.at(c, cx, cy), C.at(c, cx + 1, cy), C.at(c, cx, cy + 1), phase);
        for (int k = 0; k < 4; ++k) out[k].at(c, i, j) = phase[k];
      }
    }
}

}  // namespace

int rez2XBlockARGB_8u(const uint8_t* const* frames, const int32_t* strides, int32_t W, int32_t H, int32_t n,
                      int32_t x, int32_t y, int32_t bw, int32_t bh, uint8_t* dst, int32_t dstStride,
                      const PhaseParams& strength, float sharpen, const PhaseParams& scale, const int32_t slots[2],
                      PhaseParams& balance, int32_t diagnostic) {
  if (n != kFrames) return 0;
  if (frames == nullptr || frames[kCentre] == nullptr || strides == nullptr || dst == nullptr || slots == nullptr)
    return 0;
  Block2X b{};
  // clipBlock2X fills b with the clipped block size and the padded work size; a block it rejects
  // refuses the call with dst untouched.
  if (!clipBlock2X(W, H, x, y, bw, bh, b)) return 0;

  // The centre's YCbCr block supplies only chroma; the luma of all seven frames is read separately
  // below.
  Plane3Buf<uint8_t> centre(b.WB, b.HB), scratch;
  if (!centre.holdsPixels()) throw MemoryException();
  if (argbToYUVBlock3_8u(frames[kCentre], strides[kCentre], W, H, x - kRez2XContext, y - kRez2XContext, centre, scratch) != 1)
    return 0;
  PlaneBuf<uint8_t> luma[kFrames];
  for (int i = 0; i < kFrames; ++i) {
    luma[i].resize(b.WB, b.HB);
    if (!luma[i].holdsPixels()) throw MemoryException();
  }
  // A missing frame leaves only the centre's own candidates (balance 0); the
  // centre's luma stands in for it, so the core reads defined pixels only.
  const int readCentre =
      lumaBlockFromARGB_8u(frames[kCentre], strides[kCentre], W, H, x - kRez2XContext, y - kRez2XContext, luma[kCentre]);
  if (readCentre != 1) return 0;
  // Each non-centre frame that is null or cannot be read zeroes the whole balance and takes the
  // centre's luma; several failures simply repeat this.
  for (int i = 0; i < kFrames; ++i) {
    if (i == kCentre) continue;
    if (frames[i] == nullptr ||
        lumaBlockFromARGB_8u(frames[i], strides[i], W, H, x - kRez2XContext, y - kRez2XContext, luma[i]) != 1) {
      for (int p = 0; p < 4; ++p) balance[p] = 0.f;
      copyPlane_8u(luma[kCentre], luma[i]);
    }
  }

  // e.g. sharpen 1.5 gives m 1.25, sharpen 1.0 gives m 1.0.
  const float m = matchBoostOf(sharpen);
  PlaneBuf<uint8_t> phases[4];
  for (auto& p : phases) {
    p.resize(b.WB, b.HB);
    if (!p.holdsPixels()) throw MemoryException();
  }
  superRes2X_8u(luma, kCentre, phases[0], phases[1], phases[2], phases[3], strength, m, scale, slots, balance,
                diagnostic);
  // e.g. sharpen 1.2 gives m 1.1, so the merged two-times luma is sharpened; sharpen 1.0 leaves
  // the phases as the core wrote them.
  if (static_cast<double>(m) > 1.05) sharpenPhases(phases, m);

  Plane3Buf<uint8_t> colour[4];
  colourPhases(phases, centre, b.bw, b.bh, colour);
  // colourPhases already cut the phases to the block (origin 0, 0), unlike rez2XBlockARGB3_8u,
  // whose phases still carry the context.
  phases3ToARGB2X_8u(colour[0], colour[1], colour[2], colour[3], 0, 0, dst, dstStride, 2 * W, 2 * H, x, y, b.bw, b.bh,
                     diagnostic == 0 ? 1 : 0, scratch);
  return 1;
}

int rez2XBlockARGB3_8u(const uint8_t* const* frames, const int32_t* strides, int32_t W, int32_t H, int32_t n,
                       int32_t x, int32_t y, int32_t bw, int32_t bh, uint8_t* dst, int32_t dstStride,
                       const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
                       const PhaseParams& chromaWeight, const int32_t slots[2], const PhaseParams& balance,
                       int32_t diagnostic) {
  // Only seven frames are accepted, centre index 3.
  if (n != kFrames) return 0;
  // Every frame must be readable: an unread block would hand the core
  // uninitialised pixels.
  if (!allFrames(frames) || strides == nullptr || dst == nullptr || slots == nullptr) return 0;
  Block2X b{};
  if (!clipBlock2X(W, H, x, y, bw, bh, b)) return 0;
  const int32_t WB = b.WB, HB = b.HB;
  // From here bw and bh are the clipped sizes, as passed to the writer below.
  bw = b.bw;
  bh = b.bh;

  Plane3Buf<uint8_t> blocks[kFrames];
  Plane3Buf<uint8_t> scratch;
  for (int i = 0; i < kFrames; ++i) {
    blocks[i].resize(WB, HB);
    if (!blocks[i].holdsPixels()) throw MemoryException();
    // A block that cannot be read refuses the call before the core runs; dst is still untouched.
    if (argbToYUVBlock3_8u(frames[i], strides[i], W, H, x - kRez2XContext, y - kRez2XContext, blocks[i], scratch) != 1)
      return 0;
  }
  Phases ph(WB, HB);
  superRes2X3_8u(blocks, kCentre, &ph.p[0], &ph.p[1], &ph.p[2], &ph.p[3], strength, matchBoost, scale, chromaWeight,
                 slots, balance, diagnostic);
  // The phases span the padded work block, so the block starts at (kRez2XContext, kRez2XContext).
  phases3ToARGB2X_8u(ph.p[0], ph.p[1], ph.p[2], ph.p[3], kRez2XContext, kRez2XContext, dst, dstStride, 2 * W, 2 * H, x, y, bw,
                     bh, diagnostic == 0 ? 1 : 0, scratch);
  return 1;
}

int rez2XFrameBlur3_8u(const uint8_t* const* frames, int32_t c, int32_t W, int32_t H, uint8_t* dst,
                       const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
                       const PhaseParams& chromaWeight, const int32_t slots[2], const PhaseParams& balance,
                       const PhaseParams& centreSigma, const PhaseParams& pairSigma, int32_t diagnostic) {
  // Refused unless the centre index is 3, all seven frames and dst are present and the two-times
  // frame fits the int sizes.
  if (c != kCentre || !allFrames(frames) || dst == nullptr || slots == nullptr || !frameGeometry(W, H)) return 0;
  Plane3Buf<uint8_t> yuv[kFrames];
  Plane3Buf<uint8_t> scratch;
  readWholeFrames(frames, W, H, yuv, scratch);
  Phases ph(W, H);
  // Seeding must precede the core, which writes only the inner part of each phase.
  ph.seedFrom(yuv[kCentre]);
  superRes2XBlur3_8u(yuv, kCentre, &ph.p[0], &ph.p[1], &ph.p[2], &ph.p[3], strength, matchBoost, scale,
                     chromaWeight, slots, balance, centreSigma, pairSigma, diagnostic);
  // dst rows hold 2W RGB pixels, hence a stride of 6 W bytes; a zero diagnostic selects RGB
  // conversion.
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
  // This core takes strength and scale by address.
  superRes2XNBest3_8u(yuv, kCentre, &ph.p[0], &ph.p[1], &ph.p[2], &ph.p[3], &strength, &scale, n, diagnostic);
  phases3ToRGB2X_8u(ph.p[0], ph.p[1], ph.p[2], ph.p[3], dst, 6 * W, W, 2 * H, diagnostic == 0 ? 1 : 0, scratch);
  return 1;
}

}  // namespace vx
