/*
 * Checks the detail (high-pass) frames against a reference: each sample of the 2n + 1 frames is
 * replaced, in place, by its difference from a Gaussian blur of its own frame, halved and centred
 * on 127 for 8-bit samples or only saturated for 16-bit ones. blurCopy builds the reference blur
 * and check compares every sample at several sigmas. The remaining tests cover flat frames,
 * failing allocations and refused arguments. A result of 1 means success and 0 means a refusal.
 */
#include "motion/detail_frames.h"

#include <gtest/gtest.h>

#include <vector>

#include "filters/gauss_blur.h"
#include "planes/plane_copy.h"
#include "tests/vxlib/plane_testing.h"
#include "tests/vxlib/prediction_reference.h"

namespace {

using namespace predref;
using vx::Plane3Buf;
using vx::PlaneBuf;

// The reference blur: dst becomes a copy of src, then each of its planes is blurred in place with
// the same sigma on both axes, using s as the scratch plane.
template <class T>
void blurCopy(const Plane3Buf<T>& src, Plane3Buf<T>& dst, float sigma);
template <>
void blurCopy(const Plane3Buf<uint8_t>& src, Plane3Buf<uint8_t>& dst, float sigma) {
  vx::copyPlanes3_8u(src, dst);
  PlaneBuf<uint8_t> s(src.width, src.height);
  const float sg[3] = {sigma, sigma, sigma};
  vx::gaussBlur9Planes3_8u(dst, sg, sg, s);
}
template <>
void blurCopy(const Plane3Buf<int16_t>& src, Plane3Buf<int16_t>& dst, float sigma) {
  vx::copyPlanes3_16s(src, dst);
  PlaneBuf<int16_t> s(src.width, src.height);
  const float sg[3] = {sigma, sigma, sigma};
  vx::gaussBlur9Planes3_16s(dst, sg, sg, s);
}

template <class T>
void check(int (*fn)(Plane3Buf<T>*, int32_t, Plane3Buf<T>&, float), int top, bool halve) {
  // A sigma of 0.3 barely blurs, so the tie counts below are checked only at the two larger ones.
  for (float sigma : {0.3f, 1.2f, 2.5f}) {
    SCOPED_TRACE(sigma);
    const int n = 1, W = 14, H = 12;
    // n = 1 gives three frames, all transformed in place; originals keeps their input so the
    // reference can be computed from it.
    std::vector<Plane3Buf<T>> frames(2 * n + 1), originals(2 * n + 1);
    for (int i = 0; i <= 2 * n; ++i) {
      frames[i] = Plane3Buf<T>(W, H);
      // Reducing modulo top + 1 keeps every value within the sample type's range, 0..255 or
      // 0..32767.
      vxtest::fill(frames[i], [&](int k, int x, int y) { return noise(x, y, 10 * i + k) % (top + 1); });
      originals[i] = Plane3Buf<T>(W, H);
      vxtest::fill(originals[i], [&](int k, int x, int y) { return frames[i].at(k, x, y); });
    }
    Plane3Buf<T> work(3, 3);  // another size: sized to the frames
    ASSERT_EQ(fn(frames.data(), n, work, sigma), 1);
    int oddUp = 0, oddDown = 0;  // the halving's ties, both signs, must occur
    for (int i = 0; i <= 2 * n; ++i) {
      Plane3Buf<T> b;
      blurCopy(originals[i], b, sigma);
      for (int k = 0; k < 3; ++k)
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            const int d = originals[i].at(k, x, y) - b.at(k, x, y);
            // For 8 bits the difference is halved with rounding and raised by 127, so d = 0 gives
            // 127 and d = 4 gives 129; for 16 bits it is only saturated.
            const int expected = halve ? sat(roundShift(d, 1) + 127, k8) : sat(d, k16);
            oddUp += d > 0 && d % 2 != 0;
            oddDown += d < 0 && d % 2 != 0;
            ASSERT_EQ(frames[i].at(k, x, y), expected) << i << " plane " << k << " at " << x << "," << y;
          }
    }
    if (sigma > 0.4f) {
      EXPECT_GT(oddUp, 0);
      EXPECT_GT(oddDown, 0);
    }
  }
}

