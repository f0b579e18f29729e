// Source frames: the callback's answers, the conversion of the caller's ARGB
// picture into Y, Cb, Cr, the chroma median and what failures leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <cstdint>
#include <vector>

#include "graph/source_frame.h"
#include "tests/vxlib/colour_reference.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::CFrameYUVfromARGB;

// The caller's picture source: sample s (1..3) of pixel (x, y) at time t is
// value(x, y, s, t); alpha is `alpha`.
template <class T>
struct Source {
  // A non-zero answer is returned at once, and the picture is left unwritten.
  int answer = 0;
  // Written through the format pointer on every call, including failing ones, so format checks and
  // answer checks can be combined.
  int format = 1;
  int alpha = 0;
  int calls = 0;
  // The arguments of the latest call, for the tests to inspect; a stride of -1 means the callback
  // was never called.
  int lastTime = 0, lastStride = -1, lastWidth = -1, lastHeight = -1;
  bool lastNull = false;
  static int value(int x, int y, int s, int t) {
    // For 8-bit samples v is 0..255. For 16-bit samples it is scaled by 128 with a varying low
    // part, so the largest value is 255 * 128 + 127 = 32767, the int16 maximum.
    const int v = (x * 29 + y * 53 + s * 71 + t * 7) % 256;
    return sizeof(T) == 1 ? v : v * 128 + (x + s) % 128;
  }
  static int call(void* user, int time, void* argb, int stride, int width, int height, int* format) {
    Source& s = *static_cast<Source*>(user);
    ++s.calls;
    s.lastTime = time;
    s.lastStride = stride;
    s.lastWidth = width;
    s.lastHeight = height;
    s.lastNull = argb == nullptr;
    *format = s.format;
    if (s.answer != 0) return s.answer;
    for (int y = 0; y < height; ++y) {
      // Rows are found through the byte stride, not through 4 * width, because the frame chooses
      // its own stride.
      T* row = reinterpret_cast<T*>(static_cast<unsigned char*>(argb) + static_cast<ptrdiff_t>(y) * stride);
      for (int x = 0; x < width; ++x) {
        // Sample 0 of each pixel is alpha and samples 1..3 are the three colours, in ARGB order.
        row[4 * x] = static_cast<T>(s.alpha);
        for (int k = 1; k < 4; ++k) row[4 * x + k] = static_cast<T>(value(x, y, k, time));
      }
    }
    return 0;
  }
};

template <class T>
std::unique_ptr<CFrameYUVfromARGB<T>> makeFrame(Source<T>& src, int w, int h) {
  // The planes get the picture size before computeFrame, which converts into the planes it already
  // has; planes of unequal size are refused.
  auto f = std::make_unique<CFrameYUVfromARGB<T>>(0, &Source<T>::call, &src);
  for (int k = 0; k < 3; ++k) f->planes[k].resize(w, h);
  return f;
}

class SourceFrame : public kltest::LeakChecked {};

template <class T>
void checkConversion() {
  Source<T> src;
  auto f = makeFrame<T>(src, 9, 5);
  f->time = 3;
  ASSERT_EQ(f->computeFrame(), vx::RezOk);
  EXPECT_EQ(src.calls, 1);
  EXPECT_EQ(src.lastTime, 3);
  EXPECT_EQ(src.lastWidth, 9);
  EXPECT_EQ(src.lastHeight, 5);
  // span is the full scale that the reference conversion uses, and hi is the largest sample value.
  // The expected studio-range value is clamped to 0..hi and may differ by one level.
  const double span = sizeof(T) == 1 ? 255.0 : 32767.0;
  const int hi = sizeof(T) == 1 ? 255 : 32767;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) {
      const vxtest::colour::Rgb rgb{double(Source<T>::value(x, y, 1, 3)), double(Source<T>::value(x, y, 2, 3)),
                                    double(Source<T>::value(x, y, 3, 3))};
      const vxtest::colour::Rgb want = vxtest::colour::refToYCbCr(rgb, span);
      for (int k = 0; k < 3; ++k) {
        const double w = std::min<double>(hi, std::max(0.0, vxtest::colour::channel(want, k)));
        EXPECT_NEAR(f->planes[k].at(x, y), w, 1.0) << "plane " << k << " at " << x << "," << y;
      }
    }
}

