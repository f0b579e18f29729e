// The computing nodes of the frame pipelines: the two-times frame (seven
// inputs of w x h to planes of 2w x 2h) and the de-interlaced frame (five
// interlaced inputs to one progressive frame of their size). These records
// carry what the pipelines wire into them; the computations themselves are
// each node's computeFrame override, defined with the computation's own
// code (frame_2x.cpp, frame_di.cpp).
#pragma once

#include <cstdint>

#include "graph/frame_planar.h"
#include "graph/pipeline_params.h"

namespace vx {

// Input slot i of a node as the planar frame it is in every pipeline (all
// inputs of a node share its sample type); null outside 0 .. count - 1 or
// for an empty slot. After evaluateFrame slot i holds the i-th dependency
// time (an input whose time is negative is missing).
template <class T>
const CFrameP<T>* inputFrame(const Frame& node, int32_t i) {
  const FrameList* list = node.inputs;
  if (list == nullptr || i < 0 || i >= list->count || i >= kFrameListCapacity) return nullptr;
  return static_cast<const CFrameP<T>*>(list->items[i]);
}

template <class T>
class CFrame2XP : public CFrameP<T> {
 public:
  CFrame2XP(int32_t tolerance, FrameList* inputs, DependTimes* depend, Rez2XParams* params,
            ProgressCallback progress, void* user)
      : params(params), progress(progress), user(user) {
    this->tolerance = tolerance;
    this->inputs = inputs;
    this->depend = depend;
  }

  int32_t computeFrame() override;  // frame_2x.cpp

  bool withChroma = true;           // compute the chroma planes too
  Rez2XParams* params = nullptr;    // the pipeline's record, not owned
  ProgressCallback progress = nullptr;
  void* user = nullptr;             // passed to progress; replaced by every Proc
};

template <class T>
class CFrameDIP : public CFrameP<T> {
 public:
  CFrameDIP(int32_t tolerance, FrameList* inputs, DependTimes* depend, RezDIParams* params, ProgressCallback progress,
            void* user)
      : params(params), progress(progress), user(user) {
    this->tolerance = tolerance;
    this->inputs = inputs;
    this->depend = depend;
  }

  // The dependency object as the de-interlacing kind (its fieldFlag tells
  // the field of the requested time); null when it is of another kind.
  int32_t computeFrame() override;  // frame_di.cpp

  DependTimesDI* dependDI() const { return dynamic_cast<DependTimesDI*>(this->depend); }

  RezDIParams* params = nullptr;    // the pipeline's record, shared by its field frames, not owned
  ProgressCallback progress = nullptr;
  void* user = nullptr;
};

}  // namespace vx
