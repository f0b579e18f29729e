/*
 * Tests temporalSum5_32f and temporalSum5C3_32f, which replace each frame i from 2 to n - 3, in
 * place, by a weighted sum of input frames i - 2 to i + 2. Sequence builds the frames as images
 * from plain vectors and reads them back, and run picks the one- or three-channel function.
 * reference computes the expected frames with the float additions in the function's order, so
 * results compare exactly. Further tests check refusals that return -1 and leave every frame
 * untouched, and allocation failures that raise KLE_IMAGE_ALLOC.
 */
#include "klenhlib/klbase/temporal_sum.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/prim/alloc.h"
#include "tests/klenhlib/dravel_reference.h"

namespace {

using TemporalSum = kltest::LeakChecked;

// A sequence of frames of N channels as plain vectors, and as images.
template <class Image, int N>
struct Sequence {
  int w, h;
  // values keeps the frames as given, images owns the images, and pointers lists them in order for
  // the call.
  std::vector<std::vector<float>> values;  // per frame, N x w x h samples
  std::vector<std::unique_ptr<Image>> images;
  std::vector<Image*> pointers;

  Sequence(int w_, int h_, const std::vector<std::vector<float>>& v) : w(w_), h(h_), values(v) {
    for (const auto& frame : v) {
      images.emplace_back(new Image(w, h));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * N; ++x) images.back()->row(y)[x] = frame[static_cast<size_t>(y) * w * N + x];
      pointers.push_back(images.back().get());
    }
  }
  std::vector<std::vector<float>> read() const {
    std::vector<std::vector<float>> out;
    for (const auto& img : images) {
      std::vector<float> f;
      // Reads only w * N samples per row, so the output has the same layout as the input vectors.
      for (int y = 0; y < h; ++y) f.insert(f.end(), img->row(y), img->row(y) + w * N);
      out.push_back(f);
    }
    return out;
  }
};

template <class Image, int N>
int32_t run(Sequence<Image, N>& s, const float w[5]) {
  // Chosen at compile time: three channels go to temporalSum5C3_32f and one channel to
  // temporalSum5_32f.
  if constexpr (N == 3)
    return temporalSum5C3_32f(s.pointers.data(), static_cast<int32_t>(s.pointers.size()), w);
  else
    return temporalSum5_32f(s.pointers.data(), static_cast<int32_t>(s.pointers.size()), w);
}

// The sum as a plain loop over the input frames, in the order of terms
// w2 f(i), w0 f(i - 2), w1 f(i - 1), w3 f(i + 1), w4 f(i + 2).
std::vector<std::vector<float>> reference(const std::vector<std::vector<float>>& f, const float w[5]) {
  std::vector<std::vector<float>> out = f;
  const int n = static_cast<int>(f.size());
  // Frames 0, 1, n - 2 and n - 1 lack two neighbours on one side and stay copied from the input.
  // With n < 5 the loop does not run at all.
  for (int i = 2; i <= n - 3; ++i)
    for (size_t k = 0; k < f[i].size(); ++k) {
      // Reads only f, never out, so each sum uses its neighbours' input values. Exact float
      // equality with the function depends on this order of additions.
      float acc = f[i][k] * w[2];
      acc = acc + f[i - 2][k] * w[0];
      acc = acc + f[i - 1][k] * w[1];
      acc = acc + f[i + 1][k] * w[3];
      acc = acc + f[i + 2][k] * w[4];
      out[i][k] = acc;
    }
  return out;
}

std::vector<std::vector<float>> constantFrames(const std::vector<float>& levels, size_t samples) {
  std::vector<std::vector<float>> f;
  for (float v : levels) f.emplace_back(samples, v);
  return f;
}

TEST_F(TemporalSum, CasesOfThePart) {
  struct Case {
    std::vector<float> frames;
    float w[5];
    std::vector<float> want;
  } cases[] = {
      {{0, 1, 2, 3, 4, 5, 6}, {0.125f, 0.25f, 0.25f, 0.25f, 0.125f}, {0, 1, 2, 3, 4, 5, 6}},
      // Frame 3 takes frame 2's input value, not its new one.
      {{0, 0, 8, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 8, 0, 0}},
      // Five frames change only frame 2; four change nothing.
      {{1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}, {1, 2, 15, 4, 5}},
      {{1, 2, 3, 4}, {1, 1, 1, 1, 1}, {1, 2, 3, 4}},
      {{7, 3, 9, 1, 4, 6, 2}, {0, 0, 1, 0, 0}, {7, 3, 9, 1, 4, 6, 2}},
      {{1, 2}, {1, 1, 1, 1, 1}, {1, 2}},
  };
  // Worked cases: weights all 1 over frames 1 to 5 give frame 2 = 1 + 2 + 3 + 4 + 5 = 15. The
  // first case's weights sum to 1 on a ramp, so frame 2 = 0.25 + 0.5 + 0.75 + 0.5 = 2 and the ramp
  // is kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames.size());
    // Eighteen samples fill a 3 by 2 image of three channels, and twelve fill the 4 by 3
    // single-channel image.
    Sequence<IMG3<float>, 3> s3(3, 2, constantFrames(c.frames, 18));
    EXPECT_EQ(run(s3, c.w), 0);
    EXPECT_EQ(s3.read(), constantFrames(c.want, 18));
    Sequence<GIMG<float>, 1> s1(4, 3, constantFrames(c.frames, 12));
    EXPECT_EQ(run(s1, c.w), 0);
    EXPECT_EQ(s1.read(), constantFrames(c.want, 12));
  }
}

