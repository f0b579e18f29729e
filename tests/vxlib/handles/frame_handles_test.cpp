// The handle interface and its pipelines: ids, structure and defaults,
// what each Param change empties, Proc through the caches (with stand-in
// computations), trace texts, and failures that must not leave the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_common/trace/trace.h"
#include "platform/prim/alloc.h"
#include "tests/platform/win/temp_dir.h"
#include "tests/vxlib/colour_reference.h"
#include "tests/vxlib/handles/pipeline_fakes.h"
#include "tests/vxlib/plane_testing.h"
#include "vxlib/frame_handles.h"

namespace {

using namespace vx;

// A picture source whose sample s of pixel (x, y) at time t is value(); it
// has no pictures before time 0 and counts the pictures it delivers.
struct Source {
  // delivered counts only the pictures actually written, while asked counts every call, including
  // those for negative times.
  int delivered = 0;
  int asked = 0;
  void* lastUser = nullptr;
  // Samples stay in 40..209, clear of 0 and 255, so the colour round trip is not clipped and stays
  // within the tests' 2-level tolerance.
  static int value(int x, int y, int s, int t) { return 40 + (x * 13 + y * 7 + s * 31 + t) % 170; }
  template <class T>
  static int call(void* user, int time, void* argb, int stride, int width, int height, int* format) {
    Source& s = *static_cast<Source*>(user);
    ++s.asked;
    s.lastUser = user;
    // Times before 0 have no picture, and this check comes before delivered is counted.
    if (time < 0) return FrameSourceNoFrame;
    ++s.delivered;
    *format = 1;
    for (int y = 0; y < height; ++y) {
      T* row = reinterpret_cast<T*>(static_cast<unsigned char*>(argb) + static_cast<ptrdiff_t>(y) * stride);
      for (int x = 0; x < width; ++x)
        for (int k = 1; k < 4; ++k) row[4 * x + k] = static_cast<T>(value(x, y, k, time) * (sizeof(T) == 1 ? 1 : 128));
    }
    return 0;
  }
};

// The answer and user seen by progress are shared by all tests, so SetUp resets them.
int progressAnswer = 0;
void* progressUser = nullptr;
int progress(void* user) {
  progressUser = user;
  return progressAnswer;
}

class Handles : public kltest::LeakChecked {
 protected:
  void SetUp() override {
    LeakChecked::SetUp();
    progressAnswer = 0;
    progressUser = nullptr;
  }
};

using InitFn = ObjHandle* (*)(FrameSourceCallback, ProgressCallback, void*, int32_t, int32_t, int32_t, int32_t,
                              int32_t);

TEST_F(Handles, InitGivesTheIdOfKindAndType) {
  struct Case {
    InitFn init;
    int32_t type, id;
  };
  // Each Init gives one id for type 1 and a neighbouring id for type 2. ObjIsValid accepts only
  // the exact id, as c.id ^ 3 shows.
  const Case cases[] = {{klRez2XInit, 1, 63957},   {klRez2XInit, 2, 63958}, {klRezDIInit, 1, 63857},
                        {klRezDIInit, 2, 63858},   {klRezDI2XInit, 1, 64057}, {klRezDI2XInit, 2, 64058}};
  for (const Case& c : cases) {
    ObjHandle* h = c.init(&Source::call<uint8_t>, progress, nullptr, 40, 0, 8, 6, c.type);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ObjGetId(h), c.id);
    EXPECT_EQ(ObjIsValid(h, c.id), 1);
    EXPECT_EQ(ObjIsValid(h, c.id ^ 3), 0);
    EXPECT_EQ(klObjFree(h), 1);
  }
  for (InitFn init : {klRez2XInit, klRezDIInit, klRezDI2XInit})
    for (int32_t type : {0, 3, -1}) EXPECT_EQ(init(&Source::call<uint8_t>, progress, nullptr, 40, 0, 8, 6, type), nullptr);
  EXPECT_EQ(klRez2XInit(&Source::call<uint8_t>, progress, nullptr, 40, 0, -1, 6, 1), nullptr);
  EXPECT_EQ(klRez2XInit(&Source::call<uint8_t>, progress, nullptr, 40, 0, 8, INT32_MAX, 1), nullptr);
}

TEST_F(Handles, HandleWithoutPipelineOrUnknownId) {
  // A handle with a valid id but no pipeline counts as no handle: its id reads as 0, it is not
  // valid, it is not freed and Param refuses it.
  ObjHandle bare;
  bare.id = ObjIdRez2X_8u;
  EXPECT_EQ(ObjGetId(&bare), 0);
  EXPECT_EQ(ObjIsValid(&bare, ObjIdRez2X_8u), 0);
  EXPECT_EQ(klObjFree(&bare), 0);
  EXPECT_EQ(klRez2XParam(&bare, 40, 4, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0), RezBadHandle);
  int dummy = 0;
  // An unknown id with a non-null pipeline is refused by klObjFree, and ObjGetId returns the
  // stored id as it is.
  ObjHandle foreign;
  foreign.id = 5;
  foreign.pipeline = &dummy;
  EXPECT_EQ(klObjFree(&foreign), 0);
  EXPECT_EQ(ObjGetId(&foreign), 5);
  EXPECT_EQ(klRez2XParam(nullptr, 40, 4, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0), RezBadHandle);
  EXPECT_EQ(klRezDIProc(nullptr, nullptr, 0, nullptr, 0, 0, 0), RezBadHandle);
}

