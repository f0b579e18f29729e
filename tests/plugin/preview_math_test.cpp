// The preview's arithmetic: fit and snap of the zoom, the centre kept over a
// zoom change, the host request with its pan clamps, the display copy with
// its replication and 16-to-8 conversion, drags, the navigator.
#include "plugin/preview/preview_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace plugin;

TEST(PreviewZoom, FitIsOneOverAWholeNumberAndShowsTheWholeImage) {
  struct Case {
    int pw, ph, fw, fh;
    int n;
  } cases[] = {
      {600, 400, 6000, 4000, 10},  // exactly ten times
      {682, 370, 6000, 4000, 11},  // the dialog's preview: 370/4000 gives 10.8
      {600, 400, 300, 200, 1},     // smaller than the preview: never above 1
      {600, 400, 601, 200, 1},     // a hundredth too large still shows at 1
      {600, 400, 607, 200, 2},
      {682, 370, 200, 32767, 89},  // past the host's step 64: reduced further in the preview
      {4, 4, 32767, 32767, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fw << "x" << c.fh << " in " << c.pw << "x" << c.ph);
    const double fit = fitZoom(c.pw, c.ph, c.fw, c.fh);
    EXPECT_DOUBLE_EQ(fit, 1.0 / c.n);
    // The request at the fit zoom asks for that step, or the host's largest;
    // the delivered rectangle, as shown, is the whole image inside the preview.
    int panX = 0, panY = 0;
    const ProxyRequest r = proxyRequest(fit, c.pw, c.ph, HostRect{0, c.fh, 0, c.fw}, panX, panY);
    EXPECT_EQ(r.step, std::min(c.n, kMaxPreviewStep));
    const HostRect in = clipToScaledFilter(r.rect, HostRect{0, c.fh, 0, c.fw}, r.step);
    EXPECT_EQ(in.right, (c.fw + r.step - 1) / r.step);
    EXPECT_EQ(in.bottom, (c.fh + r.step - 1) / r.step);
    const PaintLayout l = paintLayout(fit, c.pw, c.ph, in.width(), in.height());
    EXPECT_LE(l.width, c.pw);
    EXPECT_LE(l.height, c.ph);
    EXPECT_GE(l.width, 1);
    EXPECT_GE(l.height, 1);
    // The last display row stands for the last delivered rows.
    EXPECT_LT(paintSourceRow(l.height - 1, fit), in.height());
    EXPECT_GE(paintSourceRow(l.height - 1, fit) + displayReduction(fit), in.height());
  }
}

