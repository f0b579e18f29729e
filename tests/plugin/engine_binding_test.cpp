// Engine binding, host rectangles and script parameters of the plug-in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/host/filter_host.h"
#include "platform/win/module.h"
#include "platform/win/msgbox.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/plugin_errors.h"
#include "tests/plugin/engine_reference.h"

// The plug-in's entry point, handed to the host, which drives it through its selectors in full
// runs and single calls.
extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace {

using namespace host;
using plugin::CMFCPlugInApp;
using plugin::FilterParams;

// The engine library path; the fixture's TearDown checks after every test that this module is no
// longer loaded.
const std::string kEngine = std::string(KL_TEST_BIN_DIR) + "/libklidravel20.so";

// Builds a repeatable test image: a diagonal gradient ((x * 7 + y * 3) / 5, e.g. 10 at x = 5, y =
// 5) plus a noise term of 0 to 31 from a linear congruential sequence, taken modulo 256. The
// sequence advances once per sample, so every plane differs.
HostImage patterned(int32_t w, int32_t h, int depth = 8, int planes = 3) {
  HostImage im = HostImage::make(w, h, planes, depth);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int p = 0; p < planes; ++p) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        seed = seed * 1103515245u + 12345u;
        uint32_t v = ((x * 7 + y * 3) / 5 + (seed >> 24) / 8) % 256;
        // For 16-bit images the 8-bit value is scaled by 128 and gets 0 to 15 from the top seed
        // bits, so samples stay at or below 255 * 128 + 15 = 32655.
        im.setSample(x, y, p, depth == 16 ? v * 128 + (seed >> 28) : v);
      }
  return im;
}

// Runs a body inside a host call, with the application object bound to the
// call's record, and reports what it raised.
struct Raised {
  std::string text;
  int16_t code = 0;
};
// The host calls a plain function pointer that cannot capture, so the body and its outcome pass
// through these globals; inHost therefore cannot be nested.
std::function<void(CMFCPlugInApp&)> gBody;
Raised gRaised;
// Catches only the two plug-in error kinds: a text error fills text, a host code error fills code.
void bodyEntry(int16_t, void* rec, intptr_t* data, int16_t*) {
  CMFCPlugInApp& app = plugin::theApp();
  app.filterRecord = static_cast<FilterRecord*>(rec);
  app.dataHandle = data;
  try {
    gBody(app);
  } catch (const plugin::TextError& e) {
    gRaised.text = e.text;
  } catch (const plugin::HostCodeError& e) {
    gRaised.code = e.code;
  }
  // Unbinding afterwards keeps later tests from reaching a record that belongs to a host already
  // destroyed.
  app.filterRecord = nullptr;
  app.dataHandle = nullptr;
}
Raised inHost(FilterHost& h, std::function<void(CMFCPlugInApp&)> body) {
  gBody = std::move(body);
  // Cleared first so the result reports only what this call raised.
  gRaised = Raised();
  h.call(&bodyEntry, kSelectorContinue);
  return gRaised;
}

// SetUp suppresses dialogs and clears the message-box log; TearDown requires both busy guards
// released and the engine unloaded, so each test must free whatever it loads or locks.
class EngineBindingTest : public testing::Test {
 protected:
  void SetUp() override {
    plugin::theApp().showDialog = false;
    win::clearMessageBoxHistory();
  }
  void TearDown() override {
    EXPECT_FALSE(plugin::theApp().rectBusy);
    EXPECT_FALSE(plugin::theApp().imageBusy);
    EXPECT_FALSE(win::isModuleLoaded(kEngine)) << "the engine library was left loaded";
  }
};

Rect16 in(const FilterHost& h) { return h.record().inRect; }