// A fresh frame has three planes of w x h and is at the empty time. Data is null exactly when
// either extent is zero, and each row's step is at least w samples.
template <class T>
void checkPlanes(CFrameP<T>& f, int32_t w, int32_t h) {
  EXPECT_EQ(f.planeCount, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(f.planes[k].width, w);
    EXPECT_EQ(f.planes[k].height, h);
    EXPECT_EQ(f.planes[k].data == nullptr, w == 0 || h == 0);
    if (f.planes[k].data != nullptr) {
      EXPECT_GE(f.planes[k].step, static_cast<int32_t>(w * sizeof(T)));
    }
  }
  EXPECT_EQ(f.time, FrameTimeEmpty);
}

void checkDefaults(const Rez2XParams& p) {
  EXPECT_EQ(p.strength, 4.0f);
  EXPECT_EQ(p.phase00Strength, 0.0f);
  EXPECT_EQ(p.balance, 0.65f);
  EXPECT_EQ(p.matchBoost, 1.1f);
  EXPECT_EQ(p.sharpen, 1.1f);
  EXPECT_EQ(p.slots, 3);
  EXPECT_EQ(p.chromaMedian, 1);
  EXPECT_EQ(p.chromaTemporal, 0);
  EXPECT_EQ(p.noise, 0);
}
void checkDefaults(const RezDIParams& p) {
  EXPECT_EQ(p.fieldOrder, 1);
  EXPECT_EQ(p.slots, 2);
  EXPECT_EQ(p.strength, 4.0f);
  EXPECT_EQ(p.noiseFloor, 0.03f);
  EXPECT_EQ(p.balance, 0.65f);
}

// Every source frame shares the picture size, the caller's user pointer and the tolerance given to
// Init, with no median, no field mode and no inputs or dependency of its own.
template <class T>
void checkSources(FrameList& l, int32_t n, int32_t w, int32_t h, void* user, int32_t tol) {
  ASSERT_EQ(l.count, n);
  for (int32_t i = 0; i < n; ++i) {
    auto& s = sourceAt<T>(l, i);
    checkPlanes(s, w, h);
    EXPECT_EQ(s.user, user);
    EXPECT_EQ(s.tolerance, tol);
    EXPECT_EQ(s.chromaMedian, 0);
    EXPECT_EQ(s.perField, 0);
    EXPECT_EQ(s.inputs, nullptr);
    EXPECT_EQ(s.depend, nullptr);
  }
}

TEST_F(Handles, TwoTimesPipelineStructure) {
  int user = 0;
  // The arguments are period 40, tolerance 3, a 320 x 240 picture and type 1 (8-bit).
  ObjHandle* h = klRez2XInit(&Source::call<uint8_t>, progress, &user, 40, 3, 320, 240, 1);
  ASSERT_NE(h, nullptr);
  auto& p = *static_cast<Rez2XPipeline<uint8_t>*>(h->pipeline);
  checkDefaults(*p.params);
  // There are seven dependency times for seven source frames. The output is twice the size in each
  // direction and starts as studio black: Y at 16, Cb and Cr at 128.
  EXPECT_EQ(p.depend->count, 7);
  EXPECT_EQ(p.depend->period, 40);
  checkSources<uint8_t>(*p.sources, 7, 320, 240, &user, 3);
  checkPlanes(*p.output, 640, 480);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(vxtest::samples(p.output->planes[k]), std::vector<uint8_t>(640 * 480, k == 0 ? 16 : 128));
  // The output reads the source list and shares the pipeline's dependency and parameter records,
  // as well as the caller's progress callback and user pointer.
  EXPECT_EQ(p.output->inputs, p.sources);
  EXPECT_EQ(p.output->depend, p.depend);
  EXPECT_EQ(p.output->params, p.params);
  EXPECT_EQ(p.output->progress, &progress);
  EXPECT_EQ(p.output->user, &user);
  EXPECT_TRUE(p.output->withChroma);
  EXPECT_EQ(klObjFree(h), 1);
}

TEST_F(Handles, DeinterlacePipelinesStructure) {
  ObjHandle* di = klRezDIInit(&Source::call<int16_t>, progress, nullptr, 40, 0, 10, 8, 2);
  ASSERT_NE(di, nullptr);
  auto& d = *static_cast<RezDIPipeline<int16_t>*>(di->pipeline);
  checkDefaults(*d.params);
  // The de-interlacing dependency has five times, yet there are seven source frames.
  EXPECT_EQ(d.depend->count, 5);
  checkSources<int16_t>(*d.sources, 7, 10, 8, nullptr, 0);
  checkPlanes(*d.output, 10, 8);
  EXPECT_EQ(d.output->params, d.params);
  // dependDI returns the dependency only when it is a de-interlacing one; a DependTimes2X gives
  // null. The real one is put back before the handle is freed.
  EXPECT_EQ(d.output->dependDI(), d.depend);
  DependTimes2X other(40);
  d.output->depend = &other;
  EXPECT_EQ(d.output->dependDI(), nullptr);
  d.output->depend = d.depend;
  EXPECT_EQ(klObjFree(di), 1);

  // The enlarging stage runs at half the source period, rounded down: 40 gives 20 and 41 also
  // gives 20.
  for (auto [period, half] : {std::pair<int32_t, int32_t>{40, 20}, {41, 20}}) {
    ObjHandle* h = klRezDI2XInit(&Source::call<uint8_t>, progress, nullptr, period, 0, 10, 8, 1);
    ASSERT_NE(h, nullptr);
    auto& p = *static_cast<RezDI2XPipeline<uint8_t>*>(h->pipeline);
    EXPECT_EQ(p.diDepend->period, period);
    EXPECT_EQ(p.depend->period, half);
    checkDefaults(*p.params);
    checkDefaults(*p.diParams);
    // There are eleven source frames and seven field frames, and every field reads the whole
    // source list. inputFrame gives null outside 0..10 and for a source frame, which has no
    // inputs.
    checkSources<uint8_t>(*p.sources, 11, 10, 8, nullptr, 0);
    ASSERT_EQ(p.fields->count, 7);
    for (int32_t i = 0; i < 7; ++i) {
      auto& f = fieldAt<uint8_t>(*p.fields, i);
      checkPlanes(f, 10, 8);
      EXPECT_EQ(f.inputs, p.sources);
      EXPECT_EQ(f.depend, p.diDepend);
      EXPECT_EQ(f.dependDI(), p.diDepend);
      EXPECT_EQ(f.params, p.diParams);
      for (int32_t k = 0; k < 11; ++k) EXPECT_EQ(inputFrame<uint8_t>(f, k), p.sources->items[k]);
      EXPECT_EQ(inputFrame<uint8_t>(f, 11), nullptr);
      EXPECT_EQ(inputFrame<uint8_t>(f, -1), nullptr);
    }
    EXPECT_EQ(inputFrame<uint8_t>(sourceAt<uint8_t>(*p.sources, 0), 0), nullptr);
    // The output is twice the field size and reads the field list.
    checkPlanes(*p.output, 20, 16);
    EXPECT_EQ(p.output->inputs, p.fields);
    EXPECT_EQ(klObjFree(h), 1);
  }
}

