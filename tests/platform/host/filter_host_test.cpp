// The host side, driven by small plug-ins written in the test.
#include "platform/host/filter_host.h"
#include "platform/host/paint_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using namespace host;

// The test's plug-in: one function per call, set by each test.
std::function<void(int16_t, void*, intptr_t*, int16_t*)> gPlugin;
// The host calls a plain function pointer, so this entry forwards to gPlugin, which each test
// sets.
void testEntry(int16_t selector, void* record, intptr_t* data, int16_t* result) {
  // With gPlugin unset, every call does nothing and leaves the result as it was.
  if (gPlugin) gPlugin(selector, record, data, result);
}

// An image whose samples tell where they are: R = x, G = y, B = 7, A = 200.
HostImage gradient(int32_t w, int32_t h, int planes = 3, int depth = 8) {
  HostImage im = HostImage::make(w, h, planes, depth);
  // At 16 bits, R and G are scaled by 100 so they differ from 8-bit values; B and A are not
  // scaled.
  const uint32_t scale = depth == 16 ? 100 : 1;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      im.setSample(x, y, 0, uint32_t(x) * scale);
      im.setSample(x, y, 1, uint32_t(y) * scale);
      im.setSample(x, y, 2, 7);
      if (planes == 4) im.setSample(x, y, 3, 200);
    }
  return im;
}

FilterRecord* filter(void* record) { return static_cast<FilterRecord*>(record); }

// Sets the same rectangle and planes for input and output; `rate << 16` puts the sampling rate in
// the integer half of a 16.16 fixed-point value, so rate 1 is 65536.
void request(FilterRecord* r, Rect16 rect, int lo, int hi, int rate = 1) {
  // Rect16 is {top, left, bottom, right}: {1, 2, 4, 7} is rows 1 to 3 and columns 2 to 6, 5 wide
  // and 3 high.
  r->inRect = r->outRect = rect;
  r->inLoPlane = r->outLoPlane = int16_t(lo);
  r->inHiPlane = r->outHiPlane = int16_t(hi);
  r->inputRate = rate << 16;
}

// Reads plane p of pixel (x, y) from an interleaved buffer whose rows are rowBytes apart and may
// be wider than packed. At 16 bits with 3 planes, x = 2, p = 1 starts at byte (2 * 3 + 1) * 2 =
// 14.
uint32_t at(const void* data, int32_t rowBytes, int depth, int32_t x, int32_t y, int planes, int p) {
  const uint8_t* b = static_cast<const uint8_t*>(data) + int64_t(y) * rowBytes;
  if (depth == 8) return b[x * planes + p];
  uint16_t v;
  // memcpy because the 16-bit sample may not be aligned in the buffer.
  std::memcpy(&v, b + (x * planes + p) * 2, 2);
  return v;
}

class FilterHostTest : public testing::Test {
 protected:
  // Cleared so a callback holding one test's locals is never called after that test.
  void TearDown() override { gPlugin = nullptr; }
};

// A 16-bit image with 4 planes is described as kModeRGB48, and its filter rectangle starts as the
// whole image.
TEST_F(FilterHostTest, RecordDescribesTheImage) {
  FilterHost h(gradient(30, 20, 4, 16));
  const FilterRecord& r = h.record();
  EXPECT_EQ(r.imageSize.h, 30);
  EXPECT_EQ(r.imageSize.v, 20);
  EXPECT_EQ(r.planes, 4);
  EXPECT_EQ(r.imageMode, kModeRGB48);
  EXPECT_EQ(r.depth, 16);
  EXPECT_EQ(rectWidth(r.filterRect), 30);
  EXPECT_EQ(rectHeight(r.filterRect), 20);
  EXPECT_NE(r.handleProcs, nullptr);
  EXPECT_NE(r.descriptorParameters, nullptr);
  // A width of 32768, one past the int16 range, is refused; so is a filter rectangle whose bottom
  // (21) lies below the image's 20 rows.
  EXPECT_THROW(FilterHost(HostImage::make(32768, 1, 3, 8)), std::invalid_argument);
  EXPECT_THROW(h.setFilterRect({0, 0, 21, 5}), std::invalid_argument);
}