TEST_F(EngineBindingTest, SetAllRectClipsScalesAndAsks) {
  FilterHost h(patterned(1500, 1000));
  inHost(h, [&](CMFCPlugInApp& app) {
    // Arguments are top, bottom, left, right, step. The 1500 x 1000 image sampled at step 3 is 500
    // x 334 (1000 / 3 rounded up), so bottom 400 is clipped to 334 and right 600 to 500.
    EXPECT_TRUE(app.setAllRect(0, 400, 0, 600, 3));
    EXPECT_EQ(in(h).top, 0);
    EXPECT_EQ(in(h).bottom, 334);  // sampled row 333 is image row 999, inside
    EXPECT_EQ(in(h).left, 0);
    EXPECT_EQ(in(h).right, 500);
    // The rate is 16.16 fixed point, so step 3 is 3 << 16.
    EXPECT_EQ(h.record().inputRate, 3 << 16);
    EXPECT_EQ(h.record().inputPadding, kPaddingErrorOutOfBounds);
    EXPECT_EQ(h.record().inLoPlane, 0);
    EXPECT_EQ(h.record().inHiPlane, 2);
    EXPECT_EQ(app.getInDec(), 3);
    EXPECT_EQ(h.advanceCalls, 1);
    // Wholly outside the scaled rectangle: empty, nothing asked.
    EXPECT_TRUE(app.setAllRect(400, 900, 600, 700, 3));
    EXPECT_TRUE(rectEmpty(in(h)));
    EXPECT_EQ(h.advanceCalls, 1);
    // A step above 64 is limited for host and engine alike.
    EXPECT_TRUE(app.setAllRect(0, 10, 0, 10, 100));
    EXPECT_EQ(h.record().inputRate, 64 << 16);
    EXPECT_EQ(app.getInDec(), 64);
    // Ending the requests.
    EXPECT_TRUE(app.setAllRect(0, 0, 0, 0, 0));
    EXPECT_TRUE(rectEmpty(in(h)));
    EXPECT_EQ(h.record().inputRate, 1 << 16);
  });
}

// With four planes only planes 0 to 2 are asked for, on input and output alike.
TEST_F(EngineBindingTest, RequestsOnRgbaAskForTheColourPlanesOnly) {
  FilterHost h(patterned(20, 10, 8, 4));
  inHost(h, [&](CMFCPlugInApp& app) {
    EXPECT_TRUE(app.setAllRect(0, 10, 0, 20, 1));
    EXPECT_EQ(h.record().inHiPlane, 2);
    EXPECT_EQ(h.record().outHiPlane, 2);
  });
}

TEST_F(EngineBindingTest, SamplingSteps) {
  FilterHost h(patterned(10, 10));
  inHost(h, [&](CMFCPlugInApp& app) {
    struct Case {
      Fixed rate;
      int dec;
    };
    // The step is limited to 1..64: zero and negative rates give 1, and so does 65535 (just under
    // 1.0). A rate just below a whole step, (3 << 16) - 1, gives that step and not the one below.
    const Case cases[] = {{3 << 16, 3}, {(3 << 16) - 1, 3}, {100 << 16, 64}, {0, 1}, {-5, 1}, {INT32_MAX, 64}, {65535, 1}};
    for (const Case& c : cases) {
      h.record().inputRate = c.rate;
      EXPECT_EQ(app.getInDec(), c.dec) << c.rate;
    }
    // Thumbnails: the largest step at which the image still covers the picture.
    EXPECT_EQ(app.getThumbMaxDec(100, 100, 1), 0 + 1);  // 10 / 100 < 1
  });
  FilterHost big(patterned(1000, 600));
  inHost(big, [&](CMFCPlugInApp& app) {
    // On the 1000 x 600 image, 600 / 100 = 6 is the limiting side; with a third argument of 2 the
    // expected step halves to 3, and a zero thumbnail gives 1.
    EXPECT_EQ(app.getThumbMaxDec(100, 100, 1), 6);   // 1 / max(100/600, 100/1000)
    EXPECT_EQ(app.getThumbMaxDec(100, 100, 2), 3);
    EXPECT_EQ(app.getThumbMaxDec(0, 0, 1), 1);
    // Around the centre, shifted to stay inside: 200 x 200 of the image at step 2.
    EXPECT_EQ(app.getInRectForThumb(100, 100, 2, 2, 990, 10), 2);
    EXPECT_EQ(in(big).top, 0);
    EXPECT_EQ(in(big).bottom, 200);
    EXPECT_EQ(in(big).left, 300);
    EXPECT_EQ(in(big).right, 500);
    // The step returned can differ from the one asked for, so callers must use the return value.
    EXPECT_EQ(app.getInRectForThumb(10, 10, 1, 99, 500, 300), 32);
  });
  // A host without sampling support: the plug-in ignores any rate, always works at step 1 and does
  // not write the rate.
  HostOptions noSampling;
  noSampling.samplingSupport = false;
  FilterHost h2(patterned(1000, 600), noSampling);
  inHost(h2, [&](CMFCPlugInApp& app) {
    h2.record().inputRate = 5 << 16;
    EXPECT_EQ(app.getInDec(), 1);
    EXPECT_EQ(app.getThumbMaxDec(10, 10, 1), 1);
    EXPECT_TRUE(app.setAllRect(0, 10, 0, 10, 4));
    EXPECT_EQ(h2.record().inputRate, 5 << 16);  // left as it was
  });
}