TEST(PreviewZoom, SnapsToFourThreeTwoOneOrOneOverN) {
  struct Case {
    double x, fit, want;
  } cases[] = {
      {5, 0.1, 4},        {3.6, 0.1, 4},     {3.5, 0.1, 3},   {2.6, 0.1, 3},   {2.5, 0.1, 2},
      {1.6, 0.1, 2},      {1.5, 0.1, 1},     {0.76, 0.1, 1},  {0.75, 0.1, 0.5}, {0.5, 0.1, 0.5},
      {1 / 1.5, 0.1, 0.5}, {0.34, 0.1, 1.0 / 3}, {0.26, 0.1, 0.25},
      {0.0000001, 0.1, 0.1},  // the start-up's request for the fit zoom
      {0.05, 0.1, 0.1},       // never below the fit
      {0.3, 1, 1},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(snapZoom(c.x, c.fit), c.want) << c.x << " fit " << c.fit;
}

TEST(PreviewZoom, AZoomChangeKeepsTheCentre) {
  // Preview 600 wide (half 300) at zoom 1 from pan 1000: centre at 1300.
  EXPECT_EQ(panKeepingCentre(300, 0, 1.0, 1000, 2.0), 1150);  // 1300 - 150
  EXPECT_EQ(panKeepingCentre(300, 0, 2.0, 1150, 1.0), 1000);
  EXPECT_EQ(panKeepingCentre(300, 0, 1.0, 1000, 0.5), 700);   // 1300 - 600
  EXPECT_EQ(panKeepingCentre(300, 0, 1.0, 100, 0.1), 0);      // would be negative
  // A letterboxed picture starts 68 pixels in: the centre is 273 pixels
  // into it, 3003 image pixels at 1/11.
  EXPECT_EQ(panKeepingCentre(341, 68, 1.0 / 11, 0, 1.0), 3003 - 341);
}

TEST(PreviewRequest, UnsampledViewIsClampedIntoTheFilterRectangle) {
  const HostRect f{10, 410, 20, 620};  // 600 x 400 at (20, 10)
  struct Case {
    double zoom;
    int panX, panY;
    HostRect want;
    int wantX, wantY;
  } cases[] = {
      // zoom 1: 301 x 201 pixels for a 300 x 200 preview
      {1, 100, 50, {50, 251, 100, 401}, 100, 50},
      // Past the right and bottom: the view's last column and row are the
      // filter's, the extra pixel cut off.
      {1, 5000, 5000, {210, 410, 320, 620}, 320, 210},
      {1, 0, 0, {10, 211, 20, 321}, 20, 10},            // before the top-left
      {2, 100, 50, {50, 151, 100, 251}, 100, 50},       // 151 x 101
      {2, 5000, 5000, {310, 410, 470, 620}, 470, 310},  // 150 x 100 shown
      // 101 x 67: 100 columns and 67 rows shown (a third of the last row)
      {3, 1000, 1000, {343, 410, 520, 620}, 520, 343},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    int panX = c.panX, panY = c.panY;
    ProxyRequest r = proxyRequest(c.zoom, 300, 200, f, panX, panY);
    EXPECT_EQ(r.step, 1);
    EXPECT_EQ(r.rect.top, c.want.top);
    EXPECT_EQ(r.rect.bottom, c.want.bottom);
    EXPECT_EQ(r.rect.left, c.want.left);
    EXPECT_EQ(r.rect.right, c.want.right);
    EXPECT_EQ(panX, c.wantX);
    EXPECT_EQ(panY, c.wantY);
  }
  // An image smaller than the view starts at the filter rectangle's corner.
  int panX = 50, panY = 50;
  ProxyRequest r = proxyRequest(1, 300, 200, HostRect{0, 100, 0, 150}, panX, panY);
  EXPECT_EQ(panX, 0);
  EXPECT_EQ(panY, 0);
  EXPECT_EQ(r.rect.left, 0);
}

TEST(PreviewRequest, SampledViewIsInSampledCoordinates) {
  const HostRect f{0, 4000, 0, 6000};
  int panX = 0, panY = 0;
  ProxyRequest r = proxyRequest(0.1, 600, 400, f, panX, panY);
  EXPECT_EQ(r.step, 10);
  EXPECT_EQ(r.rect.top, 0);
  EXPECT_EQ(r.rect.bottom, 400);
  EXPECT_EQ(r.rect.left, 0);
  EXPECT_EQ(r.rect.right, 600);
  // At 1/5 a pan past the end stops where the view ends at the image's end.
  panX = 5000, panY = 100;
  r = proxyRequest(0.2, 600, 400, f, panX, panY);
  EXPECT_EQ(r.step, 5);
  EXPECT_EQ(panX, 3000);  // 6000 - 600 * 5
  EXPECT_EQ(panY, 100);
  EXPECT_EQ(r.rect.left, 600);
  EXPECT_EQ(r.rect.right, 1200);  // min(600 + 600, 6000 / 5)
  EXPECT_EQ(r.rect.top, 20);
  EXPECT_EQ(r.rect.bottom, 420);
}

// Source rows of 3-sample pixels whose every sample names its pixel.
std::vector<uint8_t> rows(int w, int h, int64_t rowBytes) {
  std::vector<uint8_t> s(size_t(rowBytes * h), 0xEE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) s[size_t(y * rowBytes + x * 3 + c)] = uint8_t((y * 7 + x * 3 + c) & 0xFF);
  return s;
}

TEST(PreviewPaint, ZoomThreeReplicatesAndStopsAtTheLastSourceRow) {
  const int iw = 40, ih = 100;
  const int64_t srcRowBytes = iw * 3 + 5;
  std::vector<uint8_t> src = rows(iw, ih, srcRowBytes);
  const PaintLayout l = paintLayout(3, 200, 400, iw, ih);
  EXPECT_EQ(l.factor, 3);
  EXPECT_EQ(l.width, 120);
  EXPECT_EQ(l.height, 300);
  const int64_t rb = paintRowBytes(3, l.width);
  EXPECT_EQ(rb, (360 / 16 + 16) * 16);
  std::vector<uint8_t> buf(size_t((l.height + 1) * rb), 0x55);
  const int copied = paintCopy(src.data(), srcRowBytes, false, 3, ih, 3, l, buf.data(), rb);
  EXPECT_EQ(copied, 299);  // row 299 would need source row 100
  EXPECT_EQ(paintSourceRow(298, 3), 99);
  EXPECT_EQ(paintSourceRow(299, 3), 100);
  for (int y : {0, 1, 2, 3, 150, 298})
    for (int x : {0, 1, 2, 3, 61, 119}) {
      const int sy = paintSourceRow(y, 3), sx = x / 3;
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(buf[size_t(y * rb + x * 3 + c)], src[size_t(sy * srcRowBytes + sx * 3 + c)]) << y << "," << x;
    }
  // Nothing written past the copied rows.
  for (int64_t b = 299 * rb; b < int64_t(buf.size()); ++b) ASSERT_EQ(buf[size_t(b)], 0x55);
}

TEST(PreviewPaint, ReplicatedWidthCutByThePreview) {
  // 100 source pixels at zoom 2 in a 151-pixel preview: 76 source pixels
  // written twice, the last one's copy lands in the row's spare bytes.
  const int iw = 100, ih = 2;
  std::vector<uint8_t> src = rows(iw, ih, iw * 3);
  const PaintLayout l = paintLayout(2, 151, 10, iw, ih);
  EXPECT_EQ(l.width, 151);
  EXPECT_EQ(l.height, 4);
  const int64_t rb = paintRowBytes(3, l.width);
  std::vector<uint8_t> buf(size_t((l.height + 1) * rb), 0);
  EXPECT_EQ(paintCopy(src.data(), iw * 3, false, 3, ih, 2, l, buf.data(), rb), 4);
  EXPECT_EQ(buf[150 * 3], src[75 * 3]);
  EXPECT_EQ(buf[size_t(rb + 150 * 3)], src[75 * 3]);  // row 1 shows source row 0 (0.5 + 0.4)
  EXPECT_EQ(buf[size_t(2 * rb)], src[size_t(iw * 3)]);
}

TEST(PreviewPaint, SixteenBitSamplesBecomeEightBits) {
  const uint16_t samples[] = {32768, 32767, 128, 0, 127, 256, 65535, 16384, 40000};
  std::vector<uint8_t> src(sizeof samples);
  std::memcpy(src.data(), samples, sizeof samples);
  const uint8_t want[] = {255, 255, 1, 0, 0, 2, 255, 128, 255};
  for (double zoom : {1.0, 0.5, 2.0}) {
    SCOPED_TRACE(zoom);
    const PaintLayout l = paintLayout(zoom, 100, 100, 3, 1);
    const int64_t rb = paintRowBytes(3, l.width);
    std::vector<uint8_t> buf(size_t((l.height + 1) * rb), 0x99);
    EXPECT_EQ(paintCopy(src.data(), int64_t(sizeof samples), true, 3, 1, zoom, l, buf.data(), rb), l.height);
    const int e = l.factor;
    for (int x = 0; x < l.width; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(buf[size_t(x * 3 + c)], want[(x / e) * 3 + c]) << x;
  }
}

TEST(PreviewPaint, BelowOneEveryDeliveredRowShowsOnce) {
  const PaintLayout l = paintLayout(0.1, 682, 370, 600, 400);
  EXPECT_EQ(l.factor, 1);
  EXPECT_EQ(l.width, 600);
  EXPECT_EQ(l.height, 370);
  EXPECT_EQ(paintSourceRow(369, 0.1), 369);
}

// Image pixels a one-pixel move gives.
double perPixel(const DragRate& r) { return r.multiplier / r.divisor; }

TEST(PreviewDrag, RatesFollowTheMouseAndTheSpeedUp) {
  // Preview: the picture follows the mouse.
  EXPECT_DOUBLE_EQ(perPixel(dragRate(1, 1, false, 0.02)), 1);
  EXPECT_DOUBLE_EQ(perPixel(dragRate(1, 2, false, 0.02)), 0.5);
  EXPECT_DOUBLE_EQ(perPixel(dragRate(1, 0.1, false, 0.02)), 1);  // as many image pixels as screen pixels
  EXPECT_DOUBLE_EQ(perPixel(dragRate(1, 0.1, true, 0.02)), 4);
  EXPECT_DOUBLE_EQ(perPixel(dragRate(1, 2, true, 0.02)), 2);
  // Navigator: the frame follows the mouse at the navigator's scale, never sped up.
  EXPECT_DOUBLE_EQ(perPixel(dragRate(2, 0.1, true, 0.02)), -50);
  EXPECT_DOUBLE_EQ(perPixel(dragRate(2, 2, false, 0.02)), -50);
}

TEST(PreviewDrag, SmallMovesAddUpAndComeBack) {
  for (double zoom : {2.0, 3.0, 4.0}) {
    SCOPED_TRACE(zoom);
    DragPan d;
    d.start(100, 40, dragRate(1, zoom, false, 1));
    const int k = 12;
    for (int i = 0; i < k; ++i) d.move(1, 0);  // mouse left: dx = last - x = 1
    EXPECT_EQ(d.panX(), 100 + int(k / zoom));
    for (int i = 0; i < k; ++i) d.move(-1, 0);
    EXPECT_EQ(d.panX(), 100);
    EXPECT_EQ(d.panY(), 40);
  }
  // A clamped side continues from where the view stopped.
  DragPan d;
  d.start(100, 40, dragRate(1, 3, false, 1));
  for (int i = 0; i < 150; ++i) d.move(0, -1);  // far past the top: 50 image pixels up
  EXPECT_EQ(d.panY(), -10);
  d.follow(d.panX(), 0);
  d.move(0, 3);
  EXPECT_EQ(d.panY(), 1);
  EXPECT_EQ(d.panX(), 100);
}

TEST(Navigator, StepScaleAndPicture) {
  EXPECT_EQ(navigatorStep(120, 120, 6000, 4000), 50);  // the larger of 33 and 50
  EXPECT_DOUBLE_EQ(navigatorScale(120, 120, 6000, 4000), 0.02);
  EXPECT_EQ(navigatorStep(120, 120, 100, 80), 1);      // smaller than the navigator
  EXPECT_EQ(navigatorStep(120, 120, 32767, 32767), 64);
  const NavigatorPicture p = navigatorPicture(120, 120, 120, 80);
  EXPECT_EQ(p.x0, 0);
  EXPECT_EQ(p.y0, 20);
  EXPECT_EQ(p.width, 120);
  EXPECT_EQ(p.height, 80);
  const NavigatorPicture q = navigatorPicture(124, 134, 125, 84);  // a little larger: shrunk to fit
  EXPECT_EQ(q.width, 124);
  EXPECT_EQ(q.height, 83);
  EXPECT_EQ(q.y0, 25);
  const NavigatorPicture none = navigatorPicture(120, 120, 0, 80);
  EXPECT_EQ(none.width, 0);
}

TEST(Navigator, FrameOfThePreviewsRectangle) {
  const NavigatorPicture p = navigatorPicture(120, 120, 120, 80);
  // The whole image at step 10: the frame is the picture's border.
  HostRect f = navigatorFrame(HostRect{0, 400, 0, 600}, 10, 0, 0, 0.02, p);
  EXPECT_EQ(f.left, 0);
  EXPECT_EQ(f.top, 0);
  EXPECT_EQ(f.right, 119);
  EXPECT_EQ(f.bottom, 79);
  // 100 % at (3000, 1000), 682 x 370 visible.
  f = navigatorFrame(HostRect{1000, 1371, 3000, 3683}, 1, 0, 0, 0.02, p);
  EXPECT_EQ(f.left, 60);
  EXPECT_EQ(f.right, 73);
  EXPECT_EQ(f.top, 20);
  EXPECT_EQ(f.bottom, 27);
}

}  // namespace