TEST_F(FilterHostTest, SelectorsRunInHostOrder) {
  FilterHost h(gradient(4, 4));
  gPlugin = [](int16_t, void*, intptr_t*, int16_t*) {};
  // With a plug-in that sets no rectangle, the selectors run 1, 2, 3, 5: Continue (4) is skipped.
  FilterHost::RunResult ok = h.run(&testEntry);
  EXPECT_TRUE(ok.finished);
  EXPECT_EQ(h.selectorsCalled, (std::vector<int16_t>{1, 2, 3, 5}));

  // Continue is called while the plug-in asks for rectangles.
  FilterHost h2(gradient(4, 4));
  int rounds = 0;
  gPlugin = [&](int16_t sel, void* rec, intptr_t*, int16_t*) {
    // Start and the first two Continues ask for a 2 x 2 rectangle; the third Continue asks for an
    // empty one, which ends the loop. That gives three Continues and three advances.
    if (sel == kSelectorStart || (sel == kSelectorContinue && ++rounds < 3)) request(filter(rec), {0, 0, 2, 2}, 0, 2);
    if (sel == kSelectorContinue && rounds == 3) request(filter(rec), {0, 0, 0, 0}, 0, 2);
  };
  // Run with false, the sequence starts at selector 2, without selector 1.
  EXPECT_TRUE(h2.run(&testEntry, false).finished);
  EXPECT_EQ(h2.selectorsCalled, (std::vector<int16_t>{2, 3, 4, 4, 4, 5}));
  EXPECT_EQ(h2.advanceCalls, 3);

  // No Finish after a failed Start; the code comes back.
  FilterHost h3(gradient(4, 4));
  gPlugin = [](int16_t sel, void*, intptr_t*, int16_t* result) {
    // A non-zero result from Start (3) ends the run there: Finish (5) is not called, the code
    // comes back and nothing is filtered.
    if (sel == kSelectorStart) *result = kUserCanceledErr;
  };
  FilterHost::RunResult failed = h3.run(&testEntry);
  EXPECT_EQ(failed.code, kUserCanceledErr);
  EXPECT_EQ(failed.failedSelector, kSelectorStart);
  EXPECT_FALSE(failed.filtered);
  EXPECT_EQ(h3.selectorsCalled, (std::vector<int16_t>{1, 2, 3}));
}

TEST_F(FilterHostTest, AboutGetsTheSmallerRecord) {
  FilterHost h(gradient(4, 4));
  void* seen = nullptr;
  gPlugin = [&](int16_t sel, void* rec, intptr_t*, int16_t*) {
    // About is the only selector call makes here, and it gets its own record, not the filter
    // record, still with the suite access.
    EXPECT_EQ(sel, kSelectorAbout);
    seen = rec;
    EXPECT_NE(static_cast<AboutRecord*>(rec)->sSPBasic, nullptr);
  };
  EXPECT_EQ(h.call(&testEntry, kSelectorAbout), 0);
  EXPECT_NE(seen, nullptr);
  EXPECT_NE(seen, static_cast<void*>(&h.record()));
}

TEST_F(FilterHostTest, HandlesAreCountedAndForeignOnesRefused) {
  FilterHost h(gradient(4, 4));
  gPlugin = [&](int16_t, void* rec, intptr_t* data, int16_t*) {
    HandleProcs* p = filter(rec)->handleProcs;
    // A new block of 10 bytes reads as zeros at its last byte; a locked block refuses to be
    // resized, and once unlocked it grows to 20.
    Handle a = p->newProc(10);
    EXPECT_EQ(p->getSizeProc(a), 10);
    char* m = p->lockProc(a, true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[9], 0);
    EXPECT_EQ(p->setSizeProc(a, 20), kParamErr);  // locked blocks do not move
    p->unlockProc(a);
    EXPECT_EQ(p->setSizeProc(a, 20), kNoErr);
    EXPECT_EQ(p->getSizeProc(a), 20);
    *data = reinterpret_cast<intptr_t>(a);
    int local;
    // A handle the host never gave out: its size is 0, it cannot be locked, and each of the four
    // calls counts as a misuse, as does the unlock with no lock left, making 5; the refused
    // newProc(-1) is not counted.
    Handle foreign = reinterpret_cast<Handle>(&local);
    EXPECT_EQ(p->getSizeProc(foreign), 0);
    EXPECT_EQ(p->lockProc(foreign, true), nullptr);
    p->unlockProc(foreign);
    p->disposeProc(foreign);
    p->unlockProc(a);  // more unlocks than locks
    EXPECT_EQ(p->newProc(-1), nullptr);
  };
  h.call(&testEntry, kSelectorParameters);
  EXPECT_EQ(h.liveHandles(), 1);
  EXPECT_TRUE(h.isLiveHandle(reinterpret_cast<Handle>(h.dataWord())));
  EXPECT_EQ(h.lockedHandles(), 0);
  EXPECT_EQ(h.misuses, 5);
  // An unknown handle has no lock count, shown as -1.
  EXPECT_EQ(h.lockCount(nullptr), -1);
}

