// Qt's worker threads when no thread can start any more. Qt's painting
// splits its work into pieces for its global thread pool and waits for them
// all; a piece for a thread that fails to start never runs. Each case runs
// in a fresh child process (the application object and the pool are made
// there), where a pool stack size below the system's minimum makes every
// later thread start fail, and a wait that never ends is cut off by an alarm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QPixmap>
#include <QThreadPool>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "tests/platform/ui/test_dialog.h"

namespace {

using namespace ui;
using kltest::TestDialog;
using kltest::runModal;

enum : int { kPoolDialog = 9201, kPoolPicture = 10, kPoolTabs = 11 };

// Many times what either case needs (well under a second, bar the start
// budget of the second); a wait that never ends is cut off by it.
constexpr unsigned kAlarmSeconds = 60;

// Every thread the pool starts from now on fails to start.
void breakPoolThreadStarts() { QThreadPool::globalInstance()->setStackSize(1); }

uint8_t sample(int x, int y, int c) { return uint8_t(x * (3 + c) + y * (5 - c) + ((x ^ y) >> c)); }

// Paints a dialog with a tall tab control and a preview-sized picture:
// drawRgb, and the same at half size stretched over its upper part
// (stretchBgrBottomUp). Exit 0 when the window shows every pixel of it.
[[noreturn]] void paintDialogAndExit() {
  TestDialog dlg(kPoolDialog);
  const int w = 600, h = 341;  // the picture's client area: 400 x 210 dialog units
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) rgb[(size_t(y) * w + x) * 3 + c] = sample(x, y, c);
  const int sw = w / 2, sh = h / 2, stride = (sw * 3 + 3) & ~3;
  std::vector<uint8_t> bgr(size_t(stride) * sh);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      for (int c = 0; c < 3; ++c) bgr[size_t(sh - 1 - y) * stride + x * 3 + (2 - c)] = sample(x, y, c);
  Rect area{};
  dlg.paint = [&](int, PaintContext& c) {
    area = c.area();
    c.drawRgb(0, 0, w, h, rgb.data(), w * 3);
    c.stretchBgrBottomUp(Rect{0, 0, w, sh * 2}, sw, sh, bgr.data(), stride);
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
      const bool stretched = y < sh * 2;
      const int sx = stretched ? x / 2 : x, sy = stretched ? y / 2 : y;
      const QRgb p = shot.pixel(item.left + x, item.top + y);
      if (qRed(p) != sample(sx, sy, 0) || qGreen(p) != sample(sx, sy, 1) || qBlue(p) != sample(sx, sy, 2))
        std::exit(3);
    }
  std::exit(0);
}

// Both requests refused with the same clear error (the second at once): exit 0.
[[noreturn]] void askForTheApplicationTwiceAndExit() {
  std::string errors[2];
  for (std::string& error : errors) {
    try {
      ensureApplication();
    } catch (const UiError& e) {
      error = e.what();
    }
  }
  const bool clear = errors[0].find("worker thread cannot start") != std::string::npos;
  std::exit(clear && errors[1] == errors[0] ? 0 : 4);
}

class PoolThreads : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    addDialogResource({kPoolDialog, "Pool", 480, 250, "MS Sans Serif", 8, kDialogNone,
                       {{1, ControlKind::DefPushButton, "OK", 430, 230, 40, 14, kStyleNone},
                        {kPoolPicture, ControlKind::Picture, "", 4, 4, 400, 210, kStyleNone},
                        {kPoolTabs, ControlKind::TabControl, "", 410, 4, 60, 220, kStyleNone}}});
  }
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no application, no pool threads yet
    setScript("");
  }
};

TEST_F(PoolThreads, DialogIsPaintedInFullWhenNoThreadCanStartAfterTheApplication) {
  EXPECT_EXIT(
      {
        ensureApplication();
        breakPoolThreadStarts();
        alarm(kAlarmSeconds);
        paintDialogAndExit();
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(PoolThreads, DialogIsRefusedWhenThePoolsThreadCannotStartWithTheApplication) {
  EXPECT_EXIT(
      {
        breakPoolThreadStarts();
        alarm(kAlarmSeconds);
        askForTheApplicationTwiceAndExit();
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