TEST_F(Handles, ZeroSizeAllocatesNothing) {
  // A zero-width pipeline allocates no image block, yet each frame still records its height.
  const long before = prim::fault::liveImageBlocks();
  ObjHandle* h = klRezDI2XInit(&Source::call<uint8_t>, progress, nullptr, 40, 0, 0, 8, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(prim::fault::liveImageBlocks(), before);
  auto& p = *static_cast<RezDI2XPipeline<uint8_t>*>(h->pipeline);
  checkPlanes(sourceAt<uint8_t>(*p.sources, 0), 0, 8);
  checkPlanes(*p.output, 0, 16);
  EXPECT_EQ(klObjFree(h), 1);
}

// Building fails at every allocation in turn: no handle, nothing left.
TEST_F(Handles, InitOutOfMemoryGivesNullAndReleasesAll) {
  for (InitFn init : {klRez2XInit, klRezDIInit, klRezDI2XInit}) {
    int k = 1;
    for (;; ++k) {
      prim::fault::failImageAllocations(k);
      ObjHandle* h = init(&Source::call<uint8_t>, progress, nullptr, 40, 0, 6, 4, 1);
      prim::fault::reset();
      if (h != nullptr) {
        EXPECT_EQ(klObjFree(h), 1);
        break;
      }
      ASSERT_LT(k, 200);
    }
    EXPECT_GT(k, 20);  // every plane of every frame was tried
  }
}

// --- Param ---------------------------------------------------------------

struct TwoTimes {
  // Two-times pipeline: a 6 x 4 source gives a 12 x 8 output. After plugFakes, counts tallies the
  // computations done.
  Source src;
  vxtest::FakeCounts counts;
  ObjHandle* h;
  Rez2XPipeline<uint8_t>* p;
  explicit TwoTimes(int32_t w = 6, int32_t hgt = 4) {
    h = klRez2XInit(&Source::call<uint8_t>, progress, &src, 40, 0, w, hgt, 1);
    p = static_cast<Rez2XPipeline<uint8_t>*>(h->pipeline);
    vxtest::plugFakes(*p, &counts);
  }
  ~TwoTimes() { klObjFree(h); }
  // The stride 4 * w fits 8-bit pictures only.
  int32_t proc(int32_t t, std::vector<uint8_t>& pic, int32_t w, int32_t hgt) {
    return klRez2XProc(h, &src, t, pic.data(), 4 * w, w, hgt);
  }
  bool sourcesEmpty() const {
    for (int32_t i = 0; i < 7; ++i)
      if (p->sources->items[i]->time != FrameTimeEmpty) return false;
    return true;
  }
};

// The same values as the Rez2XParams defaults checked above.
struct Values {
  float strength = 4, phase00 = 0, balance = 0.65f, matchBoost = 1.1f, sharpen = 1.1f;
  int32_t slots = 3, chromaMedian = 1, chromaTemporal = 0, noise = 0;
};
int32_t param2X(ObjHandle* h, const Values& v, int32_t period = 40) {
  return klRez2XParam(h, period, v.strength, v.phase00, v.balance, v.matchBoost, v.sharpen, v.slots, v.chromaMedian,
                      v.chromaTemporal, v.noise);
}

TEST_F(Handles, TwoTimesParamInvalidation) {
  struct Case {
    const char* what;
    void (*change)(Values&);
    bool output;
  };
  // Small float steps keep the output (sharpen +0.01, strength +0.05, balance +0.04), while larger
  // ones empty it (sharpen +0.03, strength +0.2, balance +0.06). Every integer setting but
  // chromaMedian empties it. A chromaMedian change keeps the output.
  const Case cases[] = {
      {"defaults", [](Values&) {}, false},
      {"sharpen +0.01", [](Values& v) { v.sharpen += 0.01f; }, false},
      {"sharpen +0.03", [](Values& v) { v.sharpen += 0.03f; }, true},
      {"strength +0.05", [](Values& v) { v.strength += 0.05f; }, false},
      {"strength +0.2", [](Values& v) { v.strength += 0.2f; }, true},
      {"phase00 +0.2", [](Values& v) { v.phase00 += 0.2f; }, true},
      {"balance +0.04", [](Values& v) { v.balance += 0.04f; }, false},
      {"balance +0.06", [](Values& v) { v.balance += 0.06f; }, true},
      {"matchBoost -0.03", [](Values& v) { v.matchBoost -= 0.03f; }, true},
      {"slots", [](Values& v) { v.slots = 4; }, true},
      {"chromaTemporal", [](Values& v) { v.chromaTemporal = 1; }, true},
      {"noise", [](Values& v) { v.noise = 2; }, true},
      {"chromaMedian", [](Values& v) { v.chromaMedian = 2; }, false},
      {"chromaMedian 0", [](Values& v) { v.chromaMedian = 0; }, false},
  };
  // The sources start unfiltered (0), whatever the parameter record says:
  // every mode but 0 empties what the first Proc cached.
  for (const Case& c : cases) {
    TwoTimes t;
    std::vector<uint8_t> pic(4 * 12 * 8);
    // The first Proc fills the output at time 120, so emptying can be seen.
    ASSERT_EQ(t.proc(120, pic, 12, 8), RezOk) << c.what;
    ASSERT_EQ(t.p->output->time, 120);
    Values v;
    c.change(v);
    EXPECT_EQ(param2X(t.h, v), RezOk);
    EXPECT_EQ(t.p->output->time == FrameTimeEmpty, c.output) << c.what;
    // The sources are emptied exactly when the new median mode is non-zero. Every source takes the
    // mode, and in this pipeline perField stays 0.
    EXPECT_EQ(t.sourcesEmpty(), v.chromaMedian != 0) << c.what;
    for (int32_t i = 0; i < 7; ++i) {
      EXPECT_EQ(sourceAt<uint8_t>(*t.p->sources, i).chromaMedian, v.chromaMedian);
      EXPECT_EQ(sourceAt<uint8_t>(*t.p->sources, i).perField, 0);
    }
  }
}

// A strength of 0.2 is stored as 0.5, so small strengths are raised. A period of 25 is taken,
// while 0 and -5 are ignored and 25 stays.
TEST_F(Handles, TwoTimesParamStoresAndRaisesStrength) {
  TwoTimes t;
  Values v;
  v.strength = 0.2f;
  v.slots = 5;
  v.noise = 3;
  EXPECT_EQ(param2X(t.h, v, 25), RezOk);
  EXPECT_EQ(t.p->params->strength, 0.5f);
  EXPECT_EQ(t.p->params->slots, 5);
  EXPECT_EQ(t.p->params->noise, 3);
  EXPECT_EQ(t.p->depend->period, 25);
  EXPECT_EQ(param2X(t.h, v, 0), RezOk);
  EXPECT_EQ(param2X(t.h, v, -5), RezOk);
  EXPECT_EQ(t.p->depend->period, 25);
  // Another kind's handle changes nothing.
  ObjHandle* di = klRezDIInit(&Source::call<uint8_t>, progress, nullptr, 40, 0, 4, 4, 1);
  EXPECT_EQ(param2X(di, v, 30), RezBadHandle);
  EXPECT_EQ(klRezDI2XParam(t.h, 30, 0, 2, 4, 0.03f, 0.65f, 4, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0), RezBadHandle);
  EXPECT_EQ(klRezDIParam(t.h, 0, 2, 4, 0.03f, 0.65f, 30), RezBadHandle);
  EXPECT_EQ(t.p->depend->period, 25);
  EXPECT_EQ(klObjFree(di), 1);
}

TEST_F(Handles, DeinterlaceParamInvalidation) {
  ObjHandle* h = klRezDIInit(&Source::call<uint8_t>, progress, nullptr, 40, 0, 4, 4, 1);
  auto& p = *static_cast<RezDIPipeline<uint8_t>*>(h->pipeline);
  struct Case {
    int32_t fieldOrder, slots;
    float strength, noiseFloor, balance;
    bool output;
  };
  const Case cases[] = {{1, 2, 4.0f, 0.03f, 0.65f, false}, {0, 2, 4.0f, 0.03f, 0.65f, true},
                        {1, 3, 4.0f, 0.03f, 0.65f, true},  {1, 2, 4.04f, 0.03f, 0.65f, false},
                        {1, 2, 4.06f, 0.03f, 0.65f, true}, {1, 2, 4.0f, 0.035f, 0.65f, false},
                        {1, 2, 4.0f, 0.045f, 0.65f, true}, {1, 2, 4.0f, 0.03f, 0.71f, true}};
  for (const Case& c : cases) {
    // Each case starts from the defaults at period 40, with the output and one source marked as
    // filled at time 80.
    klRezDIParam(h, 1, 2, 4.0f, 0.03f, 0.65f, 40);
    p.output->time = 80;
    p.sources->items[0]->time = 80;
    // fieldOrder, slots, balance +0.06, strength +0.06 and noiseFloor +0.015 empty the output,
    // while strength +0.04 and noiseFloor +0.005 keep it. The source is never emptied, strength is
    // stored as given (not raised) and the period is always taken.
    EXPECT_EQ(klRezDIParam(h, c.fieldOrder, c.slots, c.strength, c.noiseFloor, c.balance, 33), RezOk);
    EXPECT_EQ(p.output->time == FrameTimeEmpty, c.output) << c.fieldOrder << " " << c.slots << " " << c.strength;
    EXPECT_EQ(p.sources->items[0]->time, 80);
    EXPECT_EQ(p.params->strength, c.strength);  // not raised
    EXPECT_EQ(p.depend->period, 33);
  }
  // De-interlacing sources keep the median off.
  EXPECT_EQ(sourceAt<uint8_t>(*p.sources, 0).chromaMedian, 0);
  EXPECT_EQ(klObjFree(h), 1);
}

TEST_F(Handles, DeinterlaceTwoTimesParamInvalidation) {
  ObjHandle* h = klRezDI2XInit(&Source::call<uint8_t>, progress, nullptr, 40, 0, 4, 4, 1);
  auto& p = *static_cast<RezDI2XPipeline<uint8_t>*>(h->pipeline);
  // The two-times strength of 0.2 shows the raise to 0.5 in this pipeline too.
  auto param = [&](int32_t period, int32_t fieldOrder, float sharpen, int32_t chromaMedian) {
    return klRezDI2XParam(h, period, fieldOrder, 2, 4, 0.03f, 0.65f, 0.2f, 0, 0.65f, 1.1f, sharpen, 3, chromaMedian,
                          0, 0);
  };
  auto fill = [&] {
    p.output->time = 80;
    for (int32_t i = 0; i < 7; ++i) p.fields->items[i]->time = 20 * i;
    for (int32_t i = 0; i < 11; ++i) p.sources->items[i]->time = 40 * i;
  };
  auto fieldsEmpty = [&] {
    for (int32_t i = 0; i < 7; ++i)
      if (p.fields->items[i]->time != FrameTimeEmpty) return false;
    return true;
  };
  auto sourcesEmpty = [&] {
    for (int32_t i = 0; i < 11; ++i)
      if (p.sources->items[i]->time != FrameTimeEmpty) return false;
    return true;
  };
  // The de-interlacing stage takes period 41 and the enlarging stage takes 20. The sources run the
  // median per field with mode 1.
  ASSERT_EQ(param(41, 1, 1.1f, 1), RezOk);  // the defaults but the period
  EXPECT_EQ(p.diDepend->period, 41);
  EXPECT_EQ(p.depend->period, 20);
  EXPECT_EQ(p.params->strength, 0.5f);
  EXPECT_EQ(sourceAt<uint8_t>(*p.sources, 3).perField, 1);
  EXPECT_EQ(sourceAt<uint8_t>(*p.sources, 3).chromaMedian, 1);
  fill();
  // Repeating the same values empties nothing.
  ASSERT_EQ(param(41, 1, 1.1f, 1), RezOk);
  EXPECT_EQ(p.output->time, 80);
  EXPECT_FALSE(fieldsEmpty());
  // A two-times value empties only the output; fields and sources stay.
  ASSERT_EQ(param(41, 1, 1.14f, 1), RezOk);  // a two-times value
  EXPECT_EQ(p.output->time, FrameTimeEmpty);
  EXPECT_FALSE(fieldsEmpty());
  EXPECT_FALSE(sourcesEmpty());
  fill();
  // A de-interlacing value empties the output and the fields, but keeps the sources.
  ASSERT_EQ(param(41, 0, 1.14f, 1), RezOk);  // a de-interlacing value
  EXPECT_EQ(p.output->time, FrameTimeEmpty);
  EXPECT_TRUE(fieldsEmpty());
  EXPECT_FALSE(sourcesEmpty());
  fill();
  // A change of chromaMedian empties all three levels, down to the sources.
  ASSERT_EQ(param(41, 0, 1.14f, 3), RezOk);  // chromaMedian: everything
  EXPECT_EQ(p.output->time, FrameTimeEmpty);
  EXPECT_TRUE(fieldsEmpty());
  EXPECT_TRUE(sourcesEmpty());
  EXPECT_EQ(klObjFree(h), 1);
}

// --- Proc ----------------------------------------------------------------

// The 8-bit round trip RGB -> studio YCbCr -> RGB stays within 2 of the
// source; the output pixel (x, y) shows source pixel (x / 2, y / 2) of the
// centre input time.
TEST_F(Handles, TwoTimesProcWritesTheEnlargedCentreFrame) {
  // Time 101 is nearest to 120 = 3 x 40, so the window is 0..240. All seven times are
  // non-negative, so seven pictures are delivered.
  TwoTimes t(6, 4);
  std::vector<uint8_t> pic(4 * 12 * 8, 9);
  ASSERT_EQ(t.proc(101, pic, 12, 8), RezOk);  // centre 120
  EXPECT_EQ(t.src.delivered, 7);
  EXPECT_EQ(t.src.lastUser, &t.src);
  EXPECT_EQ(progressUser, &t.src);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      // Proc writes only the colour samples, so alpha keeps the caller's 9.
      EXPECT_EQ(pic[4 * (y * 12 + x)], 9) << "alpha written";
      for (int k = 1; k < 4; ++k) EXPECT_NEAR(pic[4 * (y * 12 + x) + k], Source::value(x / 2, y / 2, k, 120), 2);
    }
  // Same time again: nothing is computed; another size is resampled from
  // the same output frame.
  std::vector<uint8_t> other(4 * 5 * 3, 9);
  // This picture is 5 x 3 with a 20-byte stride. Neither the source nor the two-times computation
  // is asked again.
  ASSERT_EQ(klRez2XProc(t.h, &t.src, 101, other.data(), 20, 5, 3), RezOk);
  EXPECT_EQ(t.src.delivered, 7);
  EXPECT_EQ(t.counts.twoTimes, 1);
  EXPECT_NE(other, std::vector<uint8_t>(other.size(), 9));
  for (size_t i = 0; i < other.size(); i += 4) EXPECT_EQ(other[i], 9);
  // One period on: one new source picture.
  ASSERT_EQ(t.proc(141, pic, 12, 8), RezOk);
  EXPECT_EQ(t.src.delivered, 8);
  EXPECT_EQ(t.counts.twoTimes, 2);
}

