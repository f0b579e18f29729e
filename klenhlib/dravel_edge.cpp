// Edge layer: every channel becomes an edge map in [0, 1], soft edges that
// follow the Sobel gradient or one-pixel Canny lines weighted by it, cleaned
// of weak and small fragments and fattened by a Gaussian-shaped dilation.
//
// The layer has its own arithmetic, apart from the base and details layers:
// channels are quantised with 255.0 and brought back with 1/255, and its
// thresholds and gains are stated where they are used.
#include <algorithm>

#include "engine_common/errors/klerror.h"
#include "klenhlib/detail_reducer.h"
#include "klenhlib/gauss_morph.h"
#include "klenhlib/side_by_side.h"
#include "platform/prim/alloc.h"
#include "platform/prim/arith.h"
#include "platform/prim/arith16s.h"
#include "platform/prim/canny.h"
#include "platform/prim/sobel.h"

namespace {

using Img8 = GIMG<unsigned char>;
using Img16 = GIMG<short>;

struct EdgeMode {
  prim::SobelMask mask;
  int shift;        // k: the soft edges divide the gradient by 2^k
  float cannyScale; // the line thresholds are (weakLevel + 1) times this
  bool lines;
};

// Modes 1 and 3 use the fine 3 x 3 masks, every other mode the 5 x 5 ones;
// every mode above 1 draws lines.
EdgeMode edgeMode(int32_t mode) {
  const bool fine = mode == 1 || mode == 3;
  return EdgeMode{fine ? prim::SobelMask::k3x3 : prim::SobelMask::k5x5, fine ? 2 : 5, fine ? 4.0f : 32.0f, mode > 1};
}

// A float area or level truncated toward zero, saturated to int32.
int32_t truncSat(float v) {
  if (!(v < 2147483647.0f)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// min(255, v) truncated toward zero, for a gain v; 0 for NaN or v <= 0.
int32_t gain255(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<int32_t>(v);
}

// The scratch buffer the derivative and Canny primitives share.
class Scratch {
 public:
  Scratch(prim::RoiSize roi, prim::SobelMask mask, bool lines) {
    int64_t sobelBytes = 0, cannyBytes = 0;
    prim::sobelBufferSize(roi, mask, &sobelBytes);
    if (lines) prim::cannyBufferSize(roi, &cannyBytes);
    const int64_t bytes = std::max(sobelBytes, cannyBytes);
    int32_t stride = 0;
    if (bytes > 0 && bytes <= INT32_MAX) p_ = prim::imageMalloc(static_cast<int32_t>(bytes), 1, &stride);
    if (p_ == nullptr) kl::raise(kl::KLE_KERNEL_ALLOC);
  }
  ~Scratch() { prim::imageFree(p_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  void* get() const { return p_; }

 private:
  void* p_ = nullptr;
};

struct EdgeArgs {
  EdgeMode mode;
  float edgeArea;
  float strength;
  int32_t weakLevel;
  float smallArea;
  float fatten;
};

// One-pixel lines: Canny edges of the derivatives, weighted by the gradient.
void lineMap(const EdgeArgs& e, Img16& d1, Img16& d2, Img8& a, Img8& b, void* scratch) {
  const prim::RoiSize roi = dravel::roiOf(a);
  const float low = static_cast<float>(static_cast<int64_t>(e.weakLevel) + 1) * e.mode.cannyScale;
  const float high = 2.0f * low;
  b.status = prim::canny_16s8u(d1.roi, d1.stride, d2.roi, d2.stride, b.roi, b.stride, roi, low, high, scratch);
  const int32_t v = gain255(e.strength * 32.0f);
  d2.status = prim::addAbsScale_16s(d1.roi, d1.stride, d2.roi, d2.stride, d2.roi, d2.stride, roi, 0);
  d2.status = prim::mulCScale_16s_I(static_cast<int16_t>(v), e.mode.shift + 5, d2.roi, d2.stride, roi);
  a.status = prim::convertSat_16s8u(d2.roi, d2.stride, a.roi, a.stride, roi);
  // B is 0 or 255, so a full line of 255 comes out as 254.
  a.status = prim::mulScale_8u_I(b.roi, b.stride, a.roi, a.stride, 8, roi);
}

// Soft edges: the gradient level less the weak level, stretched back to the
// channel's largest level and multiplied by the strength, then cleaned of
// small fragments.
void softMap(const EdgeArgs& e, Img16& d1, Img16& d2, Img8& a) {
  const prim::RoiSize roi = dravel::roiOf(a);
  d2.status = prim::addAbsScale_16s(d1.roi, d1.stride, d2.roi, d2.stride, d2.roi, d2.stride, roi, e.mode.shift);
  a.status = prim::convertSat_16s8u(d2.roi, d2.stride, a.roi, a.stride, roi);
  uint8_t mx = 0;
  a.status = prim::max_8u(a.roi, a.stride, roi, &mx);
  // 1e-7 keeps the division finite when the weak level is just below mx.
  const float f = e.weakLevel < mx ? static_cast<float>(mx) /
                                         (static_cast<float>(mx) + 1e-7f - static_cast<float>(e.weakLevel))
                                   : 0.0f;
  // The weak level is subtracted modulo 256, as an 8-bit constant.
  a.status = prim::subC_8u_I(static_cast<uint8_t>(e.weakLevel & 0xFF), a.roi, a.stride, roi);
  const int32_t g = gain255(f * e.strength * 32.0f);
  a.status = prim::mulCScale_8u_I(static_cast<uint8_t>(g), 5, a.roi, a.stride, roi);
  // The map's lowest level is 0 wherever there is no edge, so the filter runs
  // without the minimum shift: fragments removed into the background become 0.
  if (e.smallArea > 1.0f) dravel::areaOpening(a, truncSat(e.smallArea));
}

void edgeChannel(GIMG<float>& q, const EdgeArgs& e) {
  const int32_t w = q.roiWidth, h = q.roiHeight;
  if (w <= 0 || h <= 0) return;
  Img8 a(w, h), b(w, h);
  Img16 d1(w, h), d2(w, h);
  dravel::quantise(q, 255.0f, a);
  // No +0.49 here: an edge area of 1.9 filters nothing, 2.5 filters at 2.
  if (e.edgeArea > 1.0f) dravel::openClose(a, truncSat(e.edgeArea));

  const prim::RoiSize roi = dravel::roiOf(a);
  Scratch scratch(roi, e.mode.mask, e.mode.lines);
  const prim::Status s = prim::sobel_8u16s(a.roi, a.stride, d1.roi, d1.stride, d2.roi, d2.stride, roi, e.mode.mask,
                                           scratch.get());
  d1.status = d2.status = s;
  if (e.mode.lines)
    lineMap(e, d1, d2, a, b, scratch.get());
  else
    softMap(e, d1, d2, a);

  Img8* result = &a;
  if (e.fatten > 0.33f) {
    b.status = morphGaussian_8u(a.roi, a.stride, b.roi, b.stride, roi, e.fatten, true);
    result = &b;
  }
  dravel::dequantise(*result, 1.0f / 255.0f, q);
}

}  // namespace

int32_t DetailReducer::Edge(GIMG<float>* q0, GIMG<float>* q1, GIMG<float>* q2, int32_t mode, float edgeArea,
                            float strength, int32_t weakLevel, float smallArea, float fatten) {
  // A NaN strength counts as below the threshold: the channels stay as they are.
  if (!(strength >= 0.001f)) return 0;
  const EdgeArgs e{edgeMode(mode), edgeArea, strength, weakLevel, smallArea, fatten};
  GIMG<float>* q[3] = {q0, q1, q2};
  // Each channel owns its work images; the sizes come from the channel itself
  // so that a channel of another size is never read or written out of bounds.
  kl::sideBySide(3, 0, [&](int c) {
    if (q[c] != nullptr) edgeChannel(*q[c], e);
  });
  return 0;
}
