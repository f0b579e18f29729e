#include "graph/frame.h"

#include <algorithm>
#include <iterator>

#include "graph/rez_status.h"

namespace vx {

namespace {

// Times are the caller's 32-bit clock: products and sums are formed in 64
// bits and brought back modulo 2^32, so a clock near its ends wraps as the
// caller's own 32-bit arithmetic would instead of overflowing.
int32_t wrapTime(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

void fillTimes(DependTimes& d, int64_t base) {
  for (int32_t i = 0; i < d.count && i < kFrameListCapacity; ++i) d.times[i] = wrapTime(base + int64_t{i} * d.period);
}

// Empties the frame unless dismissed: an exception that leaves a
// computation must not leave the frame claiming the requested time.
class EmptyOnUnwind {
 public:
  explicit EmptyOnUnwind(Frame& f) : frame_(f) {}
  ~EmptyOnUnwind() {
    if (armed_) frame_.time = FrameTimeEmpty;
  }
  void dismiss() { armed_ = false; }

 private:
  Frame& frame_;
  bool armed_ = true;
};

// How far a time lies outside the window times[0] .. times[n - 1]
// (negative inside).
int64_t outside(const DependTimes& d, int32_t t) {
  const int64_t lo = d.times[0], hi = d.times[std::max(d.count, 1) - 1];
  return std::max(lo - t, static_cast<int64_t>(t) - hi);
}

}  // namespace

int32_t FrameList::allInputsValid(int32_t n) const {
  for (int32_t i = 0; i < n; ++i) {
    if (i >= count || i >= kFrameListCapacity) return 0;
    const Frame* f = items[i];
    if (f == nullptr || f->time < 0) return 0;
  }
  return 1;
}

void FrameList::deleteItems() {
  for (Frame*& f : items) {
    delete f;
    f = nullptr;
  }
}

int32_t Frame::computeFrame() { return RezNotImplemented; }

int32_t Frame::evaluateFrame(int32_t t) {
  if (matches(t, time)) return RezOk;
  time = t;
  EmptyOnUnwind guard(*this);

  int32_t rc;
  if (inputs == nullptr || depend == nullptr) {
    rc = computeFrame();
  } else {
    rc = depend->computeTimes(t);
    if (rc != RezOk) {
      time = FrameTimeEmpty;
      guard.dismiss();
      return rc;
    }
    FrameList& list = *inputs;
    for (int32_t i = 0; i < depend->count; ++i) {
      // A dependency object that wants more times than the list (or the
      // record) holds, or a hole in the list, is refused instead of read
      // past its end.
      const int32_t n = depend->count;
      if (n > kFrameListCapacity || n > list.count || list.count > kFrameListCapacity) {
        rc = RezBadGraph;
        break;
      }
      if (list.items[i] == nullptr) {
        rc = RezBadGraph;
        break;
      }
      const int32_t want = depend->times[i];
      Frame* cur = list.items[i];
      if (matches(cur->time, want)) continue;

      int32_t found = -1;
      for (int32_t j = i + 1; j < list.count; ++j) {
        if (list.items[j] != nullptr && matches(list.items[j]->time, want)) {
          found = j;
          break;
        }
      }
      if (found >= 0) {
        std::swap(list.items[i], list.items[found]);
        continue;
      }

      // The frame to recompute: an empty later frame when there is one,
      // else the frame farthest outside the wanted window, the current one
      // included (ties keep the earlier slot). Without cur among the
      // candidates a cur outside the window would push out a frame that a
      // later slot still wants, which then had to be computed again.
      int32_t victim = i;
      if (cur->time != FrameTimeEmpty) {
        int64_t farthest = outside(*depend, cur->time);
        for (int32_t k = i + 1; k < list.count; ++k) {
          const Frame* f = list.items[k];
          if (f == nullptr) continue;
          if (f->time == FrameTimeEmpty) {
            victim = k;
            break;
          }
          const int64_t d = outside(*depend, f->time);
          if (d > farthest) {
            victim = k;
            farthest = d;
          }
        }
      }
      std::swap(list.items[i], list.items[victim]);
      rc = list.items[i]->evaluateFrame(want);
      if (rc != RezOk) break;
    }
    if (rc == RezOk) rc = computeFrame();
  }
  guard.dismiss();
  if (rc == RezOk) return RezOk;
  time = FrameTimeEmpty;
  return rc == RezFrameMissing ? RezOk : rc;
}

int32_t Frame::clearCache() {
  time = FrameTimeEmpty;
  if (inputs != nullptr) {
    for (int32_t i = 0; i < inputs->count && i < kFrameListCapacity; ++i)
      if (inputs->items[i] != nullptr) inputs->items[i]->clearCache();
  }
  return RezOk;
}

DependTimes::DependTimes(int32_t count, int32_t period) : count(count), period(period) {
  std::fill(std::begin(times), std::end(times), FrameTimeEmpty);
}

int32_t DependTimes::computeTimes(int32_t) { return RezNotImplemented; }

int32_t DependTimes2X::computeTimes(int32_t t) {
  const int32_t p = period;
  if (p <= 0) return RezBadPeriod;
  const int32_t q = t / p, r = t % p;
  fillTimes(*this, int64_t{p} * (r > p / 2 ? int64_t{q} - 2 : int64_t{q} - 3));
  return RezOk;
}

int32_t DependTimesDI::computeTimes(int32_t t) {
  const int32_t p = period;
  if (p <= 0) return RezBadPeriod;
  const int32_t q = t / p, r = t % p;
  const int32_t quarter = p / 4;
  const int32_t threeQuarters = static_cast<int32_t>((int64_t{3} * p) / 4);
  int64_t base;
  if (r < quarter) {
    fieldFlag = 1;
    base = int64_t{p} * (int64_t{q} - 2);
  } else if (r < threeQuarters) {
    fieldFlag = 0;
    base = int64_t{p} * (int64_t{q} - 2);
  } else {
    fieldFlag = 1;
    base = int64_t{p} * (int64_t{q} - 1);
  }
  fillTimes(*this, base);
  return RezOk;
}

}  // namespace vx