TEST_F(EngineBindingTest, BusyGuardsRefuseAndNestedUsersRestoreThem) {
  FilterHost h(patterned(10, 10));
  // A set busy flag belongs to an outer user: the refusing call must leave it as it found it and
  // must not ask the host for anything.
  Raised r = inHost(h, [&](CMFCPlugInApp& app) {
    app.rectBusy = true;
    EXPECT_FALSE(app.setAllRect(0, 5, 0, 5, 1));
    EXPECT_EQ(app.getInRectForThumb(5, 5, 1, 1, 2, 2), -1);
    EXPECT_EQ(h.advanceCalls, 0);
    EXPECT_TRUE(app.rectBusy);  // the outer user's flag is still set
    app.rectBusy = false;
    // With the image guard held, the delivery is refused, and the rectangle guard the request took
    // is released again on the way out.
    app.imageBusy = true;
    EXPECT_FALSE(app.setAllRect(0, 5, 0, 5, 1));  // the delivery is refused and so is the request
    EXPECT_FALSE(app.rectBusy);
    EXPECT_TRUE(app.imageBusy);
    app.imageBusy = false;
    app.rectBusy = true;
    // DoProc is expected to hit the set rectangle guard and raise the refusal text checked below.
    app.DoProc();  // the final run raises the refusal
  });
  EXPECT_NE(r.text.find("another rectangle request"), std::string::npos) << r.text;
  // Cleared by hand so the fixture's TearDown check sees the guard free.
  plugin::theApp().rectBusy = false;
}

TEST_F(EngineBindingTest, AFailedDeliveryRaisesAndFreesTheGuards) {
  FilterHost h(patterned(10, 10));
  // Makes the host's advance call fail; TearDown then confirms that both guards were freed on the
  // error path.
  h.faults.failAdvance = true;
  Raised r = inHost(h, [&](CMFCPlugInApp& app) { app.setAllRect(0, 5, 0, 5, 1); });
  EXPECT_EQ(r.text, "getRectImage-cannot get image!");
}

