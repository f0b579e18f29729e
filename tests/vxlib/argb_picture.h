// A caller's four-sample picture for the frame library's tests: w x h pixels
// of four samples of T, `spare` unused samples at the end of every row, every
// sample starting as `fill`.
#pragma once

#include <cstdint>
#include <vector>

namespace vxtest {

template <class T>
struct Picture4 {
  int w, h, rowSamples;
  std::vector<T> px;
  Picture4(int w_, int h_, T fill, int spare = 3)
      : w(w_), h(h_), rowSamples(4 * w_ + spare), px(size_t(rowSamples) * h_, fill) {}
  int rowBytes() const { return rowSamples * int(sizeof(T)); }
  T& at(int x, int y, int s) { return px[size_t(y) * rowSamples + 4 * x + s]; }
};

}  // namespace vxtest