TEST(DetailFrames, MatchReference) {
  {
    SCOPED_TRACE("8u");
    check<uint8_t>(vx::highPassPlanes3_8u, 255, true);
  }
  {
    SCOPED_TRACE("16s");
    check<int16_t>(vx::highPassPlanes3_16s, 32767, false);
  }
}

// A pixel equal to its blur becomes 127 (not 128): a flat frame, blurred or
// not, comes out 127 everywhere; the 16-bit form gives 0.
TEST(DetailFrames, FlatFramesHaveNoDetail) {
  for (float sigma : {0.3f, 1.5f}) {
    Plane3Buf<uint8_t> f(12, 11), work;
    vxtest::fill(f, [](int k, int, int) { return 90 + 50 * k; });
    ASSERT_EQ(vx::highPassPlanes3_8u(&f, 0, work, sigma), 1);
    for (int k = 0; k < 3; ++k)
      for (uint8_t v : vxtest::samples(f, k)) EXPECT_EQ(v, 127);
    Plane3Buf<int16_t> g(12, 11), work16;
    vxtest::fill(g, [](int k, int, int) { return 9000 + k; });
    ASSERT_EQ(vx::highPassPlanes3_16s(&g, 0, work16, sigma), 1);
    for (int k = 0; k < 3; ++k)
      for (int16_t v : vxtest::samples(g, k)) EXPECT_EQ(v, 0);
  }
}

class DetailFramesAllocation : public kltest::LeakChecked {};

TEST_F(DetailFramesAllocation, FailuresLeaveEveryFrameAsItWas) {
  std::vector<Plane3Buf<uint8_t>> frames(3);
  for (int i = 0; i < 3; ++i) {
    frames[i] = Plane3Buf<uint8_t>(10, 10);
    vxtest::fill(frames[i], [&](int k, int x, int y) { return noise(x, y, i + k) % 256; });
  }
  // Plane 0 of the first frame, kept to show that a failed call leaves it unchanged.
  const std::vector<uint8_t> before = vxtest::samples(frames[0], 0);
  for (int k = 1; k <= 2; ++k) {
    Plane3Buf<uint8_t> work(4, 4);
    // Under each injected failure setting the call must throw MemoryException.
    prim::fault::failImageAllocations(k);
    EXPECT_THROW(vx::highPassPlanes3_8u(frames.data(), 1, work, 1.5f), vx::MemoryException);
    prim::fault::reset();
    EXPECT_EQ(vxtest::samples(frames[0], 0), before);
  }
  // With a work buffer already of the frames' size, each allocation failure is tried in turn, and
  // the helper must report 1.
  Plane3Buf<uint8_t> work(10, 10);
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] { vx::highPassPlanes3_8u(frames.data(), 1, work, 1.5f); }), 1);
}

TEST(DetailFrames, Refusals) {
  std::vector<Plane3Buf<int16_t>> frames(3);
  frames[0] = Plane3Buf<int16_t>(6, 6);
  frames[1] = Plane3Buf<int16_t>(6, 6);
  frames[2] = Plane3Buf<int16_t>(6, 5);
  Plane3Buf<int16_t> work;
  EXPECT_EQ(vx::highPassPlanes3_16s(frames.data(), 1, work, 1.f), 0) << "frames of two sizes";
  // With n = 0 only frames[0] is read, so the shorter third frame no longer matters.
  EXPECT_EQ(vx::highPassPlanes3_16s(frames.data(), 0, work, 1.f), 1);
  EXPECT_EQ(vx::highPassPlanes3_16s(frames.data(), 0, frames[0], 1.f), 0) << "work is a frame";
  EXPECT_EQ(vx::highPassPlanes3_16s(nullptr, 0, work, 1.f), 0);
  EXPECT_EQ(vx::highPassPlanes3_16s(frames.data(), -1, work, 1.f), 0);
  Plane3Buf<int16_t> empty(0, 4);
  // A frame with no pixels is not refused: the call succeeds.
  EXPECT_EQ(vx::highPassPlanes3_16s(&empty, 0, work, 1.f), 1);
}

}  // namespace
