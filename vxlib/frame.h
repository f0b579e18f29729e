// The frame graph's node base class and its input list, with what the frame
// filters read of them. A frame holds the content of one time of the
// caller's clock; the graph's own fields and operations (tolerance, inputs,
// dependency times, evaluation, cache) belong to the graph and extend these
// classes.
#pragma once

#include <cstdint>

namespace vx {

// The time of a frame that holds nothing. Valid picture times are 0 or
// greater; any negative time counts as "no valid content".
constexpr int32_t FrameTimeEmpty = -1073741824;  // 0xC0000000

class Frame {
 public:
  Frame() = default;
  virtual ~Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // The time of the frame's current content; FrameTimeEmpty when none.
  int32_t time = FrameTimeEmpty;
};

constexpr int32_t kFrameListCapacity = 32;

// The input frames of a frame, in cache-slot order: items[0 .. count - 1].
struct FrameList {
  int32_t count = 0;
  Frame* items[kFrameListCapacity] = {};

  // 1 when items[0 .. n - 1] all hold a time of 0 or more, else 0; stops at
  // the first that does not. n of 0 (or less) gives 1. Slots beyond `count`
  // (or beyond the capacity) and null slots count as missing, so n > count
  // gives 0.
  int32_t allInputsValid(int32_t n) const;
};

}  // namespace vx
