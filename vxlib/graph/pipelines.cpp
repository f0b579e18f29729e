/*
 * Builds the three frame graphs for 8-bit and 16-bit samples and releases them. Each builder
 * creates the pipeline record under a unique_ptr first, then sets its pointers so that records,
 * dependency objects and input lists exist before the frames that are given raw pointers to them.
 * As the record's destructor deletes every pointer it holds, an exception at any step frees
 * everything made before it.
 */
#include "graph/pipelines.h"

#include <algorithm>

namespace vx {

namespace {

// Sizes each plane the frame has, up to the fixed capacity, to w x h; a plane that already has
// that size keeps its pixels.
template <class T>
void sizePlanes(CFrameP<T>& f, int32_t w, int32_t h) {
  for (int32_t k = 0; k < f.planeCount && k < kFramePlaneCapacity; ++k) {
    PlaneBuf<T>& p = f.planes[k];
    if (p.width != w || p.height != h) p.resize(w, h);
  }
}

// An output frame starts black, so that a Proc whose centre input is
// missing before anything was computed shows black instead of whatever the
// fresh planes held. Studio-range black: Y 16, Cb and Cr 128 (on 0..255, or
// the same fractions of 32767).
template <class T>
void fillBlack(CFrameP<T>& f) {
  // For 16-bit samples black luma is 16 x 32767 / 255 + 0.5 = 2056.46, stored as 2056, and chroma
  // 128 x 32767 / 255 + 0.5 = 16448.25, stored as 16448; for bytes the levels stay 16 and 128.
  const double span = sizeof(T) == 1 ? 255.0 : 32767.0;
  const T level[3] = {static_cast<T>(16.0 * span / 255.0 + 0.5), static_cast<T>(128.0 * span / 255.0 + 0.5),
                      static_cast<T>(128.0 * span / 255.0 + 0.5)};
  for (int k = 0; k < 3; ++k) {
    PlaneBuf<T>& p = f.planes[k];
    if (p.data == nullptr) continue;
    for (int32_t y = 0; y < p.height; ++y) std::fill(p.row(y), p.row(y) + p.width, level[k]);
  }
}

// The list owns each frame from the moment it is stored, so a later failure
// releases it with the list.
template <class T>
FrameList* newSourceList(int32_t count, const PipelineSetup& s) {
  // If a frame's construction throws, the unique_ptr deletes the list together with the frames
  // already stored in it.
  std::unique_ptr<FrameList> list(new FrameList(count, true));
  for (int32_t i = 0; i < count; ++i) list->items[i] = new CFrameYUVfromARGB<T>(s.tolerance, s.source, s.user);
  return list.release();
}

template <class T>
void sizeSources(FrameList& list, int32_t w, int32_t h) {
  for (int32_t i = 0; i < list.count; ++i) sizePlanes(sourceAt<T>(list, i), w, h);
}

}  // namespace

template <class T>
Rez2XPipeline<T>::~Rez2XPipeline() {
  // Deleting a null pointer does nothing, so this also releases a record that a builder left
  // half-filled when it threw.
  delete params;
  delete depend;
  delete sources;
  delete output;
}

template <class T>
RezDIPipeline<T>::~RezDIPipeline() {
  delete params;
  delete depend;
  delete sources;
  delete output;
}

template <class T>
RezDI2XPipeline<T>::~RezDI2XPipeline() {
  delete diParams;
  delete diDepend;
  delete sources;
  delete params;
  delete depend;
  delete fields;
  delete output;
}

template <class T>
std::unique_ptr<Rez2XPipeline<T>> buildRez2XPipeline(const PipelineSetup& s) {
  std::unique_ptr<Rez2XPipeline<T>> p(new Rez2XPipeline<T>);
  p->params = new Rez2XParams;
  p->depend = new DependTimes2X(s.period);
  p->sources = newSourceList<T>(7, s);
  p->output = new CFrame2XP<T>(s.tolerance, p->sources, p->depend, p->params, s.progress, s.user);
  sizeSources<T>(*p->sources, s.width, s.height);
  // Sources of 720 x 576 give output planes of 1440 x 1152.
  sizePlanes(*p->output, 2 * s.width, 2 * s.height);
  fillBlack(*p->output);
  return p;
}

template <class T>
std::unique_ptr<RezDIPipeline<T>> buildRezDIPipeline(const PipelineSetup& s) {
  std::unique_ptr<RezDIPipeline<T>> p(new RezDIPipeline<T>);
  p->params = new RezDIParams;
  p->depend = new DependTimesDI(s.period);
  p->sources = newSourceList<T>(7, s);
  p->output = new CFrameDIP<T>(s.tolerance, p->sources, p->depend, p->params, s.progress, s.user);
  sizePlanes(*p->output, s.width, s.height);
  fillBlack(*p->output);
  sizeSources<T>(*p->sources, s.width, s.height);
  return p;
}

template <class T>
std::unique_ptr<RezDI2XPipeline<T>> buildRezDI2XPipeline(const PipelineSetup& s) {
  std::unique_ptr<RezDI2XPipeline<T>> p(new RezDI2XPipeline<T>);
  // One source list of eleven frames is read by each of the seven field frames.
  p->sources = newSourceList<T>(11, s);
  p->diParams = new RezDIParams;
  p->diDepend = new DependTimesDI(s.period);
  sizeSources<T>(*p->sources, s.width, s.height);
  {
    // Held apart until all seven frames exist, since only then does the record, and so its
    // destructor, own the list.
    std::unique_ptr<FrameList> fields(new FrameList(7, true));
    for (int32_t i = 0; i < 7; ++i)
      fields->items[i] = new CFrameDIP<T>(s.tolerance, p->sources, p->diDepend, p->diParams, s.progress, s.user);
    p->fields = fields.release();
  }
  p->params = new Rez2XParams;
  // Integer division: a period of 50 gives 25, a period of 1 gives 0, which evaluation answers
  // with RezBadPeriod.
  p->depend = new DependTimes2X(s.period / 2);
  p->output = new CFrame2XP<T>(s.tolerance, p->fields, p->depend, p->params, s.progress, s.user);
  for (int32_t i = 0; i < 7; ++i) sizePlanes(fieldAt<T>(*p->fields, i), s.width, s.height);
  sizePlanes(*p->output, 2 * s.width, 2 * s.height);
  fillBlack(*p->output);
  return p;
}

// Instantiates for the two sample types the handle functions choose between.
#define VX_PIPELINES(T)                                                                        \
  template struct Rez2XPipeline<T>;                                                            \
  template struct RezDIPipeline<T>;                                                            \
  template struct RezDI2XPipeline<T>;                                                          \
  template std::unique_ptr<Rez2XPipeline<T>> buildRez2XPipeline<T>(const PipelineSetup&);     \
  template std::unique_ptr<RezDIPipeline<T>> buildRezDIPipeline<T>(const PipelineSetup&);     \
  template std::unique_ptr<RezDI2XPipeline<T>> buildRezDI2XPipeline<T>(const PipelineSetup&);
VX_PIPELINES(uint8_t)
VX_PIPELINES(int16_t)
#undef VX_PIPELINES

}  // namespace vx