TEST_F(FilterHostTest, DeliversRequestedPlanesWithWideRows) {
  FilterHost h(gradient(10, 6, 4, 16));
  gPlugin = [](int16_t, void* rec, intptr_t*, int16_t*) {
    FilterRecord* r = filter(rec);
    // 5 x 3 pixels of 3 of the 4 planes at 16 bits pack into 30 bytes a row; the host's rows are
    // wider and a multiple of 8.
    request(r, {1, 2, 4, 7}, 0, 2);
    ASSERT_EQ(r->advanceState(), kNoErr);
    EXPECT_GT(r->inRowBytes, 5 * 3 * 2);  // wider than packed
    EXPECT_EQ(r->inRowBytes % 8, 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        // Buffer pixel (x, y) is image pixel (2 + x, 1 + y), so R is (2 + x) * 100 and G (1 + y) *
        // 100.
        EXPECT_EQ(at(r->inData, r->inRowBytes, 16, x, y, 3, 0), uint32_t(2 + x) * 100);
        EXPECT_EQ(at(r->inData, r->inRowBytes, 16, x, y, 3, 1), uint32_t(1 + y) * 100);
        EXPECT_EQ(at(r->inData, r->inRowBytes, 16, x, y, 3, 2), 7u);
      }
    // With planes 1 to 3, the buffer's third plane is alpha, 200.
    request(r, {0, 0, 1, 1}, 1, 3);  // green, blue, alpha
    ASSERT_EQ(r->advanceState(), kNoErr);
    EXPECT_EQ(at(r->inData, r->inRowBytes, 16, 0, 0, 3, 2), 200u);
    // A high plane of 4 names a fifth plane the image lacks, and a high plane below the low one is
    // refused too.
    request(r, {0, 0, 1, 1}, 2, 4);  // no fifth plane
    EXPECT_EQ(r->advanceState(), kParamErr);
    request(r, {0, 0, 1, 1}, 2, 1);
    EXPECT_EQ(r->advanceState(), kParamErr);
  };
  h.call(&testEntry, kSelectorStart);
}

// A request of many MB is filled with the user's cancel asked every few MB:
// asked for it, the request ends as cancelled, with nothing of it left in
// the record; not asked, it is filled whole. Small requests (a preview's)
// never ask.
TEST_F(FilterHostTest, ALargeRequestEndsWhenTheUserCancels) {
  // 2048 x 2048 pixels of 3 bytes, 12 MiB for each buffer.
  FilterHost h(gradient(2048, 2048));  // 12 MB a buffer
  // Static so both lambdas can reach them without captures; the comma returns `cancel` after
  // counting the ask.
  static int asked;
  static bool cancel;
  asked = 0;
  h.onAbort = [] { return ++asked, cancel; };
  gPlugin = [](int16_t, void* rec, intptr_t*, int16_t*) {
    FilterRecord* r = filter(rec);
    cancel = false;
    request(r, {0, 0, 2048, 2048}, 0, 2);
    ASSERT_EQ(r->advanceState(), kNoErr);
    // Not cancelled, the 12 MiB fill asks at least 4 times and ends with the last pixel in place.
    EXPECT_GE(asked, 4);
    EXPECT_EQ(at(r->inData, r->inRowBytes, 8, 2047, 2047, 3, 1), gradient(2048, 2048).sample(2047, 2047, 1));
    cancel = true;
    asked = 0;
    request(r, {0, 0, 2048, 2048}, 0, 2);
    EXPECT_EQ(r->advanceState(), kUserCanceledErr);
    // Cancelled at the first ask, the fill stops at once and both buffer pointers are cleared.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r->inData, nullptr);
    EXPECT_EQ(r->outData, nullptr);
    // A 64 x 64 request does not ask, and a request after a cancel still succeeds.
    request(r, {0, 0, 64, 64}, 0, 2);
    EXPECT_EQ(r->advanceState(), kNoErr);
  };
  h.call(&testEntry, kSelectorStart);
  // abortCalls counts only the plug-in's own calls to abortProc, not the host's asks while it
  // fills a request.
  EXPECT_EQ(h.abortCalls, 0);  // the plug-in's own asks
}

