// The handle interface at the edges of its inputs: pictures a few pixels
// wide or high, and settings outside their ranges. Each case runs the real
// computations over a constant colour, where every sound answer is that
// colour again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "graph/pipelines.h"
#include "vxlib/frame_handles.h"

// A named namespace of its own: the unity build puts this file beside the
// other handle tests.
namespace edge_inputs {
namespace {

using namespace vx;

enum class Kind { TwoTimes, Deinterlace, DeinterlaceTwoTimes };

const char* nameOf(Kind k) {
  return k == Kind::TwoTimes ? "2X" : k == Kind::Deinterlace ? "DI" : "DI2X";
}

constexpr int kRed = 180, kGreen = 120, kBlue = 60;
constexpr int32_t kPeriod = 40;

// Scale of a sample type against 8-bit levels.
template <class T>
constexpr int levelScale() {
  return sizeof(T) == 1 ? 1 : 128;
}

// A source that delivers the same colour at every time from 0 on.
template <class T>
int constantSource(void*, int time, void* argb, int stride, int width, int height, int* format) {
  if (time < 0) return FrameSourceNoFrame;
  *format = 1;
  const int rgb[3] = {kRed, kGreen, kBlue};
  for (int y = 0; y < height; ++y) {
    T* row = reinterpret_cast<T*>(static_cast<unsigned char*>(argb) + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      row[4 * x] = 0;
      for (int k = 0; k < 3; ++k) row[4 * x + 1 + k] = static_cast<T>(rgb[k] * levelScale<T>());
    }
  }
  return 0;
}

int noProgress(void*) { return 0; }

// One pipeline of a kind over the constant source, released at the end.
template <class T>
class ConstantRun {
 public:
  ConstantRun(Kind kind, int32_t width, int32_t height) : kind_(kind) {
    const int32_t type = sizeof(T) == 1 ? 1 : 2;
    const FrameSourceCallback source = &constantSource<T>;
    switch (kind) {
      case Kind::TwoTimes: handle_ = klRez2XInit(source, noProgress, nullptr, kPeriod, 0, width, height, type); break;
      case Kind::Deinterlace: handle_ = klRezDIInit(source, noProgress, nullptr, kPeriod, 0, width, height, type); break;
      case Kind::DeinterlaceTwoTimes:
        handle_ = klRezDI2XInit(source, noProgress, nullptr, kPeriod, 0, width, height, type);
        break;
    }
    const int scale = kind == Kind::Deinterlace ? 1 : 2;
    width_ = width * scale;
    height_ = height * scale;
    picture_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
  }
  ~ConstantRun() {
    if (handle_ != nullptr) klObjFree(handle_);
  }
  ConstantRun(const ConstantRun&) = delete;
  ConstantRun& operator=(const ConstantRun&) = delete;

  ObjHandle* handle() const { return handle_; }
  const std::vector<T>& picture() const { return picture_; }

  // Proc of the output at the fourth input time, so every neighbour exists.
  int32_t proc() {
    const int32_t stride = width_ * 4 * static_cast<int32_t>(sizeof(T));
    const int32_t time = 3 * kPeriod;
    void* argb = picture_.data();
    switch (kind_) {
      case Kind::TwoTimes: return klRez2XProc(handle_, nullptr, time, argb, stride, width_, height_);
      case Kind::Deinterlace: return klRezDIProc(handle_, nullptr, time, argb, stride, width_, height_);
      case Kind::DeinterlaceTwoTimes: return klRezDI2XProc(handle_, nullptr, time, argb, stride, width_, height_);
    }
    return -1;
  }

  // The largest distance of any colour sample from the constant colour, in
  // 8-bit levels.
  double worstLevels() const {
    const int rgb[3] = {kRed, kGreen, kBlue};
    double worst = 0;
    for (size_t p = 0; p < picture_.size() / 4; ++p)
      for (int k = 0; k < 3; ++k) {
        const double d = std::fabs(static_cast<double>(picture_[4 * p + 1 + k]) - rgb[k] * levelScale<T>());
        worst = std::max(worst, d / levelScale<T>());
      }
    return worst;
  }