// The median change empties the sources but keeps the output. Proc at the same time is answered
// from the output without asking the source, while a new time needs all seven pictures again.
TEST_F(Handles, ChromaMedianChangeKeepsTheOutputPicture) {
  TwoTimes t;
  std::vector<uint8_t> pic(4 * 12 * 8), again(4 * 12 * 8);
  ASSERT_EQ(t.proc(120, pic, 12, 8), RezOk);
  Values v;
  v.chromaMedian = 2;  // the sources filtered with 0 so far
  ASSERT_EQ(param2X(t.h, v), RezOk);
  const int asked = t.src.asked;
  ASSERT_EQ(t.proc(120, again, 12, 8), RezOk);
  EXPECT_EQ(t.src.asked, asked);
  EXPECT_EQ(again, pic);
  ASSERT_EQ(t.proc(160, again, 12, 8), RezOk);
  EXPECT_EQ(t.src.asked, asked + 7);
}

// Param with the defaults after a Proc switches the median on: the sources
// that Proc cached unfiltered are read again, once; a second Param with the
// same values keeps the now filtered sources.
TEST_F(Handles, DefaultParamAfterProcRefiltersTheCachedSources) {
  // The defaults carry chromaMedian 1, against the 0 the sources were computed with, so the first
  // Param empties them. The second Param with the same values does not. A mode of 5 equals the
  // stored 3, so only the newest time of the 240 window is asked.
  TwoTimes t;
  std::vector<uint8_t> pic(4 * 12 * 8);
  ASSERT_EQ(t.proc(120, pic, 12, 8), RezOk);
  const Values defaults;
  ASSERT_EQ(param2X(t.h, defaults), RezOk);
  EXPECT_TRUE(t.sourcesEmpty());
  int asked = t.src.asked;
  ASSERT_EQ(t.proc(160, pic, 12, 8), RezOk);
  EXPECT_EQ(t.src.asked, asked + 7);
  ASSERT_EQ(param2X(t.h, defaults), RezOk);
  EXPECT_FALSE(t.sourcesEmpty());
  Values three = defaults, five = defaults;
  three.chromaMedian = 3;
  five.chromaMedian = 5;  // acts as 3
  ASSERT_EQ(param2X(t.h, three), RezOk);
  ASSERT_EQ(t.proc(200, pic, 12, 8), RezOk);
  asked = t.src.asked;
  ASSERT_EQ(param2X(t.h, five), RezOk);
  EXPECT_FALSE(t.sourcesEmpty());
  ASSERT_EQ(t.proc(240, pic, 12, 8), RezOk);
  EXPECT_EQ(t.src.asked, asked + 1);
}

