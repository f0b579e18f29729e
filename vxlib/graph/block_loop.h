// The block loop of the frame computations: one parallel loop over the
// blocks of a frame (dynamic schedule, one block per chunk, the runtime's
// default team; the calling thread alone when no team can be formed), with
// the caller's progress callback asked once per block.
//
// * The callback is called inside one named critical section that every
//   block loop shares, so it is never called concurrently, and only while
//   the loop's stop value is 0; its first non-zero answer becomes the stop
//   value. A block runs its body only when the stop value (read atomically
//   after the section) is still 0; the loop itself runs to its end.
// * A null callback never stops the loop.
// * An exception in a body (MemoryException, say) stops the blocks not yet
//   begun and is rethrown on the calling thread once the loop has ended;
//   no exception leaves a worker thread.
#pragma once

#include <cstdint>
#include <functional>

#include "graph/pipeline_params.h"

namespace vx {

struct BlockLoopProgress {
  ProgressCallback progress = nullptr;
  void* user = nullptr;
  // Writes the trace record "CB: Progress  rc=" with every answer.
  bool traceAnswers = false;
};

// Runs body(block) for block = 0 .. count - 1 as described above. Returns 0,
// or the callback's first non-zero answer.
int32_t runBlockLoop(int32_t count, const BlockLoopProgress& progress, const std::function<void(int32_t)>& body);

}  // namespace vx
