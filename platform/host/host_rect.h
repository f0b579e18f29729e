// A rectangle of the host's image as the plug-in works with it: (top,
// bottom, left, right) in ints, in the coordinates of the image sampled at
// a step, and the clip that keeps a request at a step inside the filter
// rectangle (and so within the host's 16-bit coordinates).
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/host/filter.h"

namespace host {

struct HostRect {
  int top = 0, bottom = 0, left = 0, right = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

inline HostRect hostRectOf(const Rect16& r) { return {r.top, r.bottom, r.left, r.right}; }

inline bool sameRect(const Rect16& a, const Rect16& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// a / b rounded up, for b > 0 and a >= 0 (a below 0 rounds toward zero).
inline int ceilDiv(int a, int b) { return a > 0 ? int((int64_t(a) + b - 1) / b) : a / b; }

// A request clipped into the filter rectangle scaled by the step, as the
// host is asked for it; an empty result stays empty. The far sides round
// up: a strip thinner than the step still has the sampled pixels that lie
// inside it.
inline HostRect clipToScaledFilter(const HostRect& q, const HostRect& f, int step) {
  const int ft = f.top / step, fb = ceilDiv(f.bottom, step), fl = f.left / step, fr = ceilDiv(f.right, step);
  HostRect r;
  r.top = std::clamp(q.top, ft, std::max(ft, fb));
  r.bottom = std::clamp(q.bottom, ft, std::max(ft, fb));
  r.left = std::clamp(q.left, fl, std::max(fl, fr));
  r.right = std::clamp(q.right, fl, std::max(fl, fr));
  r.left = std::min(r.left, r.right);
  r.top = std::min(r.top, r.bottom);
  return r;
}

}  // namespace host