// ClearCache empties the output and every source, so the same time asks all seven pictures again
// (7 + 7 = 14). The other kinds' ClearCache calls ignore this handle.
TEST_F(Handles, ClearCacheRecomputesEveryInput) {
  TwoTimes t;
  std::vector<uint8_t> pic(4 * 12 * 8);
  ASSERT_EQ(t.proc(200, pic, 12, 8), RezOk);
  klRez2XClearCache(t.h);
  EXPECT_EQ(t.p->output->time, FrameTimeEmpty);
  EXPECT_TRUE(t.sourcesEmpty());
  ASSERT_EQ(t.proc(200, pic, 12, 8), RezOk);
  EXPECT_EQ(t.src.delivered, 14);
  klRezDIClearCache(t.h);  // another kind's: nothing
  klRezDI2XClearCache(t.h);
  EXPECT_EQ(t.p->output->time, 200);
}

// A handle of another kind is refused by each Proc. A non-zero progress answer is returned
// unchanged, leaves the output empty and keeps the picture as it was. A null picture gives
// RezBadPicture.
TEST_F(Handles, ProcFailuresLeaveThePictureAlone) {
  TwoTimes t;
  std::vector<uint8_t> pic(4 * 12 * 8, 7);
  const std::vector<uint8_t> untouched = pic;
  ObjHandle* di = klRezDIInit(&Source::call<uint8_t>, progress, nullptr, 40, 0, 6, 4, 1);
  EXPECT_EQ(klRez2XProc(di, nullptr, 120, pic.data(), 48, 12, 8), RezBadHandle);
  EXPECT_EQ(klRezDI2XProc(t.h, nullptr, 120, pic.data(), 48, 12, 8), RezBadHandle);
  EXPECT_EQ(klRezDIProc(t.h, nullptr, 120, pic.data(), 48, 12, 8), RezBadHandle);
  EXPECT_EQ(klObjFree(di), 1);
  progressAnswer = 77;  // a stop from the caller is returned as it came
  EXPECT_EQ(t.proc(120, pic, 12, 8), 77);
  EXPECT_EQ(t.p->output->time, FrameTimeEmpty);
  EXPECT_EQ(pic, untouched);
  progressAnswer = 0;
  EXPECT_EQ(klRez2XProc(t.h, &t.src, 120, nullptr, 48, 12, 8), RezBadPicture);
}