TEST_F(EngineBindingTest, CopyOutRectFillsABottomUpBgrBitmap) {
  HostImage im = HostImage::make(3, 2, 3, 16);
  // Interleaved RGB, 3 x 2. Row 0 is (32768, 32767, 128), (0, 1, 255), (200, 300, 32000); row 1 is
  // 7 to 15.
  const uint16_t samples[] = {32768, 32767, 128, 0, 1, 255, 200, 300, 32000, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::memcpy(im.data.data(), samples, sizeof samples);
  FilterHost h(im);
  inHost(h, [&](CMFCPlugInApp& app) {
    ASSERT_TRUE(app.setAllRect(0, 2, 0, 3, 1));
    // Rows of 12 bytes hold 3 pixels * 3 bytes = 9; the last 3 bytes of each row stay 0xEE,
    // showing padding is not written.
    std::vector<uint8_t> bmp(2 * 12, 0xEE);
    EXPECT_EQ(app.copyOutRect({bmp.data(), 12, 3, 2, false}), 1);
    // Buffer row 0 is the rectangle's last row; pixels as blue, green, red.
    const uint8_t expect[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE,  // 7,8,9 / 10,11,12 / 13,14,15 >> 7
                              1, 255, 255, 1, 0, 0, 250, 2, 1, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin(), bmp.end()), std::vector<uint8_t>(std::begin(expect), std::end(expect)));
    // A smaller bitmap takes the rectangle's first columns and rows.
    std::vector<uint8_t> small(3, 0);
    EXPECT_EQ(app.copyOutRect({small.data(), 3, 1, 1, true}), 1);
    EXPECT_EQ(small, (std::vector<uint8_t>{1, 255, 255}));
  });
  EXPECT_EQ(plugin::sample16To8(32768), 255);
  EXPECT_EQ(plugin::sample16To8(32767), 255);
  EXPECT_EQ(plugin::sample16To8(128), 1);
  EXPECT_EQ(plugin::sample16To8(65535), 255);
}

TEST_F(EngineBindingTest, EngineResultTextsReachTheHost) {
  struct Case {
    int code;
    const char* box;
    const char* raised;
  };
  // Known negative codes show the same text in the box and the raised error. Others show their
  // number in the box but raise a generic text.
  const Case cases[] = {{-1, "procEngine: not enough memory", "- procEngine: not enough memory"},
                        {-2, "procEngine: internal error", "- procEngine: internal error"},
                        {-3, "procEngine: bad parameters", "- procEngine: bad parameters"},
                        {-898, "procEngine: error code: -898", "- procEngine: other error"},
                        {-1000, "procEngine: error code: -1000", "- procEngine: other error"}};
  FilterHost h(patterned(4, 4));
  // Standard error is captured and then discarded, keeping the test output quiet.
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    win::clearMessageBoxHistory();
    Raised r = inHost(h, [&](CMFCPlugInApp& app) { app.checkProcRC(c.code); });
    EXPECT_EQ(r.text, c.raised);
    ASSERT_EQ(win::messageBoxHistory().size(), 1u);
    EXPECT_EQ(win::messageBoxHistory()[0].text, c.box);
  }
  testing::internal::GetCapturedStderr();
  inHost(h, [&](CMFCPlugInApp& app) {
    // Non-negative codes come back unchanged and raise nothing.
    EXPECT_EQ(app.checkProcRC(1), 1);
    EXPECT_EQ(app.checkProcRC(0), 0);
  });
}

TEST_F(EngineBindingTest, FinalRunEqualsADirectEngineCall) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    // Four planes, so the alpha plane is present but, as tested above, not requested.
    HostImage im = patterned(300, 140, depth, 4);
    FilterParams p;
    plugin::setDefaults(p);
    p.brightness = 0.3;
    p.saturation = 1.7;
    p.contrast = 1.4;
    FilterHost h(im);
    // These script keys carry the same three values set in p, so the host run and the reference
    // call use equal parameters.
    h.setScript({{fourCC("lb__"), kTypeFloat, 0, 0.3}, {fourCC("sat_"), kTypeFloat, 0, 1.7}, {fourCC("lk__"), kTypeFloat, 0, 1.4}},
                kPlayDialogDontDisplay);
    FilterHost::RunResult rr = h.run(&PluginMain);
    ASSERT_EQ(rr.code, 0) << h.errorText();
    // The rectangle is (top, left, bottom, right), here the whole 140 x 300 image.
    HostImage expect = kltest::referenceRun(im, {0, 0, 140, 300}, p);
    EXPECT_EQ(h.image().data, expect.data);
    EXPECT_GT(h.progressCalls, 0);
    // Beyond equal pixels, the run must release every suite it acquired, free every buffer and
    // write nothing past its buffers.
    EXPECT_EQ(h.suiteAcquires, h.suiteReleases);
    EXPECT_EQ(h.liveBuffers(), 0);
    EXPECT_EQ(h.slackDamage, 0);
  }
}