// A request after a larger one, whose buffers the host uses again: every
// byte of its rows is its own pixel or the host's slack as in a first
// request, nothing left from before (the plug-in scribbled over all of the
// output), in the input and the output alike; padded pixels too.
TEST_F(FilterHostTest, ARequestAfterALargerOneHoldsOnlyItsOwnBytes) {
  FilterHost h(gradient(12, 8));
  gPlugin = [](int16_t sel, void* rec, intptr_t*, int16_t*) {
    if (sel != kSelectorStart) return;
    FilterRecord* r = filter(rec);
    // A 1 x 1 request packs to 3 bytes, so byte 3 of its row is the host's slack, whose value is
    // saved for the checks below.
    request(r, {0, 0, 1, 1}, 0, 2, 2);
    ASSERT_EQ(r->advanceState(), kNoErr);
    const uint8_t slack = static_cast<const uint8_t*>(r->inData)[3];  // past the one packed pixel
    request(r, {0, 0, 4, 6}, 0, 2, 2);  // sampled: its output never lands in the image
    ASSERT_EQ(r->advanceState(), kNoErr);
    // The sampled output is overwritten with 0x22, slack included; because it is sampled it is
    // never committed, and slack writes in it are not counted as damage.
    std::memset(r->outData, 0x22, size_t(r->outRowBytes) * 4);
    r->inputPadding = r->outputPadding = kPaddingReplicateEdge;
    // Rows 2 to 4 and columns 9 to 13 of a 12-wide image; the columns past 11 take the edge
    // column, so buffer x = 4 reads column min(13, 11) = 11.
    request(r, {2, 9, 5, 14}, 0, 2, 1);  // three columns past the right side
    ASSERT_EQ(r->advanceState(), kNoErr);
    for (const auto& [data, rowBytes] : {std::pair{r->inData, r->inRowBytes}, {r->outData, r->outRowBytes}}) {
      const uint8_t* rows = static_cast<const uint8_t*>(data);
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
          // The output shows the image so far, which is still the source, since nothing of the
          // 0x22 output was committed.
          EXPECT_EQ(at(data, rowBytes, 8, x, y, 3, 0), uint32_t(std::min(9 + x, 11)));
          EXPECT_EQ(at(data, rowBytes, 8, x, y, 3, 1), uint32_t(2 + y));
          EXPECT_EQ(at(data, rowBytes, 8, x, y, 3, 2), 7u);
        }
        // Bytes from 15 on lie past the 5 packed pixels of 3 bytes and must all hold the same
        // slack as the first request.
        for (int32_t b = 15; b < rowBytes; ++b) EXPECT_EQ(rows[y * rowBytes + b], slack) << y << ", " << b;
      }
    }
    request(r, {0, 0, 0, 0}, 0, 2);
  };
  ASSERT_TRUE(h.run(&testEntry).finished);
  EXPECT_EQ(h.slackDamage, 0);
}