// The centre input is missing at the start of the sequence: Proc succeeds
// and the output stays empty (the stand-in empties it as the real
// computation does).
TEST_F(Handles, MissingCentreIsNotAFailure) {
  // At time -100 the centre time is negative and has no picture, so the output stays empty and
  // Proc still succeeds.
  TwoTimes t;
  std::vector<uint8_t> pic(4 * 12 * 8);
  EXPECT_EQ(t.proc(-100, pic, 12, 8), RezOk);
  EXPECT_EQ(t.p->output->time, FrameTimeEmpty);
  // Nothing was computed yet: the picture is black, not what fresh planes held.
  for (size_t i = 0; i < pic.size(); i += 4)
    for (int k = 1; k < 4; ++k) EXPECT_LE(pic[i + k], 1) << i;
  // Later the last picture computed is shown again.
  std::vector<uint8_t> last(pic.size()), again(pic.size());
  ASSERT_EQ(t.proc(120, last, 12, 8), RezOk);
  // With the output and every source marked empty, the next call at -100 finds nothing, and the
  // picture repeats the last one computed.
  t.p->output->time = FrameTimeEmpty;
  for (int32_t i = 0; i < 7; ++i) t.p->sources->items[i]->time = FrameTimeEmpty;
  EXPECT_EQ(t.proc(-100, again, 12, 8), RezOk);
  EXPECT_EQ(again, last);
}