// The areas and lengths follow the whole filter rectangle, also for a
// smaller or sampled request (a preview), so a reduced view looks like the result.
TEST_F(EngineBindingTest, ParametersFollowTheWholeFilterRectangle) {
  HostImage im = patterned(240, 120);
  FilterHost h(im);
  // Prepare runs first so the host's record is set up before the plug-in is bound to it directly.
  ASSERT_EQ(h.call(&PluginMain, kSelectorPrepare), 0);
  FilterParams p;
  plugin::setDefaults(p);
  p.dravelSize = 0.6;
  p.detailsStrength = 0.7;
  p.edgeStrength = 1;
  struct Case {
    Rect16 request;  // (top, left, bottom, right) in sampled coordinates
    int dec;
  };
  for (const Case& c : {Case{{0, 0, 50, 90}, 1}, Case{{0, 0, 60, 120}, 2}, Case{{10, 20, 40, 80}, 3}}) {
    SCOPED_TRACE(c.dec);
    std::vector<uint8_t> got;
    Raised r = inHost(h, [&](CMFCPlugInApp& app) {
      app.params = &p;
      // The engine is loaded and freed within each body so TearDown finds it unloaded.
      app.loadDLL();
      ASSERT_TRUE(app.setAllRect(c.request.top, c.request.bottom, c.request.left, c.request.right, c.dec));
      EXPECT_EQ(app.procInRect(false), 1);
      EXPECT_EQ(h.progressCalls, 0);  // no progress for a preview
      const FilterRecord& rec = h.record();
      const uint8_t* out = static_cast<const uint8_t*>(rec.outData);
      // Copies only 3 bytes per pixel of each output row, skipping any row padding.
      for (int y = 0; y < rectHeight(rec.outRect); ++y)
        got.insert(got.end(), out + y * rec.outRowBytes, out + y * rec.outRowBytes + 3 * rectWidth(rec.outRect));
      app.freeDLL();
      app.params = nullptr;
    });
    ASSERT_EQ(r.text, "");
    std::vector<uint8_t> want =
        kltest::referenceCall(kltest::packedRect(im, c.request, c.dec), rectWidth(c.request), rectHeight(c.request), 8,
                              c.dec, p, 240);
    EXPECT_EQ(got, want);
    // The same pixels filtered as if they were the whole image differ.
    EXPECT_NE(got, kltest::referenceCall(kltest::packedRect(im, c.request, c.dec), rectWidth(c.request),
                                         rectHeight(c.request), 8, c.dec, p,
                                         std::max(rectWidth(c.request), rectHeight(c.request))));
  }
}

TEST_F(EngineBindingTest, SelectionFiltersOnlyItsRectangle) {
  HostImage im = patterned(120, 90);
  FilterParams p;
  plugin::setDefaults(p);
  p.brightness = -0.4;
  FilterHost h(im);
  const Rect16 sel{10, 20, 60, 100};
  // Only this rectangle of the image is filtered; the reference leaves everything outside it
  // unchanged.
  h.setFilterRect(sel);
  h.setScript({{fourCC("lb__"), kTypeFloat, 0, -0.4}}, kPlayDialogDontDisplay);
  ASSERT_EQ(h.run(&PluginMain).code, 0) << h.errorText();
  EXPECT_EQ(h.image().data, kltest::referenceRun(im, sel, p).data);
}

TEST_F(EngineBindingTest, WithoutTheBufferSuiteTheEngineUsesItsHeap) {
  HostOptions o;
  o.bufferSuite = false;
  FilterHost h(patterned(50, 40), o);
  h.setScript({}, kPlayDialogDontDisplay);
  ASSERT_EQ(h.run(&PluginMain).code, 0) << h.errorText();
  HostOptions o2;
  o2.basicSuite = false;
  FilterHost h2(patterned(50, 40), o2);
  h2.setScript({}, kPlayDialogDontDisplay);
  ASSERT_EQ(h2.run(&PluginMain).code, 0) << h2.errorText();
  FilterHost h3(patterned(50, 40));
  // Buffer allocation fails on a host that does offer the suite; the run must still succeed and
  // release each suite it acquired.
  h3.faults.failBufferNew = true;
  h3.setScript({}, kPlayDialogDontDisplay);
  ASSERT_EQ(h3.run(&PluginMain).code, 0) << h3.errorText();
  EXPECT_EQ(h3.suiteAcquires, h3.suiteReleases);
}

