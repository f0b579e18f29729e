// Drives one pipeline through the handle interface as a caller does: Init,
// Param with the default values, Proc of successive output times into an
// ARGB picture of the output size, and release. Output n is asked for at
// time n x period for the two-times pipeline and at n x period / 2 (every
// field) for the two de-interlacing ones.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tests/vxlib/handles/panning_scene.h"
#include "vxlib/frame_handles.h"

namespace vxtest {

enum class PipelineKind { TwoTimes, Deinterlace, DeinterlaceTwoTimes };

template <class T>
class PipelineRun {
 public:
  PipelineRun(PipelineKind kind, PanningScene& scene, int width, int height, int period)
      : kind_(kind), period_(period), scene_(&scene) {
    const int32_t type = sizeof(T) == 1 ? 1 : 2;
    const auto source = &PanningScene::sourceCallback<T>;
    switch (kind) {
      case PipelineKind::TwoTimes:
        handle_ = vx::klRez2XInit(source, &countProgress, &scene, period, 0, width, height, type);
        if (handle_ != nullptr) vx::klRez2XParam(handle_, period, 4.0f, 0.0f, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0);
        break;
      case PipelineKind::Deinterlace:
        handle_ = vx::klRezDIInit(source, &countProgress, &scene, period, 0, width, height, type);
        if (handle_ != nullptr) vx::klRezDIParam(handle_, 1, 2, 4.0f, 0.03f, 0.65f, period);
        break;
      case PipelineKind::DeinterlaceTwoTimes:
        handle_ = vx::klRezDI2XInit(source, &countProgress, &scene, period, 0, width, height, type);
        if (handle_ != nullptr)
          vx::klRezDI2XParam(handle_, period, 1, 2, 4.0f, 0.03f, 0.65f, 4.0f, 0.0f, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0);
        break;
    }
    if (handle_ == nullptr) throw std::runtime_error("pipeline not built");
    const int scale = kind == PipelineKind::Deinterlace ? 1 : 2;
    width_ = width * scale;
    height_ = height * scale;
    picture_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
  }
  ~PipelineRun() { vx::klObjFree(handle_); }
  PipelineRun(const PipelineRun&) = delete;
  PipelineRun& operator=(const PipelineRun&) = delete;

  int32_t timeOf(int n) const { return kind_ == PipelineKind::TwoTimes ? n * period_ : n * (period_ / 2); }

  // Proc of output n into picture(); its result.
  int32_t proc(int n) {
    const int32_t stride = width_ * 4 * static_cast<int32_t>(sizeof(T));
    switch (kind_) {
      case PipelineKind::TwoTimes: return vx::klRez2XProc(handle_, scene_, timeOf(n), picture_.data(), stride, width_, height_);
      case PipelineKind::Deinterlace: return vx::klRezDIProc(handle_, scene_, timeOf(n), picture_.data(), stride, width_, height_);
      case PipelineKind::DeinterlaceTwoTimes:
        return vx::klRezDI2XProc(handle_, scene_, timeOf(n), picture_.data(), stride, width_, height_);
    }
    return -1;
  }

  const std::vector<T>& picture() const { return picture_; }
  int width() const { return width_; }
  int height() const { return height_; }
  static int progressCalls() { return progressCalls_; }

 private:
  static int countProgress(void*) {
    ++progressCalls_;  // called inside the block loops' critical section
    return 0;
  }
  static inline int progressCalls_ = 0;

  PipelineKind kind_;
  int period_;
  PanningScene* scene_;  // the source callback's user pointer, passed again by every Proc
  vx::ObjHandle* handle_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<T> picture_;
};

}  // namespace vxtest