// Allocations that fail inside Proc are answered by RezOutOfMemory, nothing
// leaks, the frames cut short are empty, and the next Proc succeeds.
TEST_F(Handles, ProcOutOfMemoryIsAnsweredNotThrown) {
  // For k = 1..5 the cache is cleared first, so each run must allocate again. Every failure gives
  // RezOutOfMemory, an empty output and an untouched picture.
  TwoTimes t;
  std::vector<uint8_t> pic(4 * 5 * 3, 7);
  for (int k = 1; k < 6; ++k) {
    klRez2XClearCache(t.h);
    prim::fault::failImageAllocations(k);
    const int32_t rc = klRez2XProc(t.h, &t.src, 120, pic.data(), 20, 5, 3);
    prim::fault::reset();
    EXPECT_EQ(rc, RezOutOfMemory) << k;
    EXPECT_EQ(t.p->output->time, FrameTimeEmpty);
    EXPECT_EQ(pic, std::vector<uint8_t>(pic.size(), 7));
  }
  // A Proc without injected failures succeeds again.
  EXPECT_EQ(klRez2XProc(t.h, &t.src, 120, pic.data(), 20, 5, 3), RezOk);
}

TEST_F(Handles, ShortPipelineRoundTrip) {
  Source src;
  vxtest::FakeCounts counts;
  // Type 2 (16-bit): a 4 x 3 source gives an 8 x 6 picture, whose stride is 8 * 4 * 2 = 64 bytes.
  // Alpha stays -5.
  ObjHandle* h = klRez2XInit(&Source::call<int16_t>, progress, &src, 40, 0, 4, 3, 2);
  vxtest::plugFakes(*static_cast<Rez2XPipeline<int16_t>*>(h->pipeline), &counts);
  std::vector<int16_t> pic(4 * 8 * 6, -5);
  ASSERT_EQ(klRez2XProc(h, &src, 80, pic.data(), 64, 8, 6), RezOk);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(pic[4 * (y * 8 + x)], -5);
      // The forward and inverse coefficients are not exact inverses: the
      // expected value is the round trip through both formulas.
      const vxtest::colour::Rgb rgb{Source::value(x / 2, y / 2, 1, 80) * 128.0,
                                    Source::value(x / 2, y / 2, 2, 80) * 128.0,
                                    Source::value(x / 2, y / 2, 3, 80) * 128.0};
      const vxtest::colour::Rgb back =
          vxtest::colour::refToRGB(vxtest::colour::refToYCbCr(rgb, 32767), 32767);
      for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(pic[4 * (y * 8 + x) + k], vxtest::colour::channel(back, k - 1), 2.0) << x << "," << y;
    }
  EXPECT_EQ(klObjFree(h), 1);
}

// Proc's noise is the parameter in 8-bit units, times 128 for short
// pictures: the picture equals the output frame converted with that noise.
template <class T>
void checkNoise(int32_t noise, int32_t expectedSd) {
  // Equality with want shows that Proc passed noise times the scale. Inequality with quiet shows
  // that the noise was applied. Equality needs the same noise on every conversion. For 16-bit
  // pictures, 6 becomes 768.
  Source src;
  vxtest::FakeCounts counts;
  ObjHandle* h = klRez2XInit(&Source::call<T>, progress, &src, 40, 0, 4, 3, sizeof(T) == 1 ? 1 : 2);
  auto& p = *static_cast<Rez2XPipeline<T>*>(h->pipeline);
  vxtest::plugFakes(p, &counts);
  Values v;
  v.noise = noise;
  ASSERT_EQ(param2X(h, v), RezOk);
  std::vector<T> pic(4 * 8 * 6), want(4 * 8 * 6), quiet(4 * 8 * 6);
  const int32_t rowBytes = static_cast<int32_t>(4 * 8 * sizeof(T));
  ASSERT_EQ(klRez2XProc(h, &src, 120, pic.data(), rowBytes, 8, 6), RezOk);
  ASSERT_EQ(p.output->convertARGB(want.data(), rowBytes, 8, 6, 1, expectedSd), RezOk);
  ASSERT_EQ(p.output->convertARGB(quiet.data(), rowBytes, 8, 6, 1, 0), RezOk);
  EXPECT_EQ(pic, want);
  EXPECT_NE(pic, quiet);
  EXPECT_EQ(klObjFree(h), 1);
}

TEST_F(Handles, NoiseReachesTheConversion) {
  checkNoise<uint8_t>(6, 6);
  checkNoise<int16_t>(6, 6 * 128);
}