TEST_F(FilterHostTest, SamplingPicksEveryKthPixel) {
  FilterHost h(gradient(20, 12));
  gPlugin = [](int16_t, void* rec, intptr_t*, int16_t*) {
    FilterRecord* r = filter(rec);
    // The rectangle is in sampled pixels: buffer pixel (x, y) is image pixel (3x, 3y), so (5, 3)
    // is (15, 9).
    request(r, {0, 0, 4, 6}, 0, 2, 3);  // sampled image is 7 x 4
    ASSERT_EQ(r->advanceState(), kNoErr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(at(r->inData, r->inRowBytes, 8, x, y, 3, 0), uint32_t(3 * x));
        EXPECT_EQ(at(r->inData, r->inRowBytes, 8, x, y, 3, 1), uint32_t(3 * y));
      }
  };
  h.call(&testEntry, kSelectorStart);
}

TEST_F(FilterHostTest, PaddingModes) {
  FilterHost h(gradient(5, 5));
  gPlugin = [](int16_t, void* rec, intptr_t*, int16_t*) {
    FilterRecord* r = filter(rec);
    // The rectangle starts one row and one column before the image; with out-of-bounds as an error
    // the advance fails and leaves no data.
    request(r, {-1, -1, 2, 2}, 0, 2);
    r->inputPadding = r->outputPadding = kPaddingErrorOutOfBounds;
    EXPECT_EQ(r->advanceState(), kParamErr);
    EXPECT_EQ(r->inData, nullptr);
    r->inputPadding = r->outputPadding = kPaddingReplicateEdge;
    ASSERT_EQ(r->advanceState(), kNoErr);
    // Replicated: buffer (0, 0) is image (-1, -1), which takes the value of (0, 0), R 0; buffer
    // (2, 2) is image (1, 1), R 1.
    EXPECT_EQ(at(r->inData, r->inRowBytes, 8, 0, 0, 3, 0), 0u);
    EXPECT_EQ(at(r->inData, r->inRowBytes, 8, 2, 2, 3, 0), 1u);
    // Any other padding value fills the samples outside the image with that value, here 9.
    r->inputPadding = r->outputPadding = 9;
    ASSERT_EQ(r->advanceState(), kNoErr);
    EXPECT_EQ(at(r->inData, r->inRowBytes, 8, 0, 0, 3, 1), 9u);
    EXPECT_EQ(at(r->inData, r->inRowBytes, 8, 1, 1, 3, 1), 0u);  // inside: y = 0
  };
  h.call(&testEntry, kSelectorStart);
}

TEST_F(FilterHostTest, OutputCommitsAtTheNextAdvanceAndInputStaysTheSource) {
  FilterHost h(gradient(6, 4));
  // The filter rectangle {0, 0, 4, 4} covers columns 0 to 3, so commits never reach columns 4 and
  // 5.
  h.setFilterRect({0, 0, 4, 4});  // the selection leaves columns 4 and 5 alone
  gPlugin = [](int16_t sel, void* rec, intptr_t*, int16_t*) {
    if (sel != kSelectorStart) return;
    FilterRecord* r = filter(rec);
    request(r, {0, 0, 4, 6}, 0, 2);
    ASSERT_EQ(r->advanceState(), kNoErr);
    // 18 bytes are the 6 pixels of 3 bytes in each row of the 6 x 4 request.
    for (int y = 0; y < 4; ++y) std::memset(static_cast<uint8_t*>(r->outData) + y * r->outRowBytes, 99, 18);
    // The next request commits the first; input still shows the source.
    request(r, {0, 0, 1, 1}, 0, 2);
    ASSERT_EQ(r->advanceState(), kNoErr);
    EXPECT_EQ(at(r->inData, r->inRowBytes, 8, 0, 0, 3, 2), 7u);
    EXPECT_EQ(at(r->outData, r->outRowBytes, 8, 0, 0, 3, 2), 99u);  // output shows the image so far
    std::memset(r->outData, 50, 3);
    // The 50s in pixel (0, 0) are committed when the run ends, as the 99s were at the second
    // advance.
    request(r, {0, 0, 0, 0}, 0, 2);  // as Continue leaves the record
  };
  FilterHost::RunResult rr = h.run(&testEntry);
  ASSERT_TRUE(rr.finished);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      // Columns 4 and 5 keep the source; inside, pixel (0, 0) holds the last write, 50, and the
      // rest 99.
      uint32_t expect = x >= 4 ? h.source().sample(x, y, 0) : (x == 0 && y == 0 ? 50u : 99u);
      EXPECT_EQ(h.image().sample(x, y, 0), expect) << x << "," << y;
    }
  EXPECT_EQ(h.slackDamage, 0);
}

