// The two-times frame: seven w x h input frames to 2w x 2h planes. Luma
// block by block through the super-resolution core, then the final
// sharpening; chroma from the centre frame (or a temporal median around it)
// enlarged by pair averages.
#include "graph/frame_2x.h"

#include <algorithm>
#include <cmath>

#include "colour/block_readers.h"
#include "colour/phase_movers.h"
#include "cores/sr_core.h"
#include "filters/enh_edge.h"
#include "graph/block_loop.h"
#include "graph/frame_nodes.h"
#include "graph/rez_status.h"
#include "planes/block_arith.h"
#include "planes/parallel_for.h"
#include "planes/plane_border.h"
#include "planes/plane_copy.h"
#include "platform/prim/convert.h"

namespace vx {
namespace {

constexpr int32_t kInputs = 7;
constexpr int32_t kCentre = 3;

inline int getBlockT(const PlaneBuf<uint8_t>& s, int32_t x, int32_t y, PlaneBuf<uint8_t>& d) {
  return getBlock_8u(s, x, y, d);
}
inline int getBlockT(const PlaneBuf<int16_t>& s, int32_t x, int32_t y, PlaneBuf<int16_t>& d) {
  return getBlock_16s(s, x, y, d);
}
inline int superResT(PlaneBuf<uint8_t>* f, PlaneBuf<uint8_t>* p, const PhaseParams& st, float mb,
                     const PhaseParams& sc, const int32_t slots[2], const PhaseParams& ba) {
  return superRes2X_8u(f, kCentre, p[0], p[1], p[2], p[3], st, mb, sc, slots, ba, 0);
}
inline int superResT(PlaneBuf<int16_t>* f, PlaneBuf<int16_t>* p, const PhaseParams& st, float mb,
                     const PhaseParams& sc, const int32_t slots[2], const PhaseParams& ba) {
  return superRes2X_16s(f, kCentre, p[0], p[1], p[2], p[3], st, mb, sc, slots, ba, 0);
}
inline int mergeBlockT(const PlaneBuf<uint8_t>* p, PlaneBuf<uint8_t>& d, int32_t x, int32_t y, int32_t bw,
                       int32_t bh) {
  return mergePhasesBlock_8u(p[0], p[1], p[2], p[3], kRez2XContext, kRez2XContext, d, x, y, bw, bh);
}
inline int mergeBlockT(const PlaneBuf<int16_t>* p, PlaneBuf<int16_t>& d, int32_t x, int32_t y, int32_t bw,
                       int32_t bh) {
  return mergePhasesBlock_16s(p[0], p[1], p[2], p[3], kRez2XContext, kRez2XContext, d, x, y, bw, bh);
}
inline int mergeT(const PlaneBuf<uint8_t>* p, PlaneBuf<uint8_t>& d) { return mergePhases_8u(p[0], p[1], p[2], p[3], d); }
inline int mergeT(const PlaneBuf<int16_t>* p, PlaneBuf<int16_t>& d) {
  return mergePhases_16s(p[0], p[1], p[2], p[3], d);
}
inline int replicateT(PlaneBuf<uint8_t>& p, int32_t t, int32_t b, int32_t l, int32_t r) {
  return replicateBorder_8u(p, t, b, l, r);
}
inline int replicateT(PlaneBuf<int16_t>& p, int32_t t, int32_t b, int32_t l, int32_t r) {
  return replicateBorder_16s(p, t, b, l, r);
}
inline int toFloatT(const PlaneBuf<uint8_t>& s, PlaneBuf<float>& d) { return convertPlane_8u32f(s, d); }
inline int toFloatT(const PlaneBuf<int16_t>& s, PlaneBuf<float>& d) { return convertPlane_16s32f(s, d); }

template <class T>
constexpr float sampleMax() {
  return sizeof(T) == 1 ? 255.f : 32767.f;
}


template <class T>
int rez2XBlock(const PlaneBuf<T>* const* inputs, int32_t count, int32_t x, int32_t y, int32_t bw, int32_t bh,
               PlaneBuf<T>& output, const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
               const int32_t slots[2], const PhaseParams& balance) {
  if (count != kInputs || inputs == nullptr) return 0;
  for (int32_t i = 0; i < kInputs; ++i)
    if (inputs[i] == nullptr) return 0;
  const int32_t w = inputs[0]->width, h = inputs[0]->height;
  if (x < 0 || y < 0 || x >= w || y >= h || bw <= 0 || bh <= 0) return 0;
  if (x + bw > w) bw = w - x;
  if (y + bh > h) bh = h - y;
  const int32_t BW = bw + 2 * kRez2XContext;
  int32_t BH = bh + 2 * kRez2XContext;
  if (BH & 1) ++BH;
  PlaneBuf<T> blocks[kInputs];
  for (int32_t i = 0; i < kInputs; ++i) {
    blocks[i].resize(BW, BH);
    getBlockT(*inputs[i], x - kRez2XContext, y - kRez2XContext, blocks[i]);
  }
  PlaneBuf<T> phases[4];
  for (auto& p : phases) p.resize(BW, BH);
  superResT(blocks, phases, strength, matchBoost, scale, slots, balance);
  mergeBlockT(phases, output, x, y, bw, bh);
  return 1;
}

// M := plane c of the centre input, or the per-pixel median of the inputs
// centre - r .. centre + r.
template <class T>
void chromaSource(const CFrameP<T>* const* in, int32_t c, int32_t radius, PlaneBuf<T>& m) {
  const PlaneBuf<T>& centre = in[kCentre]->planes[c];
  const int32_t w = centre.width, h = centre.height;
  m.ensureSize(w, h);
  const int32_t n = 2 * radius + 1;
  parallelFor(h, [&](int32_t yy) {
    T v[5];
    for (int32_t xx = 0; xx < w; ++xx) {
      for (int32_t k = 0; k < n; ++k) {
        const PlaneBuf<T>& p = in[kCentre - radius + k]->planes[c];
        // an input of another size takes the centre's sample
        v[k] = (p.width == w && p.height == h && p.holdsPixels()) ? p.at(xx, yy) : centre.at(xx, yy);
      }
      std::nth_element(v, v + radius, v + n);
      m.at(xx, yy) = v[radius];
    }
  });
}

template <class T>
void enlargeChroma(const PlaneBuf<T>& m, PlaneBuf<T>& out) {
  const int32_t w = m.width, h = m.height;
  PlaneBuf<T> ph[4];
  for (auto& p : ph) p.resize(w, h);
  parallelFor(h, [&](int32_t y) {
    for (int32_t x = 0; x < w; ++x) {
      const T mv = m.at(x, y);
      const T v = x + 1 < w ? detail::mean1(mv, m.at(x + 1, y)) : mv;
      const T r = y + 1 < h ? detail::mean1(mv, m.at(x, y + 1)) : mv;
      ph[0].at(x, y) = mv;
      ph[1].at(x, y) = v;
      ph[2].at(x, y) = r;
      ph[3].at(x, y) = detail::mean1(r, v);
    }
  });
  mergeT(ph, out);
  replicateT(out, 0, 1, 0, 1);
}

// Rows of a strip of the sharpened plane depend on the rows within 8 of
// them (the 7-tap blur of the 3 x 3 range): a strip sharpened with that many
// rows of context above and below, where the plane has them, gives exactly
// the rows of the whole plane. The strips run in parallel.
constexpr int32_t kSharpenStrip = 72, kSharpenContext = 8;

template <class T>
void sharpenLuma(PlaneBuf<T>& luma, float sharpen) {
  const int32_t W = luma.width, H = luma.height;
  PlaneBuf<float> src(W, H);
  const float toUnit = 1.f / sampleMax<T>();
  parallelFor(H, [&](int32_t y) {
    const T* in = luma.row(y);
    float* out = src.row(y);
    for (int32_t x = 0; x < W; ++x) out[x] = static_cast<float>(in[x]) * toUnit;
  });
  const bool split = H >= 2 * kSharpenStrip;
  const int32_t strips = split ? (H + kSharpenStrip - 1) / kSharpenStrip : 1;
  const float lo = sizeof(T) == 1 ? 0.f : -32768.f;
  const float hi = sizeof(T) == 1 ? 255.f : 32767.f;
  parallelFor(strips, [&](int32_t k) {
    const int32_t y0 = split ? k * kSharpenStrip : 0, y1 = split ? std::min(H, y0 + kSharpenStrip) : H;
    const int32_t a = std::max(0, y0 - kSharpenContext), b = std::min(H, y1 + kSharpenContext);
    PlaneBuf<float> part, dst(W, b - a);
    if (split) {
      part.resize(W, b - a);
      for (int32_t y = a; y < b; ++y) std::copy(src.row(y), src.row(y) + W, part.row(y - a));
    }
    EnhEdge enh(1.25f, 1.25f, 0.0001f, 1.0, 1.0);
    enh.gain = 3.f * sharpen;
    enh.detailWeight = sharpen;
    enh.process(split ? part : src, dst);
    for (int32_t y = y0; y < y1; ++y) {
      const float* d = dst.row(y - a);
      T* out = luma.row(y);
      for (int32_t x = 0; x < W; ++x) out[x] = prim::saturateRound<T>(d[x] * sampleMax<T>(), lo, hi);
    }
  });
}

}  // namespace

void sharpenLuma2X_8u(PlaneBuf<uint8_t>& luma, float strength) { sharpenLuma(luma, strength); }

int rez2XBlock_8u(const PlaneBuf<uint8_t>* const* inputs, int32_t count, int32_t x, int32_t y, int32_t bw, int32_t bh,
                  PlaneBuf<uint8_t>& output, const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
                  const int32_t slots[2], const PhaseParams& balance) {
  return rez2XBlock(inputs, count, x, y, bw, bh, output, strength, matchBoost, scale, slots, balance);
}
int rez2XBlock_16s(const PlaneBuf<int16_t>* const* inputs, int32_t count, int32_t x, int32_t y, int32_t bw,
                   int32_t bh, PlaneBuf<int16_t>& output, const PhaseParams& strength, float matchBoost,
                   const PhaseParams& scale, const int32_t slots[2], const PhaseParams& balance) {
  return rez2XBlock(inputs, count, x, y, bw, bh, output, strength, matchBoost, scale, slots, balance);
}

template <class T>
int32_t CFrame2XP<T>::computeFrame() {
  if (this->depend == nullptr || this->depend->count != kInputs) return RezBadInputCount;
  const CFrameP<T>* in[kInputs];
  for (int32_t i = 0; i < kInputs; ++i) in[i] = inputFrame<T>(*this, i);
  if (in[kCentre] == nullptr || in[kCentre]->time < 0) {
    this->time = FrameTimeEmpty;
    return RezOk;
  }
  const Rez2XParams& prm = *params;
  const bool allValid = this->inputs->allInputsValid(kInputs) != 0;
  const PlaneBuf<T>& centreLuma = in[kCentre]->planes[0];
  const int32_t w = centreLuma.width, h = centreLuma.height;
  const int32_t nx = std::max(w / 128, 4), ny = std::max(h / 128, 4);
  int32_t bw = std::min(w, w / nx + 2), bh = std::min(h, h / ny + 2);
  bw += bw & 1;
  bh += bh & 1;
  const float unit = sizeof(T) == 1 ? 1.f : 128.f;
  PhaseParams strength, scale, balance;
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
  const int32_t stop = runBlockLoop(nx * ny, {progress, user, sizeof(T) == 1}, [&](int32_t u) {
    const int32_t x = (u % nx) * bw, y = (u / nx) * bh;
    if (x < w && y < h) rez2XBlock(luma, kInputs, x, y, bw, bh, out, strength, prm.matchBoost, scale, slots, balance);
  });
  if (stop != 0) return stop;
  replicateT(out, 0, 1, 0, 1);
  if (double(prm.sharpen) > 1.05) sharpenLuma(out, prm.sharpen);

  if (!withChroma || in[kCentre]->planeCount < 3 || this->planeCount < 3) return RezOk;
  int32_t radius;
  switch (prm.chromaTemporal) {
    case 0: radius = 0; break;
    case 1: radius = 1; break;
    case 2: radius = 2; break;
    default: return RezBadChromaMode;
  }
  for (int32_t c = 1; c <= 2; ++c) {
    PlaneBuf<T> m;
    chromaSource(in, c, radius, m);
    enlargeChroma(m, this->planes[c]);
  }
  return RezOk;
}

template class CFrame2XP<uint8_t>;
template class CFrame2XP<int16_t>;

}  // namespace vx