// De-interlacing then enlarging: the field frames share the eleven source
// frames, which serve as one cache.
TEST_F(Handles, DeinterlaceTwoTimesSharesTheSourceCache) {
  // Here a 4 x 4 source gives an 8 x 8 picture with a 32-byte stride.
  Source src;
  vxtest::FakeCounts counts;
  ObjHandle* h = klRezDI2XInit(&Source::call<uint8_t>, progress, &src, 40, 0, 4, 4, 1);
  auto& p = *static_cast<RezDI2XPipeline<uint8_t>*>(h->pipeline);
  vxtest::plugFakes(p, &counts);
  std::vector<uint8_t> pic(4 * 8 * 8);
  ASSERT_EQ(klRezDI2XProc(h, &src, 400, pic.data(), 32, 8, 8), RezOk);
  // Field times 340 .. 460 (period 20) -> source times 260 .. 540: 8 pictures.
  EXPECT_EQ(counts.fields, 7);
  EXPECT_EQ(src.delivered, 8);
  // Each field frame carries the user pointer that Proc was given.
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(fieldAt<uint8_t>(*p.fields, i).user, &src);
  // At 420, one new field and one new source picture (at 540 + 40 = 580... of the source period)
  // are needed.
  ASSERT_EQ(klRezDI2XProc(h, &src, 420, pic.data(), 32, 8, 8), RezOk);
  EXPECT_EQ(counts.fields, 8);
  EXPECT_EQ(src.delivered, 9);
  EXPECT_EQ(klObjFree(h), 1);
}

// De-interlacing keeps the size, 5 x 4. Time 205 is nearest to 200, and its five dependency times
// each deliver one picture.
TEST_F(Handles, DeinterlaceProcWritesTheCentreFrame) {
  Source src;
  vxtest::FakeCounts counts;
  ObjHandle* h = klRezDIInit(&Source::call<uint8_t>, progress, &src, 40, 0, 5, 4, 1);
  vxtest::plugFakes(*static_cast<RezDIPipeline<uint8_t>*>(h->pipeline), &counts);
  std::vector<uint8_t> pic(4 * 5 * 4);
  ASSERT_EQ(klRezDIProc(h, &src, 205, pic.data(), 20, 5, 4), RezOk);  // centre 200
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      for (int k = 1; k < 4; ++k) EXPECT_NEAR(pic[4 * (y * 5 + x) + k], Source::value(x, y, k, 200), 2);
  EXPECT_EQ(src.delivered, 5);
  EXPECT_EQ(klObjFree(h), 1);
}

// --- Trace ---------------------------------------------------------------

class HandleTrace : public Handles {
 protected:
  // Trace output goes to a fresh temporary folder for each test and is switched off in TearDown.
  void SetUp() override {
    Handles::SetUp();
    kl::setTrace(kl::kTraceLog, dir_.path().c_str());
  }
  void TearDown() override {
    kl::setTrace(0, nullptr);
    Handles::TearDown();
  }
  std::string log() const { return kltest::slurp(dir_ / "kltrace_log.txt"); }
  // Matches one whole entry: the tag, the argument text and the entry's closing marker.
  bool logged(const std::string& tag, const std::string& text) const {
    return log().find(": " + tag + "\n -- " + text + " \n>>>>\n") != std::string::npos;
  }
  kltest::TempDir dir_;
};

TEST_F(HandleTrace, InitParamAndRefusedType) {
  // A refused 2X Init is still logged, with rc=0, while a refused DI Init logs nothing.
  EXPECT_EQ(klRez2XInit(nullptr, nullptr, nullptr, 40, 2, 8, 6, 3), nullptr);
  EXPECT_TRUE(logged("F: klRez2XInit", "0 0 0 40 2, 8, 6 3 rc=0")) << log();
  EXPECT_EQ(klRezDIInit(nullptr, nullptr, nullptr, 40, 2, 8, 6, 3), nullptr);
  EXPECT_EQ(log().find("klRezDIInit"), std::string::npos);
  ObjHandle* h = klRez2XInit(nullptr, nullptr, nullptr, 40, 2, 8, 6, 1);
  ASSERT_NE(h, nullptr);
  char hex[32];
  // The handle appears in the log as the lower-case hex of its low 32 bits.
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(h)));
  EXPECT_TRUE(logged("F: klRez2XInit", std::string("0 0 0 40 2, 8, 6 1 rc=") + hex)) << log();
  EXPECT_EQ(klRez2XParam(h, 40, 0.2f, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0), RezOk);
  // The float arguments are logged with six decimals, and the handle in hex.
  EXPECT_TRUE(logged("F: klRez2XParam",
                     std::string(hex) + " 40 0.200000 0.000000 0.650000 1.100000 1.100000   3 1 0 0 rc=0"))
      << log();
  klRez2XClearCache(h);
  EXPECT_NE(log().find("F: klRez2XClearCache  = 1 \n"), std::string::npos);
  EXPECT_EQ(ObjIsValid(h, 63957), 1);
  EXPECT_NE(log().find("F: ObjIsValid  id= 63957 \n"), std::string::npos);
  EXPECT_NE(log().find("F: ObjIsValid  rc= 1 \n"), std::string::npos);
  EXPECT_EQ(klObjFree(h), 1);
  EXPECT_NE(log().find("F: ObjFree  rc= 1 \n"), std::string::npos);
}

TEST_F(HandleTrace, ProcOnForeignHandle) {
  ObjHandle* di = klRezDIInit(nullptr, nullptr, nullptr, 40, 0, 4, 4, 1);
  std::vector<uint8_t> pic(64, 3);
  // The foreign Proc is logged with rc=2057, which is RezBadHandle, and the picture is left as it
  // was.
  EXPECT_EQ(klRez2XProc(di, nullptr, 7, pic.data(), 16, 4, 4), RezBadHandle);
  char text[128];
  std::snprintf(text, sizeof text, "%x 0 7 %x  16 4 4 - rc=2057",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(di)),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(pic.data())));
  EXPECT_TRUE(logged("F: klRez2XProc - write ppm", text)) << log();
  EXPECT_EQ(pic, std::vector<uint8_t>(64, 3));
  EXPECT_EQ(klObjFree(di), 1);
}

}  // namespace
