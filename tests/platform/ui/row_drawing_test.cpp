// Pictures drawn row by row (drawRgb, stretchBgrBottomUp): the pixels Qt's
// single drawing gives, under every clip; and a drawing that completes when
// no thread of Qt's pool can start. Qt splits a drawing of many rows into
// pieces for that pool and waits for them all; a piece for a thread that
// fails to start never runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QThreadPool>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "tests/platform/ui/test_dialog.h"

namespace {

using namespace ui;
using kltest::TestDialog;
using kltest::runModal;

uint8_t sample(int x, int y, int c) { return uint8_t(x * (3 + c) + y * (5 - c) + ((x ^ y) >> c)); }

// Interleaved RGB, top-down, with `pad` bytes after each row.
std::vector<uint8_t> rgbRows(int width, int height, int pad) {
  const int rowBytes = width * 3 + pad;
  std::vector<uint8_t> rows(size_t(rowBytes) * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) rows[size_t(y) * rowBytes + x * 3 + c] = sample(x, y, c);
  return rows;
}

// The same picture as a bottom-up blue-green-red bitmap.
std::vector<uint8_t> bgrBottomUpRows(int width, int height, int stride) {
  std::vector<uint8_t> rows(size_t(stride) * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) rows[size_t(height - 1 - y) * stride + x * 3 + (2 - c)] = sample(x, y, c);
  return rows;
}

// ---- The pixels of Qt's own single drawing --------------------------------------------

enum class Clip { None, Rect, Region };

struct DrawCase {
  const char* name;
  QImage::Format surface;
  Clip clip;
  Rect stretchTo;  // empty: drawRgb at (x, y)
  int x, y;
};

class RowDrawing : public testing::TestWithParam<DrawCase> {};

void applyClip(QPainter& painter, Clip clip) {
  if (clip == Clip::Rect) painter.setClipRect(QRect(7, 180, 500, 230));
  if (clip == Clip::Region) {
    // A clip in many pieces, a few of them side by side on the same rows.
    QRegion region;
    for (int i = 0; i < 12; ++i) region += QRect(5 + 37 * i, 3 + 29 * i, 30 + 3 * i, 90);
    painter.setClipRegion(region);
  }
}

TEST_P(RowDrawing, GivesThePixelsOfOneDrawing) {
  const DrawCase& c = GetParam();
  const int w = 333, h = 257, pad = 5;
  const std::vector<uint8_t> rgb = rgbRows(w, h, pad);
  const int stride = (w * 3 + 3) & ~3;
  const std::vector<uint8_t> bgr = bgrBottomUpRows(w, h, stride);
  const bool stretch = c.stretchTo.width() > 0;

  QImage drawn(520, 430, c.surface), expected(520, 430, c.surface);
  drawn.fill(0xFF405060);
  expected.fill(0xFF405060);
  {
    QPainter painter(&drawn);
    applyClip(painter, c.clip);
    PaintContext context(painter, Rect{0, 0, drawn.width(), drawn.height()});
    if (stretch)
      context.stretchBgrBottomUp(c.stretchTo, w, h, bgr.data(), stride);
    else
      context.drawRgb(c.x, c.y, w, h, rgb.data(), w * 3 + pad);
  }
  {
    QPainter painter(&expected);
    applyClip(painter, c.clip);
    const QImage source(rgb.data(), w, h, w * 3 + pad, QImage::Format_RGB888);
    if (stretch) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      const Rect& r = c.stretchTo;
      painter.drawImage(QRect(r.left, r.top, r.width(), r.height()), source);
    } else {
      painter.drawImage(QPoint(c.x, c.y), source);
    }
  }
  int differing = 0, painted = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      differing += drawn.pixel(x, y) != expected.pixel(x, y);
      painted += drawn.pixel(x, y) != 0xFF405060u;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(painted, 10000);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowDrawing,
    testing::Values(DrawCase{"RgbOnRgb32", QImage::Format_RGB32, Clip::None, {}, 10, 20},
                    DrawCase{"RgbOnPremultiplied", QImage::Format_ARGB32_Premultiplied, Clip::None, {}, 10, 20},
                    DrawCase{"RgbPastTheEdges", QImage::Format_RGB32, Clip::None, {}, 300, 250},
                    DrawCase{"RgbAboveTheTop", QImage::Format_RGB32, Clip::None, {}, -40, -60},
                    DrawCase{"RgbInARectClip", QImage::Format_RGB32, Clip::Rect, {}, 10, 20},
                    DrawCase{"RgbInAClipOfPieces", QImage::Format_RGB32, Clip::Region, {}, 10, 20},
                    DrawCase{"StretchedUp", QImage::Format_RGB32, Clip::None, {3, 4, 513, 427}, 3, 4},
                    DrawCase{"StretchedDown", QImage::Format_ARGB32_Premultiplied, Clip::None, {20, 30, 191, 150}, 20,
                             30},
                    DrawCase{"StretchedInAClipOfPieces", QImage::Format_RGB32, Clip::Region, {3, 4, 513, 427}, 3, 4}),
    [](const testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

// ---- When no thread of Qt's pool can start ---------------------------------------------

enum : int { kPoolDialog = 9201, kPoolPicture = 10 };

// Many times what the child needs (well under a second); a wait that never
// ends is cut off by it.
constexpr unsigned kAlarmSeconds = 60;

// A stack size below the system's minimum: every thread the pool starts
// from now on fails to start.
void breakPoolThreadStarts() { QThreadPool::globalInstance()->setStackSize(1); }

// Paints a preview-sized picture (drawRgb) and the same stretched over it
// (stretchBgrBottomUp) in a dialog, and compares what the window shows; exit
// 0 when every pixel matches.
[[noreturn]] void paintPicturesAndExit() {
  TestDialog dlg(kPoolDialog);
  const int w = 600, h = 341;  // the picture's client area: 400 x 210 dialog units
  const std::vector<uint8_t> rgb = rgbRows(w, h, 0);
  const int sw = w / 2, sh = h / 2, stride = (sw * 3 + 3) & ~3;
  const std::vector<uint8_t> bgr = bgrBottomUpRows(sw, sh, stride);
  Rect area{};
  dlg.paint = [&](int, PaintContext& c) {
    area = c.area();
    c.drawRgb(0, 0, w, h, rgb.data(), w * 3);
    c.stretchBgrBottomUp(Rect{0, 0, w, sh * 2}, sw, sh, bgr.data(), stride);  // twice as large, over the top
  };
  QImage shot;
  Rect item{};
  runModal(dlg, [&](Dialog& d) {
    item = d.itemRect(kPoolPicture);
    shot = d.window()->grab().toImage();
    d.EndDialog(kIdOk);
  });
  if (area.width() != w || area.height() != h || shot.isNull()) std::exit(2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = y < sh * 2 ? x / 2 : x, sy = y < sh * 2 ? y / 2 : y;
      const QRgb p = shot.pixel(item.left + x, item.top + y);
      if (qRed(p) != sample(sx, sy, 0) || qGreen(p) != sample(sx, sy, 1) || qBlue(p) != sample(sx, sy, 2))
        std::exit(3);
    }
  std::exit(0);
}

class RowDrawingWithoutPoolThreads : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    addDialogResource({kPoolDialog, "Pool", 420, 240, "MS Sans Serif", 8, kDialogNone,
                       {{1, ControlKind::DefPushButton, "OK", 370, 222, 40, 14, kStyleNone},
                        {kPoolPicture, ControlKind::Picture, "", 4, 4, 400, 210, kStyleNone}}});
  }
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no application, no pool threads yet
    setScript("");
  }
};

TEST_F(RowDrawingWithoutPoolThreads, PicturesArePaintedInFull) {
  EXPECT_EXIT(
      {
        ensureApplication();
        breakPoolThreadStarts();
        alarm(kAlarmSeconds);
        paintPicturesAndExit();
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