TEST_F(SourceFrame, ConvertsThePictureToStudioRangeYCbCr) {
  checkConversion<uint8_t>();
  checkConversion<int16_t>();
}

template <class T>
void checkAlphaIgnored() {
  // The two sources differ only in alpha (0 against 77), so equal planes show that alpha never
  // reaches the conversion.
  Source<T> a, b;
  b.alpha = 77;
  auto fa = makeFrame<T>(a, 6, 4), fb = makeFrame<T>(b, 6, 4);
  fa->time = fb->time = 5;
  ASSERT_EQ(fa->computeFrame(), vx::RezOk);
  ASSERT_EQ(fb->computeFrame(), vx::RezOk);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(vxtest::samples(fa->planes[k]), vxtest::samples(fb->planes[k]));
}

TEST_F(SourceFrame, AlphaIsNotRead) {
  checkAlphaIgnored<uint8_t>();
  checkAlphaIgnored<int16_t>();
}

TEST_F(SourceFrame, CallbackAnswersAndFormats) {
  struct Case {
    int answer, format;
    int32_t want;
  };
  // FrameSourceNoFrame maps to RezFrameMissing and FrameSourceRefused maps to RezSourceRefused.
  // Any other non-zero answer, 1 or -1 alike, maps to RezSourceFailed. Only formats 1 and 2 are
  // accepted; 0 and 3 give RezBadSourceFormat.
  const Case cases[] = {{0, 1, vx::RezOk},
                        {0, 2, vx::RezOk},
                        {vx::FrameSourceNoFrame, 1, vx::RezFrameMissing},
                        {vx::FrameSourceRefused, 1, vx::RezSourceRefused},
                        {1, 1, vx::RezSourceFailed},
                        {-1, 1, vx::RezSourceFailed},
                        {0, 3, vx::RezBadSourceFormat},
                        {0, 0, vx::RezBadSourceFormat}};
  for (const Case& c : cases) {
    Source<uint8_t> src;
    src.answer = c.answer;
    src.format = c.format;
    auto f = makeFrame<uint8_t>(src, 4, 3);
    // Each plane is filled with 200 + k, so a failing case can prove that none of the 4 x 3 = 12
    // samples of any plane was overwritten.
    for (int k = 0; k < 3; ++k) vxtest::fill(f->planes[k], [k](int, int) { return 200 + k; });
    f->time = 40;
    EXPECT_EQ(f->computeFrame(), c.want) << c.answer << " format " << c.format;
    if (c.want != vx::RezOk) {
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(vxtest::samples(f->planes[k]), std::vector<uint8_t>(12, uint8_t(200 + k))) << "planes changed";
    }
  }
}

// Through the graph: no picture leaves the frame empty without a failure.
TEST_F(SourceFrame, MissingPictureIsNotAFailureOfTheEvaluation) {
  Source<uint8_t> src;
  src.answer = vx::FrameSourceNoFrame;
  auto f = makeFrame<uint8_t>(src, 4, 3);
  // At time -40 there is no picture, so evaluateFrame succeeds but the frame stays empty. A
  // refusal is reported and also leaves the frame empty. Only a delivered picture sets the time,
  // here to 0.
  EXPECT_EQ(f->evaluateFrame(-40), vx::RezOk);
  EXPECT_EQ(f->time, vx::FrameTimeEmpty);
  src.answer = vx::FrameSourceRefused;
  EXPECT_EQ(f->evaluateFrame(0), vx::RezSourceRefused);
  EXPECT_EQ(f->time, vx::FrameTimeEmpty);
  src.answer = 0;
  EXPECT_EQ(f->evaluateFrame(0), vx::RezOk);
  EXPECT_EQ(f->time, 0);
}

