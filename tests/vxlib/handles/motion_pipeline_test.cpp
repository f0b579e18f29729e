// The pipelines on a scene that moves: a seeded textured scene panning by a
// fraction of a pixel each frame, its frames made by a blur at twice the
// size and point decimation (frame pixel (x, y) is the fine pixel (2x, 2y),
// the engine's phase (0,0)), run through the handle sequence a caller uses
// (Init, Param with the defaults, Proc, release). A broken motion search or
// candidate blend shows as a loss of luma PSNR against the scene; the
// margins were measured on this fixture and are kept well inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/vxlib/motion_scene.h"
#include "tests/vxlib/plane_testing.h"
#include "vxlib/frame_handles.h"

namespace {

using namespace vx;

constexpr int kW = 48, kH = 40, kPeriod = 40, kFrames = 10, kBorder = 16;
constexpr uint32_t kSeed = 20171;
constexpr double kPanX = 0.3, kPanY = 0.2;  // frame pixels per frame

// Frame k of the scene at frame time k (plus `half` of a frame for a later
// field), as a fine picture of 2 kW x 2 kH (blurred) and its decimation.
struct Moment {
  std::vector<double> fine[3], coarse[3];
};
Moment moment(const vxtest::Scene& scene, double frame) {
  Moment m;
  for (int k = 0; k < 3; ++k) {
    m.fine[k] = vxtest::blur5(scene.sample(2 * kW, 2 * kH, 2 * kPanX * frame, 2 * kPanY * frame, k), 2 * kW, 2 * kH);
    m.coarse[k].resize(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        m.coarse[k][static_cast<size_t>(y) * kW + x] = m.fine[k][static_cast<size_t>(2 * y) * 2 * kW + 2 * x];
  }
  return m;
}

std::vector<double> luma(const std::vector<double>* rgb) {
  std::vector<double> y(rgb[0].size());
  for (size_t i = 0; i < y.size(); ++i) y[i] = vxtest::lumaOf(rgb[0][i], rgb[1][i], rgb[2][i]);
  return y;
}
std::vector<double> lumaOfPicture(const std::vector<uint8_t>& argb) {
  std::vector<double> y(argb.size() / 4);
  for (size_t i = 0; i < y.size(); ++i) y[i] = vxtest::lumaOf(argb[4 * i + 1], argb[4 * i + 2], argb[4 * i + 3]);
  return y;
}

// The source frames by time: frame time / period; with `interlaced`, the
// odd rows (the earlier field for field order 1) at the frame's time and
// the even rows half a period later.
struct Footage {
  std::vector<uint8_t> pictures[kFrames];
  explicit Footage(bool interlaced) {
    const vxtest::Scene scene(kSeed);
    for (int f = 0; f < kFrames; ++f) {
      const Moment early = moment(scene, f), late = moment(scene, f + 0.5);
      pictures[f].assign(static_cast<size_t>(4) * kW * kH, 0);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          for (int k = 0; k < 3; ++k) {
            const Moment& m = interlaced && y % 2 == 0 ? late : early;
            pictures[f][4 * (static_cast<size_t>(y) * kW + x) + 1 + k] =
                vxtest::toByte(m.coarse[k][static_cast<size_t>(y) * kW + x]);
          }
    }
  }
  static int call(void* user, int time, void* argb, int stride, int width, int height, int* format) {
    const Footage& s = *static_cast<const Footage*>(user);
    const int f = time / kPeriod;
    if (time < 0 || f >= kFrames || width != kW || height != kH) return FrameSourceNoFrame;
    for (int y = 0; y < height; ++y)
      std::copy_n(&s.pictures[f][static_cast<size_t>(4) * kW * y], 4 * kW,
                  static_cast<uint8_t*>(argb) + static_cast<ptrdiff_t>(y) * stride);
    *format = 1;
    return 0;
  }
};

int noProgress(void*) { return 0; }

std::vector<uint8_t> twoTimes(Footage& footage, int time, float balance) {
  ObjHandle* h = klRez2XInit(&Footage::call, noProgress, &footage, kPeriod, 0, kW, kH, 1);
  EXPECT_NE(h, nullptr);
  if (h == nullptr) return {};
  const Rez2XParams d;
  EXPECT_EQ(klRez2XParam(h, kPeriod, d.strength, d.phase00Strength, balance, d.matchBoost, d.sharpen, d.slots,
                         d.chromaMedian, d.chromaTemporal, d.noise),
            0);
  std::vector<uint8_t> out(static_cast<size_t>(16) * kW * kH, 0);
  EXPECT_EQ(klRez2XProc(h, &footage, time, out.data(), 8 * kW, 2 * kW, 2 * kH), 0);
  EXPECT_EQ(klObjFree(h), 1);
  return out;
}

std::vector<uint8_t> deinterlaced(Footage& footage, int time) {
  ObjHandle* h = klRezDIInit(&Footage::call, noProgress, &footage, kPeriod, 0, kW, kH, 1);
  EXPECT_NE(h, nullptr);
  if (h == nullptr) return {};
  const RezDIParams d;
  EXPECT_EQ(klRezDIParam(h, d.fieldOrder, d.slots, d.strength, d.noiseFloor, d.balance, kPeriod), 0);
  std::vector<uint8_t> out(static_cast<size_t>(4) * kW * kH, 0);
  EXPECT_EQ(klRezDIProc(h, &footage, time, out.data(), 4 * kW, kW, kH), 0);
  EXPECT_EQ(klObjFree(h), 1);
  return out;
}

class MotionPipelines : public kltest::LeakChecked {};

// Against the scene itself at twice the size (before the blur): measured
// 30.9 dB for the engine, 29.8 dB for bicubic and 29.5 dB with balance 0.
TEST_F(MotionPipelines, TwoTimesBeatsBicubicAndUsesItsNeighbours) {
  Footage footage(false);
  const int centre = 4;
  const vxtest::Scene scene(kSeed);
  std::vector<double> sharp[3];
  for (int k = 0; k < 3; ++k) sharp[k] = scene.sample(2 * kW, 2 * kH, 2 * kPanX * centre, 2 * kPanY * centre, k);
  const std::vector<double> want = luma(sharp);
  const auto [engine, again] = vxtest::underTwoFillPatterns([&] { return twoTimes(footage, centre * kPeriod, 0.65f); });
  EXPECT_EQ(engine, again) << "output depends on what fresh memory held";
  const std::vector<uint8_t> alone = twoTimes(footage, centre * kPeriod, 0.f);
  const std::vector<double> cubic = vxtest::bicubic2x(lumaOfPicture(footage.pictures[centre]), kW, kH);
  const double pEngine = vxtest::psnr(lumaOfPicture(engine), want, 2 * kW, 2 * kH, kBorder);
  const double pAlone = vxtest::psnr(lumaOfPicture(alone), want, 2 * kW, 2 * kH, kBorder);
  const double pCubic = vxtest::psnr(cubic, want, 2 * kW, 2 * kH, kBorder);
  std::printf("two-times PSNR: engine %.2f dB, balance 0 %.2f dB, bicubic %.2f dB\n", pEngine, pAlone, pCubic);
  EXPECT_GE(pEngine, pCubic + 0.7);
  EXPECT_GE(pEngine, pAlone + 0.7);
}

// Against the progressive frame of the kept field's moment: measured 40.3 dB
// for the engine and 33.9 dB for the line average.
TEST_F(MotionPipelines, DeinterlacingBeatsTheLineAverage) {
  Footage footage(true);
  const int centre = 4;
  // Time centre x period keeps the earlier field (odd rows) and rebuilds the
  // even rows of that moment.
  const Moment truth = moment(vxtest::Scene(kSeed), centre);
  const std::vector<double> want = luma(truth.coarse);
  const auto [engine, again] = vxtest::underTwoFillPatterns([&] { return deinterlaced(footage, centre * kPeriod); });
  EXPECT_EQ(engine, again) << "output depends on what fresh memory held";
  std::vector<double> kept(static_cast<size_t>(kW) * kH), average(kept.size());
  const std::vector<uint8_t>& source = footage.pictures[centre];
  for (size_t i = 0; i < kept.size(); ++i)
    kept[i] = vxtest::lumaOf(source[4 * i + 1], source[4 * i + 2], source[4 * i + 3]);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y) * kW + x;
      if (y % 2 == 1) {
        average[i] = kept[i];
      } else {
        const int above = y > 0 ? y - 1 : y + 1, below = y + 1 < kH ? y + 1 : y - 1;
        average[i] = 0.5 * (kept[static_cast<size_t>(above) * kW + x] + kept[static_cast<size_t>(below) * kW + x]);
      }
    }
  const double pEngine = vxtest::psnr(lumaOfPicture(engine), want, kW, kH, kBorder);
  const double pAverage = vxtest::psnr(average, want, kW, kH, kBorder);
  std::printf("de-interlacing PSNR: engine %.2f dB, line average %.2f dB\n", pEngine, pAverage);
  EXPECT_GE(pEngine, pAverage + 4.0);
}

}  // namespace
