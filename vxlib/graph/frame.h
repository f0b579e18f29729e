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

class DependTimes;
struct FrameList;

// A node of the pull-model frame graph. It caches the content of one time
// and knows how to compute it from its inputs; a source frame has neither
// inputs nor dependency object. A frame owns neither its input list nor its
// dependency object: the pipeline that built the graph does.
class Frame {
 public:
  Frame() = default;
  Frame(int32_t tolerance, FrameList* inputs, DependTimes* depend)
      : tolerance(tolerance), inputs(inputs), depend(depend) {}
  virtual ~Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Computes the content for `time`, which evaluateFrame has already set;
  // the inputs then hold the dependency object's times slot by slot (an input
  // whose source had no picture is empty). Returns a RezStatus or the
  // non-zero answer of a progress callback; RezFrameMissing leaves the frame
  // empty without failing. The base class computes nothing: RezNotImplemented.
  virtual int32_t computeFrame();

  // Makes the frame hold time t: a cached time within `tolerance` is kept
  // without calling anything; otherwise the inputs are brought to the wanted
  // times (re-using cached input frames by swapping slots, recomputing the
  // frame farthest outside the wanted window) and computeFrame runs. Returns
  // 0 when the frame holds t or the source had no picture at t (the frame is
  // then empty); any other result empties the frame and is returned as it
  // came. An exception leaving a computation empties every frame whose
  // evaluation it cuts short and passes on.
  int32_t evaluateFrame(int32_t t);

  // Empties this frame and, recursively, every frame of its inputs; 0.
  int32_t clearCache();

  // True when -tolerance <= a - b <= tolerance, in 64 bits (times far apart,
  // such as FrameTimeEmpty against a large time, do not wrap).
  bool matches(int32_t a, int32_t b) const {
    const int64_t d = static_cast<int64_t>(a) - b;
    return -static_cast<int64_t>(tolerance) <= d && d <= tolerance;
  }

  // The time of the frame's current content; FrameTimeEmpty when none.
  int32_t time = FrameTimeEmpty;
  int32_t tolerance = 0;           // times within it count as the same
  FrameList* inputs = nullptr;     // not owned
  DependTimes* depend = nullptr;   // not owned
};

constexpr int32_t kFrameListCapacity = 32;

// The input frames of a frame, in cache-slot order: items[0 .. count - 1].
// The evaluation of a frame that uses the list swaps items so that slot i
// holds the frame of the i-th wanted time; several frames may share a list.
// A list built as owning (the pipelines' lists) destroys its non-null items
// with itself, each as the class it was created as; a plain list only points.
struct FrameList {
  int32_t count = 0;
  Frame* items[kFrameListCapacity] = {};
  bool ownsItems = false;

  FrameList() = default;
  FrameList(int32_t count, bool owning) : count(count), ownsItems(owning) {}
  ~FrameList() {
    if (ownsItems) deleteItems();
  }
  FrameList(const FrameList&) = delete;
  FrameList& operator=(const FrameList&) = delete;

  // Destroys every non-null item and empties its slot.
  void deleteItems();

  // 1 when items[0 .. n - 1] all hold a time of 0 or more, else 0; stops at
  // the first that does not. n of 0 (or less) gives 1. Slots beyond `count`
  // (or beyond the capacity) and null slots count as missing, so n > count
  // gives 0.
  int32_t allInputsValid(int32_t n) const;
};

// Gives the input times of a requested time: times[0 .. count - 1] in
// ascending order, overwritten by every computeTimes. `period` is the input
// frame period and must be positive.
class DependTimes {
 public:
  DependTimes(int32_t count, int32_t period);
  virtual ~DependTimes() = default;
  DependTimes(const DependTimes&) = delete;
  DependTimes& operator=(const DependTimes&) = delete;

  // Fills the times for t; a RezStatus. The base class fills nothing and
  // returns RezNotImplemented.
  virtual int32_t computeTimes(int32_t t);

  int32_t count = 0;
  int32_t times[kFrameListCapacity];
  int32_t period = 0;
};

// Seven input frames around the output time: times[3] is the input frame
// nearest to t (t >= 0; half-way takes the earlier one).
class DependTimes2X : public DependTimes {
 public:
  explicit DependTimes2X(int32_t period) : DependTimes(7, period) {}
  // RezBadPeriod, nothing filled, for a period of 0 or less.
  int32_t computeTimes(int32_t t) override;
};

// Five input frames and the field of the output time: fieldFlag 1 when t
// lies within a quarter period of the centre times[2], 0 in the middle half
// of the period after it.
class DependTimesDI : public DependTimes {
 public:
  explicit DependTimesDI(int32_t period) : DependTimes(5, period) {}
  // RezBadPeriod, nothing filled, for a period of 0 or less.
  int32_t computeTimes(int32_t t) override;

  int32_t fieldFlag = 0;
};

}  // namespace vx