TEST_F(SourceFrame, RefusesWithoutCallbackOrPlanes) {
  CFrameYUVfromARGB<uint8_t> none(0, nullptr, nullptr);
  none.time = 0;
  EXPECT_EQ(none.computeFrame(), vx::RezNoSource);
  Source<uint8_t> src;
  auto small = makeFrame<uint8_t>(src, 6, 4);
  // One plane narrower than the others (5 against 6) is refused as too few planes, and so is a
  // planeCount of 2. calls stays 0, so both checks happen before the callback is asked.
  small->planes[2].resize(5, 4);
  small->time = 0;
  EXPECT_EQ(small->computeFrame(), vx::RezTooFewPlanes);
  auto two = makeFrame<uint8_t>(src, 6, 4);
  two->planeCount = 2;
  EXPECT_EQ(two->computeFrame(), vx::RezTooFewPlanes);
  EXPECT_EQ(src.calls, 0);
}

// The chroma median: modes above 3 act as 3 and are stored back, 0 or less
// filters nothing, luma is never filtered; perField is passed on.
TEST_F(SourceFrame, ChromaMedian) {
  struct Case {
    int32_t stored, used, perField, after;
  };
  // Each case is {stored, used, perField, after}. A stored 7 filters as mode 3 and is written back
  // as 3. A stored -1 filters like 0 (nothing) but stays -1. The expected chroma comes from an
  // unfiltered frame that is then run through medianFilter with the used mode.
  const Case cases[] = {{7, 3, 0, 3}, {3, 3, 1, 3}, {1, 1, 0, 1}, {2, 2, 1, 2}, {0, 0, 0, 0}, {-1, 0, 0, -1}};
  for (const Case& c : cases) {
    Source<uint8_t> src;
    auto f = makeFrame<uint8_t>(src, 16, 14);
    auto plain = makeFrame<uint8_t>(src, 16, 14);
    f->chromaMedian = c.stored;
    f->perField = c.perField;
    f->time = plain->time = 9;
    ASSERT_EQ(f->computeFrame(), vx::RezOk);
    ASSERT_EQ(plain->computeFrame(), vx::RezOk);
    EXPECT_EQ(f->chromaMedian, c.after);
    EXPECT_EQ(vxtest::samples(f->planes[0]), vxtest::samples(plain->planes[0])) << "luma filtered";
    for (int k : {1, 2}) {
      ASSERT_EQ(plain->medianFilter(k, c.used, c.perField), vx::RezOk);
      EXPECT_EQ(vxtest::samples(f->planes[k]), vxtest::samples(plain->planes[k])) << "mode " << c.stored;
    }
  }
}

TEST_F(SourceFrame, EmptySizeAsksWithNullBuffer) {
  // A zero width or height still asks the callback, but with a null buffer, a stride of 0 and the
  // given extents.
  for (auto [w, h] : {std::pair<int, int>{0, 4}, {5, 0}, {0, 0}}) {
    Source<int16_t> src;
    auto f = makeFrame<int16_t>(src, w, h);
    f->time = 0;
    EXPECT_EQ(f->computeFrame(), vx::RezOk);
    EXPECT_TRUE(src.lastNull);
    EXPECT_EQ(src.lastStride, 0);
    EXPECT_EQ(src.lastWidth, w);
    EXPECT_EQ(src.lastHeight, h);
  }
}

TEST_F(SourceFrame, AllocationFailuresThrowAndReleaseEverything) {
  Source<uint8_t> src;
  auto f = makeFrame<uint8_t>(src, 12, 10);
  f->chromaMedian = 2;
  f->time = 0;
  // The helper fails each allocation in turn and returns how many there were. With the median on,
  // the picture, the work planes and the median copies each allocate.
  const int n = vxtest::expectEachAllocationFailureThrows([&] { f->computeFrame(); });
  EXPECT_GE(n, 3);  // picture, work planes, median copies
}

}  // namespace
