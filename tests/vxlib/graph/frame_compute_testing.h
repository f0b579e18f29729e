// Shared pieces of the frame computation tests: a progress callback that
// answers from a script and counts its calls, samples in the 8- or 16-bit
// range, and a flat ARGB picture source for runs through the handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "graph/frame_planar.h"
#include "graph/rez_status.h"
#include "graph/source_frame.h"
#include "planes/planebuf.h"
#include "platform/prim/alloc.h"
#include "vxlib/frame_handles.h"

namespace vxtest {

inline std::vector<int> progressAnswers;
inline int progressCalls = 0;
inline int scriptedProgress(void*) {
  const int a = progressCalls < int(progressAnswers.size()) ? progressAnswers[progressCalls] : 0;
  ++progressCalls;
  return a;
}
inline int answerZero(void*) { return 0; }

// v in 8-bit units, times 128 for short samples.
template <class T>
T scaled(int v) {
  return T(sizeof(T) == 1 ? v : v * 128);
}

// An 8-bit source whose every picture is the grey value V.
template <int V>
int flatSource(void*, int time, void* argb, int stride, int width, int height, int* format) {
  if (time < 0) return vx::FrameSourceNoFrame;
  *format = 1;
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(argb) + std::ptrdiff_t(y) * stride;
    for (int x = 0; x < 4 * width; ++x) row[x] = uint8_t(V);
  }
  return 0;
}

// Input frame i of a node's list: time times[i], plane c of w x h with
// sample (x, y) = scaled(f(x, y, c, i)).
template <class T, class F>
void fillInputs(vx::FrameList& list, const int32_t* times, int32_t w, int32_t h, F f) {
  for (int32_t i = 0; i < list.count; ++i) {
    auto* in = new vx::CFrameP<T>;
    in->time = times[i];
    for (int c = 0; c < 3; ++c) {
      in->planes[c].resize(w, h);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) in->planes[c].at(x, y) = scaled<T>(f(x, y, c, i));
    }
    list.items[i] = in;
  }
}

// The node's own three planes of w x h, every sample v.
template <class T>
void fillOwnPlanes(vx::CFrameP<T>& node, int32_t w, int32_t h, T v) {
  for (int c = 0; c < 3; ++c) {
    node.planes[c].resize(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) node.planes[c].at(x, y) = v;
  }
}

// Every image allocation from the first-th on fails: the computation
// run(), on a setup made by make(), throws MemoryException.
template <class Make>
void expectMemoryFailures(std::initializer_list<long> firsts, Make make) {
  for (long first : firsts) {
    auto s = make();
    prim::fault::failImageAllocations(first, -1);
    EXPECT_THROW(s->node->computeFrame(), vx::MemoryException) << "from allocation " << first;
    prim::fault::reset();
  }
}

// A pipeline made by init() on the flat source of grey V (8-bit, w x h
// input) gives back, through proc() into an outW x outH picture, that grey.
template <int V, class Init, class Proc>
void expectFlatThroughHandle(Init init, Proc proc, int32_t w, int32_t h, int32_t outW, int32_t outH) {
  vx::ObjHandle* handle = init(flatSource<V>, answerZero, nullptr, 40, 0, w, h, 1);
  ASSERT_NE(handle, nullptr);
  std::vector<uint8_t> out(std::size_t(outW) * outH * 4, 0);
  ASSERT_EQ(proc(handle, nullptr, 400, out.data(), outW * 4, outW, outH), 0);
  for (std::size_t i = 0; i < out.size(); i += 4)
    for (int k = 1; k < 4; ++k) ASSERT_NEAR(int(out[i + k]), V, 1) << "sample " << i + k;
  vx::klObjFree(handle);
}

// The same run with every image allocation of Proc from the first-th on
// failing: Proc answers RezOutOfMemory and the handle is released whole.
template <class Init, class Proc>
void expectOutOfMemoryThroughHandle(std::initializer_list<long> firsts, Init init, Proc proc, int32_t w, int32_t h,
                                    int32_t outW, int32_t outH) {
  for (long first : firsts) {
    vx::ObjHandle* handle = init(flatSource<60>, answerZero, nullptr, 40, 0, w, h, 1);
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> out(std::size_t(outW) * outH * 4, 0);
    prim::fault::failImageAllocations(first, -1);
    EXPECT_EQ(proc(handle, nullptr, 400, out.data(), outW * 4, outW, outH), vx::RezOutOfMemory) << first;
    prim::fault::reset();
    vx::klObjFree(handle);
  }
}

}  // namespace vxtest