TEST_F(FilterHostTest, SampledOutputIsNeverCommittedAndSlackDamageIsSeen) {
  FilterHost h(gradient(8, 8));
  gPlugin = [](int16_t sel, void* rec, intptr_t*, int16_t*) {
    if (sel != kSelectorStart) return;
    FilterRecord* r = filter(rec);
    request(r, {0, 0, 4, 4}, 0, 2, 2);
    ASSERT_EQ(r->advanceState(), kNoErr);
    std::memset(r->outData, 0, size_t(r->outRowBytes) * 4);  // a preview: scratch, and past the packed width
    request(r, {0, 0, 1, 1}, 0, 2, 1);
    ASSERT_EQ(r->advanceState(), kNoErr);
    std::memset(r->outData, 1, size_t(r->outRowBytes));  // writes past the packed width
    request(r, {0, 0, 0, 0}, 0, 2);
  };
  ASSERT_TRUE(h.run(&testEntry).finished);
  // The zeroed sampled output was never committed, so pixel (3, 3) keeps its source R of 3.
  EXPECT_EQ(h.image().sample(3, 3, 0), 3u);
  // The unsampled 1 x 1 output is committed, and its write past the 3 packed bytes counts once as
  // slack damage.
  EXPECT_EQ(h.image().sample(0, 0, 0), 1u);
  EXPECT_EQ(h.slackDamage, 1);
}

