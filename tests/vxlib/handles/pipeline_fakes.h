// Stand-ins for the computations of the pipelines' output and field frames,
// so that the graph, the handle interface and their caches can be tested on
// their own: the two-times frame enlarges its centre input by pixel
// repetition, the de-interlaced frame copies its centre input. Both call the
// progress callback once and count their computations. They take over the
// planes of the frame they replace.
#pragma once

#include <cstdint>
#include <utility>

#include "graph/pipelines.h"

namespace vxtest {

struct FakeCounts {
  int twoTimes = 0;
  int fields = 0;
};

template <class T>
class Fake2X : public vx::CFrame2XP<T> {
 public:
  Fake2X(vx::CFrame2XP<T>& like, FakeCounts* counts)
      : vx::CFrame2XP<T>(like.tolerance, like.inputs, like.depend, like.params, like.progress, like.user),
        counts_(counts) {
    for (int k = 0; k < 3; ++k) this->planes[k] = std::move(like.planes[k]);
  }
  int32_t computeFrame() override {
    ++counts_->twoTimes;
    if (this->inputs->items[3]->time < 0) {
      this->time = vx::FrameTimeEmpty;
      return vx::RezOk;
    }
    if (int rc = this->progress(this->user)) return rc;
    const auto& centre = static_cast<const vx::CFrameP<T>&>(*this->inputs->items[3]);
    for (int k = 0; k < 3; ++k)
      for (int32_t y = 0; y < this->planes[k].height; ++y)
        for (int32_t x = 0; x < this->planes[k].width; ++x)
          this->planes[k].at(x, y) = centre.planes[k].at(x / 2, y / 2);
    return vx::RezOk;
  }

 private:
  FakeCounts* counts_;
};

template <class T>
class FakeDI : public vx::CFrameDIP<T> {
 public:
  FakeDI(vx::CFrameDIP<T>& like, FakeCounts* counts)
      : vx::CFrameDIP<T>(like.tolerance, like.inputs, like.depend, like.params, like.progress, like.user),
        counts_(counts) {
    for (int k = 0; k < 3; ++k) this->planes[k] = std::move(like.planes[k]);
  }
  int32_t computeFrame() override {
    ++counts_->fields;
    if (this->inputs->items[2]->time < 0) {
      this->time = vx::FrameTimeEmpty;
      return vx::RezOk;
    }
    if (int rc = this->progress(this->user)) return rc;
    const auto& centre = static_cast<const vx::CFrameP<T>&>(*this->inputs->items[2]);
    for (int k = 0; k < 3; ++k)
      for (int32_t y = 0; y < this->planes[k].height; ++y)
        for (int32_t x = 0; x < this->planes[k].width; ++x) this->planes[k].at(x, y) = centre.planes[k].at(x, y);
    return vx::RezOk;
  }

 private:
  FakeCounts* counts_;
};

template <class T>
void plugFakes(vx::Rez2XPipeline<T>& p, FakeCounts* c) {
  auto* fake = new Fake2X<T>(*p.output, c);
  delete p.output;
  p.output = fake;
}
template <class T>
void plugFakes(vx::RezDIPipeline<T>& p, FakeCounts* c) {
  auto* fake = new FakeDI<T>(*p.output, c);
  delete p.output;
  p.output = fake;
}
template <class T>
void plugFakes(vx::RezDI2XPipeline<T>& p, FakeCounts* c) {
  for (int32_t i = 0; i < p.fields->count; ++i) {
    auto* fake = new FakeDI<T>(vx::fieldAt<T>(*p.fields, i), c);
    delete p.fields->items[i];
    p.fields->items[i] = fake;
  }
  auto* fake = new Fake2X<T>(*p.output, c);
  delete p.output;
  p.output = fake;
}

}  // namespace vxtest
