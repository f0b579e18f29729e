// The frame engine's three fixed frame graphs, each built once for a picture
// size w x h, a sample type T and an input period P. A pipeline owns its
// parameter records, dependency objects, frame lists (and through them their
// frames) and its output frame; the frames only point to them.
//
// * Rez2XPipeline: 7 source frames -> two-times output (2w x 2h).
// * RezDIPipeline: 7 source frames -> de-interlaced output (w x h).
// * RezDI2XPipeline: 11 shared source frames -> 7 de-interlaced field frames
//   (period P) -> two-times output at the period P / 2.
//
// Building allocates every record and plane; a failure throws
// MemoryException (planes) or std::bad_alloc (records) after everything
// built so far has been released again.
#pragma once

#include <cstdint>
#include <memory>

#include "graph/frame_nodes.h"
#include "graph/source_frame.h"

namespace vx {

struct PipelineSetup {
  FrameSourceCallback source = nullptr;
  ProgressCallback progress = nullptr;
  void* user = nullptr;
  int32_t period = 0;
  int32_t tolerance = 0;
  int32_t width = 0;
  int32_t height = 0;
};

template <class T>
struct Rez2XPipeline {
  Rez2XParams* params = nullptr;
  DependTimes2X* depend = nullptr;
  FrameList* sources = nullptr;  // 7 CFrameYUVfromARGB<T>
  CFrame2XP<T>* output = nullptr;

  Rez2XPipeline() = default;
  ~Rez2XPipeline();
  Rez2XPipeline(const Rez2XPipeline&) = delete;
  Rez2XPipeline& operator=(const Rez2XPipeline&) = delete;
};

template <class T>
struct RezDIPipeline {
  RezDIParams* params = nullptr;
  DependTimesDI* depend = nullptr;
  FrameList* sources = nullptr;  // 7 CFrameYUVfromARGB<T>
  CFrameDIP<T>* output = nullptr;

  RezDIPipeline() = default;
  ~RezDIPipeline();
  RezDIPipeline(const RezDIPipeline&) = delete;
  RezDIPipeline& operator=(const RezDIPipeline&) = delete;
};

template <class T>
struct RezDI2XPipeline {
  FrameList* sources = nullptr;  // 11 CFrameYUVfromARGB<T>, shared by the field frames
  RezDIParams* diParams = nullptr;
  DependTimesDI* diDepend = nullptr;
  FrameList* fields = nullptr;   // 7 CFrameDIP<T>
  Rez2XParams* params = nullptr;
  DependTimes2X* depend = nullptr;
  CFrame2XP<T>* output = nullptr;

  RezDI2XPipeline() = default;
  ~RezDI2XPipeline();
  RezDI2XPipeline(const RezDI2XPipeline&) = delete;
  RezDI2XPipeline& operator=(const RezDI2XPipeline&) = delete;
};

template <class T>
std::unique_ptr<Rez2XPipeline<T>> buildRez2XPipeline(const PipelineSetup& s);
template <class T>
std::unique_ptr<RezDIPipeline<T>> buildRezDIPipeline(const PipelineSetup& s);
template <class T>
std::unique_ptr<RezDI2XPipeline<T>> buildRezDI2XPipeline(const PipelineSetup& s);

// The source frame in slot i of a pipeline's source list (slots are
// rearranged by the evaluation, so this is any of them, each exactly once).
template <class T>
CFrameYUVfromARGB<T>& sourceAt(FrameList& sources, int32_t i) {
  return static_cast<CFrameYUVfromARGB<T>&>(*sources.items[i]);
}
template <class T>
CFrameDIP<T>& fieldAt(FrameList& fields, int32_t i) {
  return static_cast<CFrameDIP<T>&>(*fields.items[i]);
}

}  // namespace vx