TEST_F(TemporalSum, MatchesThePlainLoopInTheOrderOfTerms) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> d(-3.0f, 3.0f);
  for (int n : {5, 6, 9}) {
    SCOPED_TRACE(n);
    const float w[5] = {0.1f, 0.7f, 0.333f, -0.45f, 0.19f};
    // f3 holds 5 by 3 pixels of three channels, and f1 holds 7 by 2 single samples.
    std::vector<std::vector<float>> f3(n, std::vector<float>(5 * 3 * 3)), f1(n, std::vector<float>(7 * 2));
    for (auto& fr : f3)
      for (float& v : fr) v = d(rng);
    for (auto& fr : f1)
      for (float& v : fr) v = d(rng);
    Sequence<IMG3<float>, 3> s3(5, 3, f3);
    EXPECT_EQ(run(s3, w), 0);
    // EXPECT_EQ on float vectors, so every sample must match the plain loop bit for bit.
    EXPECT_EQ(s3.read(), reference(f3, w));
    Sequence<GIMG<float>, 1> s1(7, 2, f1);
    EXPECT_EQ(run(s1, w), 0);
    EXPECT_EQ(s1.read(), reference(f1, w));
  }
}

TEST_F(TemporalSum, RefusesWhatItCannotSumAndChangesNothing) {
  const float w[5] = {1, 1, 1, 1, 1};
  const auto frames = constantFrames({1, 2, 3, 4, 5, 6}, 12);
  {
    Sequence<GIMG<float>, 1> s(4, 3, frames);
    EXPECT_EQ(temporalSum5_32f(s.pointers.data(), 1, w), -1) << "one frame: the sum reads two";
    EXPECT_EQ(temporalSum5_32f(s.pointers.data(), 0, w), -1);
    EXPECT_EQ(temporalSum5_32f(s.pointers.data(), -3, w), -1);
    EXPECT_EQ(temporalSum5_32f(nullptr, 6, w), -1);
    EXPECT_EQ(temporalSum5_32f(s.pointers.data(), 6, nullptr), -1);
    // Nulling an entry of the pointer list leaves the image itself alive, so read still checks
    // that frame.
    s.pointers[4] = nullptr;
    EXPECT_EQ(temporalSum5_32f(s.pointers.data(), 6, w), -1);
    EXPECT_EQ(s.read(), frames);
  }
  {
    // One frame of another size.
    Sequence<GIMG<float>, 1> s(4, 3, frames);
    GIMG<float> other(3, 3);
    // A 3 by 3 frame among 4 by 3 ones must be refused before any frame is written.
    s.pointers[5] = &other;
    EXPECT_EQ(temporalSum5_32f(s.pointers.data(), 6, w), -1);
    EXPECT_EQ(s.read(), frames);
  }
  {
    // A region of interest that is not the whole frame.
    Sequence<IMG3<float>, 3> s(2, 2, frames);
    s.images[3]->shiftROI(1, 0);
    EXPECT_EQ(temporalSum5C3_32f(s.pointers.data(), 6, w), -1);
    // The ROI is reset before read, so the whole of frame 3 is compared.
    s.images[3]->resetROI();
    EXPECT_EQ(s.read(), frames);
  }
}

TEST_F(TemporalSum, AllocationFailuresRaiseTheImageCodes) {
  const float w[5] = {1, 1, 1, 1, 1};
  // For each of four settings of the image fault switch, with the heap fault switch also set, the
  // call must raise KLE_IMAGE_ALLOC and leave the five frames as filled.
  for (long first = 1; first <= 4; ++first) {
    Sequence<GIMG<float>, 1> s(4, 3, constantFrames({1, 2, 3, 4, 5}, 12));
    prim::fault::failImageAllocations(first, 1);
    prim::fault::failHeapAllocations(1, -1);
    int code = 0;
    try {
      temporalSum5_32f(s.pointers.data(), 5, w);
    } catch (const kl::klEngineError& e) {
      code = e.code;
    }
    prim::fault::reset();
    EXPECT_EQ(code, kl::KLE_IMAGE_ALLOC) << first;
    EXPECT_EQ(s.read(), constantFrames({1, 2, 3, 4, 5}, 12)) << "frames untouched";
  }
}

}  // namespace
