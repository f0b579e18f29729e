// Qt's worker threads when no thread can start any more. Qt paints large
// images in segments on its global thread pool and waits for them all; a
// segment for a thread that fails to start never runs. Each case runs in a
// fresh child process (the application object and the pool are made there),
// where a pool stack size below the system's minimum makes every later
// thread start fail, and a hang ends the child by its alarm.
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

enum : int { kPoolDialog = 9201, kPoolPicture = 10 };

// Many times what either case needs (well under a second, bar the start
// budget of the second); a wait that never ends is cut off by it.
constexpr unsigned kAlarmSeconds = 60;

void breakThreadStarts() { QThreadPool::globalInstance()->setStackSize(1); }

uint8_t channel(int x, int y, int c) { return uint8_t(x * (3 + c) + y * (5 - c) + ((x ^ y) >> c)); }

// Paints a preview-sized picture through drawRgb and compares what the
// window shows with the pixels given; exit 0 when they all match.
[[noreturn]] void paintPictureAndExit() {
  TestDialog dlg(kPoolDialog);
  std::vector<uint8_t> rgb;
  Rect area{};
  dlg.paint = [&](int, PaintContext& c) {
    area = c.area();
    const int w = area.width(), h = area.height();
    rgb.resize(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) rgb[(size_t(y) * w + x) * 3 + k] = channel(x, y, k);
    c.drawRgb(0, 0, w, h, rgb.data(), int64_t(w) * 3);
  };
  QImage shot;
  Rect item{};
  runModal(dlg, [&](Dialog& d) {
    item = d.itemRect(kPoolPicture);
    shot = d.window()->grab().toImage();
    d.EndDialog(kIdOk);
  });
  if (area.width() < 500 || area.height() < 300 || shot.isNull()) std::exit(2);
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x) {
      const QRgb p = shot.pixel(item.left + x, item.top + y);
      if (uint8_t(qRed(p)) != channel(x, y, 0) || uint8_t(qGreen(p)) != channel(x, y, 1) ||
          uint8_t(qBlue(p)) != channel(x, y, 2))
        std::exit(3);
    }
  std::exit(0);
}

// Both requests refused with the same clear error (the second at once):
// exit 0.
[[noreturn]] void askForTheApplicationTwiceAndExit() {
  std::string errors[2];
  for (std::string& error : errors) {
    try {
      ensureApplication();
    } catch (const UiError& e) {
      error = e.what();
    }
  }
  const bool clear = errors[0].find("worker threads cannot start") != std::string::npos;
  std::exit(clear && errors[1] == errors[0] ? 0 : 4);
}

class PoolThreads : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    addDialogResource({kPoolDialog, "Pool", 420, 240, "MS Sans Serif", 8, kDialogNone,
                       {{1, ControlKind::DefPushButton, "OK", 370, 222, 40, 14, kStyleNone},
                        {kPoolPicture, ControlKind::Picture, "", 4, 4, 400, 210, kStyleNone}}});
  }
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no application yet
    setScript("");
  }
};

TEST_F(PoolThreads, PictureIsPaintedInFullWhenNoThreadCanStartAfterTheApplication) {
  EXPECT_EXIT(
      {
        ensureApplication();
        breakThreadStarts();
        alarm(kAlarmSeconds);
        paintPictureAndExit();
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(PoolThreads, DialogIsRefusedWhenThePoolsThreadsCannotStartWithTheApplication) {
  EXPECT_EXIT(
      {
        breakThreadStarts();
        alarm(kAlarmSeconds);
        askForTheApplicationTwiceAndExit();
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