 private:
  Kind kind_;
  ObjHandle* handle_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<T> picture_;
};

struct Size {
  int32_t width, height;
};
const Size kTinySizes[] = {{1, 1}, {1, 5}, {2, 2}, {3, 3}, {4, 4}, {3, 200}, {200, 3}};
const Kind kKinds[] = {Kind::TwoTimes, Kind::Deinterlace, Kind::DeinterlaceTwoTimes};

template <class T>
void expectConstantAtEverySize() {
  for (Kind kind : kKinds)
    for (const Size& s : kTinySizes) {
      SCOPED_TRACE(std::string(nameOf(kind)) + " " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                   (sizeof(T) == 1 ? " 8-bit" : " 16-bit"));
      ConstantRun<T> run(kind, s.width, s.height);
      ASSERT_NE(run.handle(), nullptr);
      ASSERT_EQ(run.proc(), RezOk);
      EXPECT_LE(run.worstLevels(), 2.0);
    }
}

TEST(TinyPictures, ConstantColourComesBackAtEverySide8u) { expectConstantAtEverySize<uint8_t>(); }
TEST(TinyPictures, ConstantColourComesBackAtEverySide16s) { expectConstantAtEverySize<int16_t>(); }

// The settings of one Param call, defaults unless a case changes them.
struct Settings {
  int32_t slots = 3, diSlots = 2, noise = 0;
  float sharpen = 1.1f, noiseFloor = 0.03f;
  float strength = 4.0f, balance = 0.65f;  // the two-times ones
};

void applySettings(Kind kind, ObjHandle* h, const Settings& s) {
  switch (kind) {
    case Kind::TwoTimes:
      ASSERT_EQ(klRez2XParam(h, kPeriod, s.strength, 0.0f, s.balance, 1.1f, s.sharpen, s.slots, 1, 0, s.noise), RezOk);
      break;
    case Kind::Deinterlace: ASSERT_EQ(klRezDIParam(h, 1, s.diSlots, 4.0f, s.noiseFloor, 0.65f, kPeriod), RezOk); break;
    case Kind::DeinterlaceTwoTimes:
      ASSERT_EQ(klRezDI2XParam(h, kPeriod, 1, s.diSlots, 4.0f, s.noiseFloor, 0.65f, s.strength, 0.0f, s.balance, 1.1f,
                               s.sharpen, s.slots, 1, 0, s.noise),
                RezOk);
      break;
  }
}

// What Param stored, read from the pipeline's records (the de-interlacing
// values of a two-times pipeline and the two-times values of a
// de-interlacing one stay at their defaults).
template <class T>
Settings storedSettings(Kind kind, ObjHandle* h) {
  Settings s;
  const Rez2XParams* twoTimes = nullptr;
  const RezDIParams* di = nullptr;
  switch (kind) {
    case Kind::TwoTimes: twoTimes = static_cast<Rez2XPipeline<T>*>(h->pipeline)->params; break;
    case Kind::Deinterlace: di = static_cast<RezDIPipeline<T>*>(h->pipeline)->params; break;
    case Kind::DeinterlaceTwoTimes:
      twoTimes = static_cast<RezDI2XPipeline<T>*>(h->pipeline)->params;
      di = static_cast<RezDI2XPipeline<T>*>(h->pipeline)->diParams;
      break;
  }
  if (twoTimes != nullptr) {
    s.slots = twoTimes->slots;
    s.noise = twoTimes->noise;
    s.sharpen = twoTimes->sharpen;
    s.strength = twoTimes->strength;
    s.balance = twoTimes->balance;
  }
  if (di != nullptr) {
    s.diSlots = di->slots;
    s.noiseFloor = di->noiseFloor;
  }
  return s;
}

// Equal, or both NaN.
bool sameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The picture of a kind at the default settings.
template <class T>
std::vector<T> defaultPicture(Kind kind, int32_t width, int32_t height) {
  ConstantRun<T> run(kind, width, height);
  applySettings(kind, run.handle(), Settings{});
  EXPECT_EQ(run.proc(), RezOk);
  return run.picture();
}

// Param clamps every out-of-range setting to its range (frame_handles.h)
// and stores the two-times strength and balance as given; a still picture
// then comes back as it was, without the noise a case asks for (a sharpen
// of 50 lifts the rounding of a flat area), and where a case says so as
// the default settings give it.
template <class T>
void expectSettingsClamped() {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float fmax = std::numeric_limits<float>::max();
  struct Case {
    std::string name;
    Kind kind;
    Settings given, stored;
    bool asDefaults = false;
  };
  auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  std::vector<Case> cases = {
      {"2X slots 0", Kind::TwoTimes, with([](Settings& s) { s.slots = 0; }), with([](Settings& s) { s.slots = 1; })},
      {"2X slots 7", Kind::TwoTimes, with([](Settings& s) { s.slots = 7; }), with([](Settings& s) { s.slots = 6; })},
      {"2X slots 12", Kind::TwoTimes, with([](Settings& s) { s.slots = 12; }), with([](Settings& s) { s.slots = 6; })},
      {"2X slots -1", Kind::TwoTimes, with([](Settings& s) { s.slots = -1; }), with([](Settings& s) { s.slots = 1; })},
      {"DI slots 0", Kind::Deinterlace, with([](Settings& s) { s.diSlots = 0; }),
       with([](Settings& s) { s.diSlots = 1; })},
      {"DI slots 7", Kind::Deinterlace, with([](Settings& s) { s.diSlots = 7; }),
       with([](Settings& s) { s.diSlots = 6; })},
      {"DI slots -1", Kind::Deinterlace, with([](Settings& s) { s.diSlots = -1; }),
       with([](Settings& s) { s.diSlots = 1; })},
      {"DI2X slots 0 and 7", Kind::DeinterlaceTwoTimes, with([](Settings& s) { s.slots = 0, s.diSlots = 7; }),
       with([](Settings& s) { s.slots = 1, s.diSlots = 6; })},
      {"DI2X slots 12 and -1", Kind::DeinterlaceTwoTimes, with([](Settings& s) { s.slots = 12, s.diSlots = -1; }),
       with([](Settings& s) { s.slots = 6, s.diSlots = 1; })},
      {"2X sharpen inf", Kind::TwoTimes, with([&](Settings& s) { s.sharpen = inf; }),
       with([](Settings& s) { s.sharpen = 50.f; })},
      {"2X sharpen FLT_MAX", Kind::TwoTimes, with([&](Settings& s) { s.sharpen = fmax; }),
       with([](Settings& s) { s.sharpen = 50.f; })},
      {"DI2X sharpen inf", Kind::DeinterlaceTwoTimes, with([&](Settings& s) { s.sharpen = inf; }),
       with([](Settings& s) { s.sharpen = 50.f; })},
      {"2X sharpen NaN", Kind::TwoTimes, with([](Settings& s) { s.sharpen = std::nanf(""); }),
       with([](Settings& s) { s.sharpen = 0.f; })},
      {"2X noise 256", Kind::TwoTimes, with([](Settings& s) { s.noise = 256; }), with([](Settings& s) { s.noise = 255; })},
      {"2X noise -1", Kind::TwoTimes, with([](Settings& s) { s.noise = -1; }), with([](Settings& s) { s.noise = 0; })},
      {"DI2X noise 256", Kind::DeinterlaceTwoTimes, with([](Settings& s) { s.noise = 256; }),
       with([](Settings& s) { s.noise = 255; })},
      {"DI noiseFloor -1", Kind::Deinterlace, with([](Settings& s) { s.noiseFloor = -1.f; }),
       with([](Settings& s) { s.noiseFloor = 0.f; })},
      {"DI noiseFloor FLT_MAX", Kind::Deinterlace, with([&](Settings& s) { s.noiseFloor = fmax; }),
       with([](Settings& s) { s.noiseFloor = 1000.f; })},
      {"DI2X noiseFloor -1", Kind::DeinterlaceTwoTimes, with([](Settings& s) { s.noiseFloor = -1.f; }),
       with([](Settings& s) { s.noiseFloor = 0.f; })},
  };
  // Two-times strength and balance far out of range: a balance from 0.95 or
  // up, or 0.05 or down, switches one candidate pass off, whose slots must
  // not weigh in however large the strength.
  const float nan = std::nanf("");
  const float strengthBalance[][2] = {{150.f, 1.f},   {200.f, 1.f},     {10000.f, 1.5f},   {inf, 1.5f},
                                      {inf, 0.f},     {150.f, 150.f},   {200.f, 200.f},    {10000.f, 10000.f},
                                      {inf, inf},     {inf, -inf},      {inf, nan},        {fmax, fmax}};
  for (Kind kind : {Kind::TwoTimes, Kind::DeinterlaceTwoTimes})
    for (const auto& sb : strengthBalance) {
      Settings s;
      s.strength = sb[0];
      s.balance = sb[1];
      cases.push_back({std::string(nameOf(kind)) + " strength " + std::to_string(sb[0]) + " balance " +
                           std::to_string(sb[1]),
                       kind, s, s, true});
    }
  constexpr int32_t kWidth = 48, kHeight = 40;
  const std::vector<T> defaults[] = {defaultPicture<T>(kKinds[0], kWidth, kHeight),
                                     defaultPicture<T>(kKinds[1], kWidth, kHeight),
                                     defaultPicture<T>(kKinds[2], kWidth, kHeight)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (sizeof(T) == 1 ? " 8-bit" : " 16-bit"));
    ConstantRun<T> run(c.kind, kWidth, kHeight);
    ASSERT_NE(run.handle(), nullptr);
    applySettings(c.kind, run.handle(), c.given);
    const Settings got = storedSettings<T>(c.kind, run.handle());
    EXPECT_EQ(got.slots, c.stored.slots);
    EXPECT_EQ(got.diSlots, c.stored.diSlots);
    EXPECT_EQ(got.noise, c.stored.noise);
    EXPECT_EQ(got.sharpen, c.stored.sharpen);
    EXPECT_EQ(got.noiseFloor, c.stored.noiseFloor);
    EXPECT_TRUE(sameFloat(got.strength, c.stored.strength)) << got.strength;
    EXPECT_TRUE(sameFloat(got.balance, c.stored.balance)) << got.balance;
    ASSERT_EQ(run.proc(), RezOk);
    if (got.noise == 0) {
      EXPECT_LE(run.worstLevels(), 2.0);
      if (c.asDefaults) {
        EXPECT_TRUE(run.picture() == defaults[static_cast<int>(c.kind)]);
      }
    }
  }
}

TEST(OutOfRangeSettings, AreClampedToTheirRange8u) { expectSettingsClamped<uint8_t>(); }
TEST(OutOfRangeSettings, AreClampedToTheirRange16s) { expectSettingsClamped<int16_t>(); }

// Noise clamped to 255 is the heaviest noise, not none (a wrapped byte) and
// not more than 255 levels (16-bit pictures scale it by 128).
template <class T>
void expectHeaviestNoiseAt256() {
  auto spread = [](int32_t noise) {
    ConstantRun<T> run(Kind::TwoTimes, 16, 16);
    Settings s;
    s.noise = noise;
    applySettings(Kind::TwoTimes, run.handle(), s);
    EXPECT_EQ(run.proc(), RezOk);
    return run.worstLevels();
  };
  const double at255 = spread(255);
  EXPECT_GT(at255, 100.0);
  EXPECT_EQ(spread(256), at255);
  EXPECT_EQ(spread(100000), at255);
}

TEST(OutOfRangeSettings, NoiseAbove255IsThe255Noise8u) { expectHeaviestNoiseAt256<uint8_t>(); }
TEST(OutOfRangeSettings, NoiseAbove255IsThe255Noise16s) { expectHeaviestNoiseAt256<int16_t>(); }

}  // namespace
}  // namespace edge_inputs
