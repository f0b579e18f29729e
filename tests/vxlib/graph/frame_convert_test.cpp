/*
 * Checks CFrameP<T>::convertARGB, which writes a frame's three planes into samples 1..3 of a
 * four-sample-per-pixel picture, for 8- and 16-bit frames. With flag 0 the planes are copied, and
 * with flag 1 they go through the colour conversion of refToRGB / refToRGB8. At another size, each
 * plane is resampled with super-sampling when both size ratios are at most 0.48, and with Lanczos
 * otherwise. Noise depends on the frame time and the low bits of the noise argument. In every case
 * sample 0 and the row padding keep their fill. Refusals, allocation failures and repeated renders
 * are checked to leave the picture or the frame's planes unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "graph/frame_planar.h"
#include "platform/prim/resize.h"
#include "tests/vxlib/argb_picture.h"
#include "tests/vxlib/colour_reference.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::CFrameP;
using vx::PlaneBuf;
using vxtest::pattern;
using namespace vxtest::colour;

class ConvertARGB : public kltest::LeakChecked {};

// A three-plane frame of w x h; plane k at (x, y) = value(k, x, y).
template <class T, class F>
void makeFrame(CFrameP<T>& f, int w, int h, F value) {
  for (int k = 0; k < 3; ++k) {
    f.planes[k].resize(w, h);
    vxtest::fill(f.planes[k], [&](int x, int y) { return value(k, x, y); });
  }
}

template <class T>
using Picture = vxtest::Picture4<T>;

template <class T>
int32_t convert(CFrameP<T>& f, Picture<T>& p, int32_t convertFlag, int32_t noise) {
  // Picture rows may be longer than 4 * w samples, so the row length in bytes is passed separately
  // from the width.
  return f.convertARGB(p.px.data(), p.rowBytes(), p.w, p.h, convertFlag, noise);
}

// Sample 0 and the spare samples keep the fill.
template <class T>
void expectUntouchedExtras(Picture<T>& p, T fill) {
  // Samples past 4 * w in each row are padding that the conversion must not write.
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) ASSERT_EQ(p.at(x, y, 0), fill) << x << "," << y;
    for (int s = 4 * p.w; s < p.rowSamples; ++s) ASSERT_EQ(p.px[size_t(y) * p.rowSamples + s], fill);
  }
}

int16_t plane16(int k, int x, int y) {
  // Luma and chroma values from the pattern, kept well inside the 16-bit range.
  return int16_t(k == 0 ? 3000 + pattern(x, y) * 100 : 16384 + (pattern(x, y, k) - 125) * 60);
}

TEST_F(ConvertARGB, SixteenBitAtItsOwnSize) {
  CFrameP<int16_t> f;
  // Every pixel with (x + y) % 4 == 0 is negative, so clamping to 0 in the picture is exercised.
  makeFrame(f, 6, 5, [](int k, int x, int y) { return (x + y) % 4 == 0 ? -50 - k : plane16(k, x, y); });
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    Picture<int16_t> p(6, 5, 77);
    ASSERT_EQ(convert(f, p, flag, 0), vx::RezOk);
    expectUntouchedExtras<int16_t>(p, 77);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        const Rgb yc{double(f.planes[0].at(x, y)), double(f.planes[1].at(x, y)), double(f.planes[2].at(x, y))};
        for (int k = 0; k < 3; ++k) {
          // With flag 1 the reference converts with the 16-bit maximum of 32767, and with flag 0
          // it copies the plane value.
          const double v = flag ? channel(refToRGB(yc, 32767), k) : channel(yc, k);
          // The expected value is rounded, saturated to the int16 range, then raised to at least
          // 0, with a tolerance of one step for rounding.
          EXPECT_NEAR(p.at(x, y, k + 1), std::max(0, roundSat(v, -32768, 32767)), 1) << x << "," << y << " k" << k;
        }
      }
  }
  // The frame's own planes are not changed at their own size.
  EXPECT_EQ(f.planes[0].at(0, 0), -50);
}

TEST_F(ConvertARGB, EightBitAtItsOwnSize) {
  CFrameP<uint8_t> f;
  makeFrame(f, 5, 4, [](int k, int x, int y) { return 20 + pattern(x, y, k) % 220; });
  for (int flag : {0, 1}) {
    Picture<uint8_t> p(5, 4, 9);
    ASSERT_EQ(convert(f, p, flag, 0), vx::RezOk);
    expectUntouchedExtras<uint8_t>(p, 9);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        const Rgb yc{double(f.planes[0].at(x, y)), double(f.planes[1].at(x, y)), double(f.planes[2].at(x, y))};
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(p.at(x, y, k + 1), flag ? channel(refToRGB8(yc), k) : channel(yc, k), flag) << x << "," << y;
      }
  }
}

// The resampled planes of a frame, computed with the resize the choice rule
// names, as the picture should hold them (16-bit: 0..32767).
std::vector<int> resized16(const CFrameP<int16_t>& f, int k, int w, int h, prim::ResizeKind kind) {
  const PlaneBuf<int16_t>& s = f.planes[k];
  std::vector<uint16_t> src, dst(size_t(w) * h);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) src.push_back(uint16_t(std::max<int16_t>(s.at(x, y), 0)));
  prim::RoiSize ws{};
  prim::resizeWorkSize({s.width, s.height}, {w, h}, kind, &ws);
  std::vector<float> work(size_t(ws.width) * ws.height);
  prim::resize_16u(src.data(), s.width * 2, {s.width, s.height}, dst.data(), w * 2, {w, h}, kind, work.data(),
                   ws.width * 4);
  std::vector<int> out;
  // Lanczos can overshoot past 32767, and the picture is capped there.
  for (uint16_t v : dst) out.push_back(std::min<int>(v, 32767));
  return out;
}

TEST_F(ConvertARGB, ResizeChoosesSuperSamplingOnlyWhenBothFactorsAreSmall) {
  // Sharp edges and negative samples: the two kinds give different pictures,
  // and Lanczos overshoots past 32767.
  CFrameP<int16_t> f;
  const int n = 100;
  // Stripes of 32767 next to 0 or -300 give sharp edges that separate the two resize kinds.
  makeFrame(f, n, n, [](int k, int x, int y) { return ((x / 3 + y / 5 + k) % 2) ? 32767 : (x % 7 == 0 ? -300 : 0); });
  struct Case {
    int w, h;
    prim::ResizeKind kind;
  };
  // Ratios against the 100 x 100 source: 0.40/0.40 and 0.48/0.48 super-sample, while 0.49 on
  // either axis, 1.0 on one axis, or enlarging gives Lanczos.
  const Case cases[] = {{40, 40, prim::ResizeKind::Super},   {40, 100, prim::ResizeKind::Lanczos},
                        {48, 48, prim::ResizeKind::Super},   {49, 48, prim::ResizeKind::Lanczos},
                        {48, 49, prim::ResizeKind::Lanczos}, {130, 70, prim::ResizeKind::Lanczos}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    Picture<int16_t> p(c.w, c.h, -5);
    ASSERT_EQ(convert(f, p, 0, 0), vx::RezOk);
    expectUntouchedExtras<int16_t>(p, -5);
    const prim::ResizeKind other =
        c.kind == prim::ResizeKind::Super ? prim::ResizeKind::Lanczos : prim::ResizeKind::Super;
    for (int k = 0; k < 3; ++k) {
      const std::vector<int> want = resized16(f, k, c.w, c.h, c.kind);
      std::vector<int> got;
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) got.push_back(p.at(x, y, k + 1));
      EXPECT_EQ(got, want) << "plane " << k;
      // This inequality shows that the match above comes from the chosen kind and not from both
      // kinds agreeing.
      EXPECT_NE(got, resized16(f, k, c.w, c.h, other)) << "the kinds cannot be told apart";
      EXPECT_LE(*std::max_element(got.begin(), got.end()), 32767);
    }
  }
}

// A cached 16-bit frame is rendered as often as callers ask: a render at
// another size must not change what a later render at its own size gives
// (the resize clamps a copy, not the frame's planes).
TEST_F(ConvertARGB, SixteenBitRenderDoesNotDependOnEarlierRenders) {
  CFrameP<int16_t> f;
  makeFrame(f, 12, 10, [](int k, int x, int y) { return (x + 2 * y + k) % 3 == 0 ? -700 : 300 * (x + y + k); });
  std::vector<std::vector<int16_t>> planes;
  for (int k = 0; k < 3; ++k) planes.push_back(vxtest::samples(f.planes[k]));
  for (int flag : {0, 1}) {
    Picture<int16_t> alone(12, 10, 3), afterwards(12, 10, 3), other(7, 5, 3);
    ASSERT_EQ(convert(f, alone, flag, 0), vx::RezOk);
    // A render at 7 x 5, which resamples and clamps, sits between the two renders at the frame's
    // own size.
    ASSERT_EQ(convert(f, other, flag, 0), vx::RezOk);
    ASSERT_EQ(convert(f, afterwards, flag, 0), vx::RezOk);
    EXPECT_EQ(afterwards.px, alone.px) << "convert " << flag;
    // The frame's planes, including the negative samples, must be unchanged after all three
    // renders.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(vxtest::samples(f.planes[k]), planes[k]) << "plane " << k;
  }
}

TEST_F(ConvertARGB, EightBitResize) {
  CFrameP<uint8_t> f;
  makeFrame(f, 9, 7, [](int k, int x, int y) { return pattern(x, y, k); });
  Picture<uint8_t> p(4, 3, 1);
  // 4 / 9 is about 0.44 and 3 / 7 about 0.43, both at most 0.48, so super-sampling is expected.
  ASSERT_EQ(convert(f, p, 0, 0), vx::RezOk);  // 0.44 and 0.43: super-sampling
  expectUntouchedExtras<uint8_t>(p, 1);
  for (int k = 0; k < 3; ++k) {
    std::vector<uint8_t> src = vxtest::samples(f.planes[k]), dst(12);
    prim::RoiSize ws{};
    prim::resizeWorkSize({9, 7}, {4, 3}, prim::ResizeKind::Super, &ws);
    std::vector<float> work(size_t(ws.width) * ws.height);
    prim::resize_8u(src.data(), 9, {9, 7}, dst.data(), 4, {4, 3}, prim::ResizeKind::Super, work.data(), ws.width * 4);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(p.at(x, y, k + 1), dst[y * 4 + x]);
  }
}

TEST_F(ConvertARGB, NoiseFollowsTheFrameTime) {
  auto run = [](int32_t time, int32_t noise, int w, int h) {
    CFrameP<int16_t> f;
    makeFrame(f, 8, 6, [](int k, int x, int y) { return k == 0 ? 40 * ((x + y) % 3) : 16000 + pattern(x, y, k); });
    f.time = time;
    Picture<int16_t> p(w, h, 3);
    EXPECT_EQ(convert(f, p, 0, noise), vx::RezOk);
    // The frame time is used as a noise seed but is not changed by the call.
    EXPECT_EQ(f.time, time);
    expectUntouchedExtras<int16_t>(p, 3);
    return p.px;
  };
  for (auto [w, h] : {std::pair{8, 6}, std::pair{5, 5}}) {
    // a and b show the noise is repeatable, c shows it depends on the time, and quiet shows that
    // noise 200 does change the picture.
    const auto quiet = run(80, 0, w, h), a = run(80, 200, w, h), b = run(80, 200, w, h), c = run(120, 200, w, h);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, quiet);
    EXPECT_EQ(run(80, 0x10000 + 200, w, h), a);  // only the low 16 bits count
    EXPECT_EQ(run(80, 0x10000, w, h), quiet);    // ... and those are 0 here
    // Luma near 0 with noise of 200 would go negative: clamped to 0.
    for (int16_t v : a) EXPECT_GE(v, 0);
  }
}

TEST_F(ConvertARGB, EightBitNoiseUsesTheLowByteAndSaturates) {
  auto run = [](int32_t noise) {
    CFrameP<uint8_t> f;
    // Plane 0 is 3 and plane 1 is 250, so noise of 40 pushes picture samples 1 and 2 past 0 and
    // 255.
    makeFrame(f, 6, 6, [](int k, int x, int y) { return k == 1 ? 250 : (k == 0 ? 3 : pattern(x, y)); });
    f.time = 7;
    Picture<uint8_t> p(6, 6, 0);
    EXPECT_EQ(convert(f, p, 0, noise), vx::RezOk);
    return p;
  };
  // 256 + 40 has low byte 40, so it must equal a; 256 has low byte 0, so it must add no noise.
  Picture<uint8_t> a = run(40), b = run(256 + 40), quiet = run(256);
  EXPECT_EQ(a.px, b.px);
  int at255 = 0, at0 = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      // Without noise, plane 1 is copied as 250.
      EXPECT_EQ(quiet.at(x, y, 2), 250);
      at255 += a.at(x, y, 2) == 255;
      at0 += a.at(x, y, 1) == 0;
      EXPECT_EQ(a.at(x, y, 0), 0);
    }
  // More than 5 of the 36 pixels must hit each bound, which shows the values saturate rather than
  // wrap.
  EXPECT_GT(at255, 5);
  EXPECT_GT(at0, 5);
}

TEST_F(ConvertARGB, RefusalsWriteNothing) {
  CFrameP<int16_t> f;
  makeFrame(f, 4, 4, [](int, int x, int y) { return pattern(x, y); });
  Picture<int16_t> p(4, 4, 5);
  const auto before = p.px;
  // A frame with two planes is refused, even though three are filled.
  f.planeCount = 2;
  EXPECT_EQ(convert(f, p, 1, 0), vx::RezTooFewPlanes);
  f.planeCount = 3;
  EXPECT_EQ(f.convertARGB(nullptr, 40, 4, 4, 0, 0), vx::RezBadPicture);
  EXPECT_EQ(f.convertARGB(p.px.data(), 31, 4, 4, 0, 0), vx::RezBadPicture);  // a row of 4 pixels needs 32 bytes
  // A negative width is refused.
  EXPECT_EQ(f.convertARGB(p.px.data(), p.rowBytes(), -4, 4, 0, 0), vx::RezBadPicture);
  // A zero width is accepted with nothing to write, even with noise.
  EXPECT_EQ(f.convertARGB(p.px.data(), p.rowBytes(), 0, 4, 0, 7), vx::RezOk);
  // A null picture is accepted when the height is 0.
  EXPECT_EQ(f.convertARGB(nullptr, 0, 4, 0, 0, 7), vx::RezOk);
  // A chroma plane narrower than plane 0 is refused.
  f.planes[2].resize(3, 4);  // smaller than plane 0
  EXPECT_EQ(convert(f, p, 0, 0), vx::RezTooFewPlanes);
  f.planes[2].resize(4, 4);
  f.planes[1].release();
  f.planes[1].width = 4;  // a size without pixels
  f.planes[1].height = 4;
  EXPECT_EQ(convert(f, p, 0, 0), vx::RezTooFewPlanes);
  CFrameP<uint8_t> empty;  // planes of 0 x 0
  Picture<uint8_t> q(3, 3, 5);
  EXPECT_EQ(convert(empty, q, 0, 0), vx::RezTooFewPlanes);
  // No refusal, and no empty success, may write to either picture.
  EXPECT_EQ(p.px, before);
  for (uint8_t v : q.px) EXPECT_EQ(v, 5);
}

// Runs the conversion with each of its allocations failing in turn; every
// failure leaves the picture as it was. Returns the allocations of one run.
template <class T>
int failuresLeavePicture(CFrameP<T>& f, int w, int h, int flag) {
  Picture<T> p(w, h, 1);
  return vxtest::expectEachAllocationFailureThrows([&] {
    // The helper reruns this body once for each allocation it makes fail, so the picture is
    // refilled before every run.
    std::fill(p.px.begin(), p.px.end(), T(1));
    try {
      convert(f, p, flag, 9);
    } catch (const vx::MemoryException&) {
      // A failed run must leave every sample at the fill.
      for (T v : p.px) EXPECT_EQ(v, T(1));
      // The exception is rethrown so the helper sees the failure it caused.
      throw;
    }
  });
}

// Every allocation of either path may fail: MemoryException, nothing leaked,
// the picture untouched.
TEST_F(ConvertARGB, AllocationFailuresLeaveThePictureAlone) {
  // 6 x 5 is the frames' own size, 11 x 3 enlarges one axis (Lanczos), and 2 x 2 shrinks both
  // below 0.48 (super-sampling), so each path's allocations are exercised.
  for (auto [w, h] : {std::pair{6, 5}, std::pair{11, 3}, std::pair{2, 2}})
    for (int flag : {0, 1}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " convert " << flag);
      CFrameP<int16_t> f16;
      CFrameP<uint8_t> f8;
      makeFrame(f16, 6, 5, [](int k, int x, int y) { return plane16(k, x, y); });
      makeFrame(f8, 6, 5, [](int k, int x, int y) { return pattern(x, y, k); });
      // Each path must allocate at least once, or the failure check would test nothing.
      EXPECT_GE(failuresLeavePicture(f16, w, h, flag), 1);
      EXPECT_GE(failuresLeavePicture(f8, w, h, flag), 1);
    }
}

}  // namespace