// Several multi-threaded runs, errors and cancels in one process: freeing
// the engine each time must not take its OpenMP runtime with it.
TEST_F(EngineBindingTest, ManyRunsErrorsAndCancelsInOneProcess) {
  // The width, 2600, spans several tiles, so the run reports progress at least twice and gives
  // abort a second chance to be polled.
  const HostImage im = patterned(2600, 40);  // several tiles across
  for (int round = 0; round < 3; ++round) {
    FilterHost ok(im);
    ok.setScript({}, kPlayDialogDontDisplay);
    ASSERT_EQ(ok.run(&PluginMain).code, 0) << ok.errorText();
    EXPECT_GE(ok.progressCalls, 2);

    FilterHost cancel(im);
    cancel.setScript({}, kPlayDialogDontDisplay);
    int calls = 0;
    // The second abort poll asks to cancel, so the run must stop with the cancel code and still
    // unload the engine.
    cancel.onAbort = [&] { return ++calls == 2; };
    FilterHost::RunResult rr = cancel.run(&PluginMain);
    EXPECT_EQ(rr.code, kUserCanceledErr);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(win::isModuleLoaded(kEngine));

    FilterHost broken(im);
    broken.setScript({}, kPlayDialogDontDisplay);
    broken.faults.failAdvance = true;
    EXPECT_EQ(broken.run(&PluginMain).code, kReportErrorStringErr);
    EXPECT_EQ(broken.errorText(), "getRectImage-cannot get image!");
    EXPECT_FALSE(win::isModuleLoaded(kEngine));
  }
}

TEST_F(EngineBindingTest, ScriptValuesAreClampedAndOnlyGivenKeysChange) {
  FilterHost h(patterned(20, 20));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One value below its range, a NaN, an integer above its range and one valid value, checked
  // after the run against what the plug-in wrote back.
  h.setScript({{fourCC("dtbt"), kTypeFloat, 0, 0.0},
               {fourCC("stbt"), kTypeFloat, 0, nan},
               {fourCC("dmd_"), kTypeInteger, 99, 0},
               {fourCC("dk__"), kTypeFloat, 0, 1.5}},
              kPlayDialogDontDisplay);
  ASSERT_EQ(h.run(&PluginMain).code, 0) << h.errorText();
  auto written = h.currentDescriptor();
  ASSERT_TRUE(written);
  // All 20 keys are written, in the plug-in's fixed order, whatever the script gave.
  ASSERT_EQ(written->size(), 20u);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ((*written)[i].key, plugin::kScriptWriteOrder[i]) << i;
  auto value = [&](const char (&k)[5]) {
    for (const DescriptorItem& it : *written)
      if (it.key == fourCC(k)) return it.type == kTypeFloat ? it.floatValue : double(it.intValue);
    // A sentinel no valid parameter takes, so a missing key fails its check.
    return -12345.0;
  };
  // Out-of-range and NaN values are replaced (0.0 becomes 0.2, NaN 1.0, 99 becomes 7), while the
  // in-range 1.5 is kept.
  EXPECT_EQ(value("dtbt"), 0.2);
  EXPECT_EQ(value("stbt"), 1.0);
  EXPECT_EQ(value("dmd_"), 7.0);
  EXPECT_EQ(value("dk__"), 1.5);
  EXPECT_EQ(value("lk__"), 1.0);  // untouched keys keep the defaults
  EXPECT_EQ(value("dtlg"), 0.2);
  EXPECT_EQ(h.record().descriptorParameters->recordInfo, 0);
}