TEST_F(FilterHostTest, ProgressAbortAndBufferSuite) {
  FilterHost h(gradient(4, 4));
  int shown = 0;
  // 5 of 10 is shown as 50 percent.
  h.onProgress = [&](int32_t done, int32_t total) { shown = done * 100 / total; };
  h.onAbort = [] { return true; };
  gPlugin = [](int16_t, void* rec, intptr_t*, int16_t*) {
    FilterRecord* r = filter(rec);
    r->progressProc(5, 10);
    EXPECT_TRUE(r->abortProc());
    const void* s = nullptr;
    ASSERT_EQ(r->sSPBasic->AcquireSuite(kBufferSuiteName, kBufferSuiteVersion1, &s), 0);
    // Another version or another suite name is refused; only the one successful acquire is
    // counted.
    EXPECT_NE(r->sSPBasic->AcquireSuite(kBufferSuiteName, 2, &s), 0);
    EXPECT_NE(r->sSPBasic->AcquireSuite("Other Suite", 1, &s), 0);
    auto* b = static_cast<const BufferSuite1*>(s);
    char* p = b->New(nullptr, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(b->GetSize(p), 100u);
    // Dispose clears the caller's pointer; disposing a buffer the host did not make is the one
    // misuse counted.
    b->Dispose(&p);
    EXPECT_EQ(p, nullptr);
    char notOurs[4];
    char* q = notOurs;
    b->Dispose(&q);
    r->sSPBasic->ReleaseSuite(kBufferSuiteName, kBufferSuiteVersion1);
  };
  h.call(&testEntry, kSelectorStart);
  EXPECT_EQ(shown, 50);
  EXPECT_EQ(h.progressCalls, 1);
  EXPECT_EQ(h.abortCalls, 1);
  EXPECT_EQ(h.suiteAcquires, 1);
  EXPECT_EQ(h.suiteReleases, 1);
  EXPECT_EQ(h.liveBuffers(), 0);
  EXPECT_EQ(h.misuses, 1);

  HostOptions noSuite;
  // With the buffer suite turned off, acquiring it fails.
  noSuite.bufferSuite = false;
  FilterHost h2(gradient(4, 4), noSuite);
  gPlugin = [](int16_t, void* rec, intptr_t*, int16_t*) {
    const void* s = nullptr;
    EXPECT_NE(filter(rec)->sSPBasic->AcquireSuite(kBufferSuiteName, kBufferSuiteVersion1, &s), 0);
  };
  h2.call(&testEntry, kSelectorStart);
}

// A paint surface that keeps what was drawn on it.
struct RecordingSurface : host::PaintSurface {
  int x = -1, y = -1, width = 0, height = 0;
  std::vector<uint8_t> rows;
  void drawRgb(int px, int py, int w, int h, const uint8_t* pixels, int64_t rowBytes) override {
    x = px, y = py, width = w, height = h;
    // Keeps w * 3 bytes of each row, dropping whatever lies between rows.
    for (int r = 0; r < h; ++r) rows.insert(rows.end(), pixels + r * rowBytes, pixels + r * rowBytes + w * 3);
  }
};

TEST_F(FilterHostTest, DisplayDrawsThePixelMapIntoTheSurface) {
  FilterHost h(gradient(4, 4));
  h.recordDisplays = true;
  // Static so the captureless plug-in lambda can reach it; reset because a static keeps its state
  // from earlier runs.
  static RecordingSurface surface;
  surface = RecordingSurface{};
  // Told once, before the first drawing.
  int firstDisplays = 0;
  h.onFirstDisplay = [&firstDisplays] {
    ++firstDisplays;
    // The first-display callback runs before anything is drawn, while the surface is still empty.
    EXPECT_EQ(surface.width, 0);
  };
  gPlugin = [](int16_t, void* rec, intptr_t*, int16_t* result) {
    // 3 x 2 pixels of 4 bytes (the fourth ignored), rows 16 bytes apart.
    static uint8_t px[2 * 16];
    for (int i = 0; i < 32; ++i) px[i] = uint8_t(i);
    // Two rows 16 bytes apart with pixels 4 bytes apart; `part` covers rows 0 and 1 and columns 1
    // and 2, so row 0 gives bytes 4, 5, 6 and 8, 9, 10, and row 1 the same bytes plus 16.
    PixelMap map{1, {0, 0, 2, 3}, kModeRGBColor, 16, 4, 1, px};
    const Rect16 part{0, 1, 2, 3};  // columns 1 and 2
    DisplayPixelsProc display = filter(rec)->displayPixels;
    *result = display(&map, &part, 7, 9, static_cast<host::PaintSurface*>(&surface));
    // Maps the host cannot show are refused and nothing is drawn.
    PixelMap grey = map;
    grey.imageMode = kModeGrayScale;
    PixelMap shortRows = map;
    shortRows.rowBytes = 8;
    const Rect16 outside{0, 0, 3, 3};
    // Refused maps: a grey mode, rows of 8 bytes (shorter than 3 pixels of 4 bytes), and a part
    // whose bottom row is past the map's 2 rows. A zero from any of them sets the result to 1, so
    // the call's 0 shows all were refused.
    if (display(&grey, nullptr, 0, 0, nullptr) == 0 || display(&shortRows, nullptr, 0, 0, nullptr) == 0 ||
        display(&map, &outside, 0, 0, nullptr) == 0 || display(nullptr, nullptr, 0, 0, nullptr) == 0)
      *result = 1;
  };
  EXPECT_EQ(h.call(&testEntry, kSelectorStart), 0);
  EXPECT_EQ(surface.x, 9);
  EXPECT_EQ(surface.y, 7);
  EXPECT_EQ(surface.width, 2);
  EXPECT_EQ(surface.height, 2);
  const std::vector<uint8_t> want{4, 5, 6, 8, 9, 10, 20, 21, 22, 24, 25, 26};
  EXPECT_EQ(surface.rows, want);
  ASSERT_EQ(h.displays.size(), 1u);
  EXPECT_EQ(h.displays[0].rgb, want);
  EXPECT_EQ(h.displays[0].row, 7);
  EXPECT_EQ(h.displays[0].col, 9);
  // The three refused maps count as display calls along with the one drawn; the null map does not.
  EXPECT_EQ(h.displayCalls, 4);  // a null map is no display call
  EXPECT_EQ(firstDisplays, 1);
}

TEST_F(FilterHostTest, DescriptorsReadAndWrite) {
  FilterHost h(gradient(4, 4));
  DescriptorItem i1{fourCC("abcd"), kTypeInteger, 42, 0};
  DescriptorItem f1{fourCC("efgh"), kTypeFloat, 0, 0.1};
  // The script the plug-in reads at Start: an integer 42, then a float 0.1.
  h.setScript({i1, f1}, kPlayDialogDisplay);
  gPlugin = [](int16_t sel, void* rec, intptr_t*, int16_t*) {
    FilterRecord* r = filter(rec);
    DescriptorParameters* dp = r->descriptorParameters;
    if (sel == kSelectorStart) {
      EXPECT_EQ(dp->playInfo, kPlayDialogDisplay);
      ReadToken t = dp->readDescriptorProcs->openReadDescriptorProc(dp->descriptor, nullptr);
      ASSERT_NE(t, nullptr);
      DescriptorKey k;
      DescriptorType ty;
      int32_t flags;
      ASSERT_TRUE(dp->readDescriptorProcs->getKeyProc(t, &k, &ty, &flags));
      EXPECT_EQ(k, fourCC("abcd"));
      double d;
      // An integer read as a float widens to 42.0; the float key read as an integer gives
      // kWrongTypeErr, and a third key does not exist.
      EXPECT_EQ(dp->readDescriptorProcs->getFloatProc(t, &d), kNoErr);  // integers widen
      EXPECT_EQ(d, 42);
      ASSERT_TRUE(dp->readDescriptorProcs->getKeyProc(t, &k, &ty, &flags));
      int32_t v;
      EXPECT_EQ(dp->readDescriptorProcs->getIntegerProc(t, &v), kWrongTypeErr);
      EXPECT_FALSE(dp->readDescriptorProcs->getKeyProc(t, &k, &ty, &flags));
      // Closing reports the wrong-type error met during the read.
      EXPECT_EQ(dp->readDescriptorProcs->closeReadDescriptorProc(t), kWrongTypeErr);
      // The plug-in disposes of the script's handle and clears the field, so only the descriptor
      // written at Finish is left.
      r->handleProcs->disposeProc(dp->descriptor);
      dp->descriptor = nullptr;
    }
    if (sel == kSelectorFinish) {
      WriteToken t = dp->writeDescriptorProcs->openWriteDescriptorProc();
      double third = 1.0 / 3;
      dp->writeDescriptorProcs->putFloatProc(t, fourCC("zzzz"), &third);
      dp->writeDescriptorProcs->putIntegerProc(t, fourCC("aaaa"), -5);
      // Closing the write stores a new handle in dp->descriptor, which the host takes over after
      // the run.
      EXPECT_EQ(dp->writeDescriptorProcs->closeWriteDescriptorProc(t, &dp->descriptor), kNoErr);
    }
  };
  ASSERT_TRUE(h.run(&testEntry).finished);
  auto written = h.currentDescriptor();
  ASSERT_TRUE(written);
  ASSERT_EQ(written->size(), 2u);
  // Items come back in the order they were written, not sorted by key.
  EXPECT_EQ((*written)[0], (DescriptorItem{fourCC("zzzz"), kTypeFloat, 0, 1.0 / 3}));
  EXPECT_EQ((*written)[1], (DescriptorItem{fourCC("aaaa"), kTypeInteger, -5, 0}));
  EXPECT_EQ(h.liveTokens(), 0);
  EXPECT_EQ(h.liveHandles(), 1);  // the written descriptor, which the host now owns
}

TEST_F(FilterHostTest, DescriptorContentsRoundTripExactly) {
  // -0.0, the smallest subnormal double and INT32_MIN must come back bit for bit.
  std::vector<DescriptorItem> items = {{1, kTypeFloat, 0, -0.0}, {2, kTypeFloat, 0, 5e-324}, {3, kTypeInteger, INT32_MIN, 0}};
  std::vector<char> b = encodeDescriptor(items);
  auto back = decodeDescriptor(b.data(), b.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, items);
  // Decoding fails on a buffer one byte short and on a buffer with its byte 4 changed.
  EXPECT_FALSE(decodeDescriptor(b.data(), b.size() - 1));
  b[4] = 'x';
  EXPECT_FALSE(decodeDescriptor(b.data(), b.size()));
}

}  // namespace
