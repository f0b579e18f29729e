// The two-times frame: seven w x h input frames to 2w x 2h planes. Luma
// block by block through the super-resolution core, then the final
// sharpening; chroma from the centre frame (or a temporal median around it)
// enlarged by pair averages.
#include <algorithm>

#include "graph/block_loop.h"
#include "graph/frame_nodes.h"
#include "graph/rez_status.h"
#include "planes/parallel_for.h"
#include "planes/plane_border.h"
#include "twotimes/block_2x.h"
#include "twotimes/chroma_2x.h"
#include "twotimes/sharpen_2x.h"

namespace vx {
namespace {

// Matches DependTimes2X, which asks for seven times with the nearest input at times[3].
constexpr int32_t kInputs = 7;
constexpr int32_t kCentre = 3;

// These overloads let the template pick the 8u or 16s routine from the plane's sample type.
inline int replicateT(PlaneBuf<uint8_t>& p, int32_t t, int32_t b, int32_t l, int32_t r) {
  return replicateBorder_8u(p, t, b, l, r);
}
inline int replicateT(PlaneBuf<int16_t>& p, int32_t t, int32_t b, int32_t l, int32_t r) {
  return replicateBorder_16s(p, t, b, l, r);
}
inline int rez2XBlockT(const PlaneBuf<uint8_t>* const* in, int32_t n, int32_t x, int32_t y, int32_t bw, int32_t bh,
                       PlaneBuf<uint8_t>& out, const PhaseParams& st, float mb, const PhaseParams& sc,
                       const int32_t slots[2], const PhaseParams& ba) {
  return rez2XBlock_8u(in, n, x, y, bw, bh, out, st, mb, sc, slots, ba);
}
inline int rez2XBlockT(const PlaneBuf<int16_t>* const* in, int32_t n, int32_t x, int32_t y, int32_t bw, int32_t bh,
                       PlaneBuf<int16_t>& out, const PhaseParams& st, float mb, const PhaseParams& sc,
                       const int32_t slots[2], const PhaseParams& ba) {
  return rez2XBlock_16s(in, n, x, y, bw, bh, out, st, mb, sc, slots, ba);
}
inline void enlargeChromaT(const PlaneBuf<uint8_t>& m, PlaneBuf<uint8_t>& out) { enlargeChroma2X_8u(m, out); }
inline void enlargeChromaT(const PlaneBuf<int16_t>& m, PlaneBuf<int16_t>& out) { enlargeChroma2X_16s(m, out); }
inline void sharpenLumaT(PlaneBuf<uint8_t>& luma, float sharpen) { sharpenLuma2X_8u(luma, sharpen); }
inline void sharpenLumaT(PlaneBuf<int16_t>& luma, float sharpen) { sharpenLuma2X_16s(luma, sharpen); }

// M := plane c of the centre input, or the per-pixel median of the inputs
// centre - r .. centre + r.
template <class T>
void chromaSource(const CFrameP<T>* const* in, int32_t c, int32_t radius, PlaneBuf<T>& m) {
  const PlaneBuf<T>& centre = in[kCentre]->planes[c];
  const int32_t w = centre.width, h = centre.height;
  m.ensureSize(w, h);
  // The switch in computeFrame limits radius to 0 .. 2, so n is at most 5 and fits v[5].
  const int32_t n = 2 * radius + 1;
  parallelFor(h, [&](int32_t yy) {
    T v[5];
    for (int32_t xx = 0; xx < w; ++xx) {
      for (int32_t k = 0; k < n; ++k) {
        // k runs over inputs centre - radius .. centre + radius; for radius 2 that is inputs 1 ..
        // 5.
        const PlaneBuf<T>& p = in[kCentre - radius + k]->planes[c];
        // an input of another size takes the centre's sample
        v[k] = (p.width == w && p.height == h && p.holdsPixels()) ? p.at(xx, yy) : centre.at(xx, yy);
      }
      // nth_element places the median at v[radius]. For example, radius 1 with samples {9, 3, 5}
      // gives 5.
      std::nth_element(v, v + radius, v + n);
      m.at(xx, yy) = v[radius];
    }
  });
}

}  // namespace

template <class T>
int32_t CFrame2XP<T>::computeFrame() {
  // Any other dependency object would make the fixed seven-slot reads below go out of step with
  // the list.
  if (this->depend == nullptr || this->depend->count != kInputs) return RezBadInputCount;
  const CFrameP<T>* in[kInputs];
  for (int32_t i = 0; i < kInputs; ++i) in[i] = inputFrame<T>(*this, i);
  // A centre without a picture is not an error: the frame stays empty and evaluateFrame returns 0.
  if (in[kCentre] == nullptr || in[kCentre]->time < 0) {
    this->time = FrameTimeEmpty;
    return RezOk;
  }
  const Rez2XParams& prm = *params;
  // When any of the seven inputs is missing, balance is forced to 0 on every phase, so the core
  // reads only the centre.
  const bool allValid = this->inputs->allInputsValid(kInputs) != 0;
  const PlaneBuf<T>& centreLuma = in[kCentre]->planes[0];
  const int32_t w = centreLuma.width, h = centreLuma.height;
  // There are at least 4 blocks per side, and one per 128 pixels for larger planes. For w = 1920,
  // nx = 15 and bw = min(1920, 130) = 130. For w = 100, nx = 4 and bw = 27, which becomes 28
  // below.
  const int32_t nx = std::max(w / 128, 4), ny = std::max(h / 128, 4);
  int32_t bw = std::min(w, w / nx + 2), bh = std::min(h, h / ny + 2);
  // Rounding up to even can make bw exceed w, for example w = 1 gives bw = 2. nx * bw still covers
  // the whole width.
  bw += bw & 1;
  bh += bh & 1;
  // 16-bit samples span 0 .. 32767, about 128 times the 8-bit range, so the strengths are scaled
  // by 128.
  const float unit = sizeof(T) == 1 ? 1.f : 128.f;
  PhaseParams strength, scale, balance;
  // Phase 0 takes its own strength; phases 1 .. 3 share the common one.
  strength[0] = prm.phase00Strength * unit;
  for (int p = 1; p < 4; ++p) strength[p] = prm.strength * unit;
  for (int p = 0; p < 4; ++p) {
    scale[p] = 1.f / 255.f;
    balance[p] = allValid ? prm.balance : 0.f;
  }
  const int32_t slots[2] = {prm.slots, prm.slots};
  // A missing neighbour's planes are never read (balance 0); the centre's
  // stand in so that every block of the core is of the centre's size.
  const PlaneBuf<T>* luma[kInputs];
  for (int32_t i = 0; i < kInputs; ++i) {
    const bool usable = in[i] != nullptr && in[i]->time >= 0 && in[i]->planes[0].width == w &&
                        in[i]->planes[0].height == h && in[i]->planes[0].holdsPixels();
    luma[i] = usable ? &in[i]->planes[0] : &centreLuma;
  }
  PlaneBuf<T>& out = this->planes[0];
  // Progress answers are traced only by the 8-bit pipeline.
  const int32_t stop = runBlockLoop(nx * ny, {progress, user, sizeof(T) == 1}, [&](int32_t u) {
    const int32_t x = (u % nx) * bw, y = (u / nx) * bh;
    // Blocks whose origin lies past the plane are skipped. This happens when bw or bh was limited
    // to the plane's side.
    if (x < w && y < h) rez2XBlockT(luma, kInputs, x, y, bw, bh, out, strength, prm.matchBoost, scale, slots, balance);
  });
  // A stop answer returns before sharpening and chroma, and evaluateFrame then empties the frame.
  if (stop != 0) return stop;
  // This fills one row at the bottom and one column at the right of the output from their
  // neighbours.
  replicateT(out, 0, 1, 0, 1);
  // The comparison is made in double; a NaN sharpen fails it and is not applied.
  if (double(prm.sharpen) > 1.05) sharpenLumaT(out, prm.sharpen);

  // Luma-only frames, or a centre without chroma planes, end here with luma done.
  if (!withChroma || in[kCentre]->planeCount < 3 || this->planeCount < 3) return RezOk;
  int32_t radius;
  switch (prm.chromaTemporal) {
    case 0: radius = 0; break;
    case 1: radius = 1; break;
    case 2: radius = 2; break;
    // The mode is checked only after luma has been computed. The error still empties the frame
    // through evaluateFrame.
    default: return RezBadChromaMode;
  }
  for (int32_t c = 1; c <= 2; ++c) {
    // A fresh plane per component, sized to the centre's chroma by chromaSource.
    PlaneBuf<T> m;
    chromaSource(in, c, radius, m);
    enlargeChromaT(m, this->planes[c]);
  }
  return RezOk;
}

// Explicit instantiation for the two sample types the pipelines use.
template class CFrame2XP<uint8_t>;
template class CFrame2XP<int16_t>;

}  // namespace vx
