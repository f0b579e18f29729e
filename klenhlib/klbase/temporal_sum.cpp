/*
 * Computes a five-frame weighted sum in place over a sequence. Three ring images keep the original
 * values of frames i - 2 and i - 1 (and, from each step on, of frame i) before frame i is
 * overwritten. The later frames i + 1 and i + 2 are still unchanged when they are read. A scratch
 * image holds each weighted term.
 */
#include "klenhlib/klbase/temporal_sum.h"

#include "klenhlib/klbase/whole_image.h"
#include "platform/prim/arith.h"
#include "platform/prim/copy.h"

namespace {

template <class Image>
bool validFrames(Image* const* frames, int32_t count, const float* weights) {
  if (frames == nullptr || weights == nullptr || count < 2) return false;
  for (int32_t i = 0; i < count; ++i)
    if (frames[i] == nullptr || !isWholeImage(*frames[i]) || !sameSize(*frames[i], *frames[0])) return false;
  return true;
}

// Works on the interleaved samples as one plane of N x width floats.
template <class Image, int N>
int32_t temporalSum(Image* const* frames, int32_t count, const float* w) {
  // Any refusal happens before an image is created or a frame touched.
  if (!validFrames(frames, count, w)) return -1;
  const int32_t width = frames[0]->width, height = frames[0]->height;
  const prim::RoiSize samples{width * N, height};
  auto copy = [&](const Image& from, Image& to) {
    to.status = prim::copy(from.roi, from.stride, to.roi, to.stride, samples);
  };
  // frame += weight * term, through the scratch image t.
  auto addWeighted = [&](Image& frame, const Image& term, float weight, Image& t) {
    copy(term, t);
    t.status = prim::mulC_32f_I(weight, t.roi, t.stride, samples);
    frame.status = prim::add_32f_I(t.roi, t.stride, frame.roi, frame.stride, samples);
  };
  Image r0(width, height), r1(width, height), r2(width, height), t(width, height);
  Image* ring[3] = {&r0, &r1, &r2};
  copy(*frames[0], r0);
  copy(*frames[1], r1);
  // With four frames or fewer, no index lies in 2..count - 3, so only the ring copies happen.
  if (count <= 4) return 0;
  // Slot a receives frame i; b holds frame i - 1 and the oldest slot frame i - 2.
  int a = 2;
  for (int32_t i = 2; i <= count - 3; ++i) {
    // The slots rotate as a = 2, 0, 1. At i = 2, slot 2 receives f2, slot 1 holds f1 and slot 0
    // holds f0. At i = 3, slot 0 receives f3, slot 2 supplies f2 and slot 1 supplies f1.
    const int b = a == 2 ? 1 : (a == 0 ? 2 : 0);
    const int oldest = a == 2 ? 0 : (a == 0 ? 1 : 2);
    Image& f = *frames[i];
    copy(f, *ring[a]);
    f.status = prim::mulC_32f_I(w[2], f.roi, f.stride, samples);
    addWeighted(f, *ring[oldest], w[0], t);
    addWeighted(f, *ring[b], w[1], t);
    addWeighted(f, *frames[i + 1], w[3], t);
    addWeighted(f, *frames[i + 2], w[4], t);
    a = oldest;
  }
  return 0;
}

}  // namespace

int32_t temporalSum5C3_32f(IMG3<float>* const* frames, int32_t count, const float weights[5]) {
  return temporalSum<IMG3<float>, 3>(frames, count, weights);
}

int32_t temporalSum5_32f(GIMG<float>* const* frames, int32_t count, const float weights[5]) {
  return temporalSum<GIMG<float>, 1>(frames, count, weights);
}