TEST_F(EngineBindingTest, UnknownKeyStopsReadingAndIsReported) {
  FilterHost h(patterned(20, 20));
  ASSERT_EQ(h.call(&PluginMain, kSelectorParameters), 0);
  ASSERT_EQ(h.call(&PluginMain, kSelectorPrepare), 0);
  // The unknown middle key stops reading: the key before it is applied and the one after is not.
  h.setScript({{fourCC("dk__"), kTypeFloat, 0, 2.0}, {fourCC("abcd"), kTypeFloat, 0, 1.0}, {fourCC("lk__"), kTypeFloat, 0, 3.0}},
              kPlayDialogDontDisplay);
  Raised r = inHost(h, [&](CMFCPlugInApp& app) {
    FilterParams p;
    plugin::setDefaults(p);
    app.params = &p;
    bool show = true;
    EXPECT_EQ(app.ReadScriptParameters(&show), kReadErr);
    EXPECT_FALSE(show);
    EXPECT_EQ(p.edgeStrength, 2.0);  // read before the failing key
    EXPECT_EQ(p.contrast, 1.0);      // after it: not read
    EXPECT_EQ(h.record().descriptorParameters->descriptor, nullptr);
    app.params = nullptr;
  });
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(h.liveTokens(), 0);
  // Reading must close its token and dispose of the descriptor, leaving only the parameter block's
  // handle.
  EXPECT_EQ(h.liveHandles(), 1);  // only the parameter block: the descriptor was disposed
}

TEST_F(EngineBindingTest, AFailedReadIsReported) {
  FilterHost h(patterned(20, 20));
  // An integer key given as a real: the host refuses the integer read.
  h.setScript({{fourCC("omd_"), kTypeFloat, 0, 1.0}, {fourCC("dk__"), kTypeFloat, 0, 2.0}}, kPlayDialogDontDisplay);
  FilterHost::RunResult rr = h.run(&PluginMain);
  EXPECT_EQ(rr.code, kWrongTypeErr);
  EXPECT_EQ(rr.failedSelector, kSelectorStart);
  EXPECT_EQ(h.liveTokens(), 0);
}

TEST_F(EngineBindingTest, WritingFailuresAreReported) {
  struct Case {
    const char* name;
    std::function<void(HostFaults&)> fault;
    int16_t expect;
  };
  // Missing write token reports a missing parameter; a failing put (the seventh) or close reports
  // memory full.
  const Case cases[] = {{"no write token", [](HostFaults& f) { f.failOpenWrite = true; }, kMissingParameterErr},
                        {"a failing put", [](HostFaults& f) { f.failPutAt = 7; }, kMemFullErr},
                        {"a failing close", [](HostFaults& f) { f.failCloseWrite = true; }, kMemFullErr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterHost h(patterned(20, 20));
    h.setScript({}, kPlayDialogDontDisplay);
    c.fault(h.faults);
    FilterHost::RunResult rr = h.run(&PluginMain);
    EXPECT_EQ(rr.code, c.expect);
    EXPECT_EQ(rr.failedSelector, kSelectorFinish);
    // Writing happens in Finish, after filtering, so the image is done even though the run fails.
    EXPECT_TRUE(rr.filtered);  // the image was done before Finish
    EXPECT_EQ(h.liveTokens(), 0);
    // Even on failure no token may stay open and no handle locked.
    EXPECT_EQ(h.lockedHandles(), 0);
  }
}

TEST_F(EngineBindingTest, EmptyRectangleNeverReachesTheEngine) {
  FilterHost h(patterned(20, 20));
  ASSERT_EQ(h.call(&PluginMain, kSelectorPrepare), 0);
  Raised r = inHost(h, [&](CMFCPlugInApp& app) {
    app.loadDLL();
    // Top and bottom are both 5, so the rectangle has no rows; procInRect still reports success
    // without calling the engine or reporting progress.
    h.record().inRect = {5, 5, 5, 9};
    EXPECT_EQ(app.procInRect(true), 1);
    EXPECT_EQ(h.progressCalls, 0);
    app.freeDLL();
  });
  EXPECT_EQ(r.text, "");
}

}  // namespace
