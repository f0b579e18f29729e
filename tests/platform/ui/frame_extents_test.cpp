#include "platform/ui/frame_extents.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <cstdint>
#include <vector>

#include "platform/ui/application.h"
#include "tests/platform/ui/offscreen.h"

namespace {

// _NET_FRAME_EXTENTS says left, right, top, bottom: a title bar is the top.
TEST(FrameExtents, TheFourNumbersAsMargins) {
  const struct {
    const char* what;
    std::vector<uint32_t> values;
    bool told;
    QMargins margins;
  } cases[] = {
      {"a title bar and thin borders", {1, 1, 20, 5}, true, QMargins(1, 20, 1, 5)},
      {"every side its own", {2, 3, 4, 7}, true, QMargins(2, 4, 3, 7)},
      {"no frame", {0, 0, 0, 0}, true, QMargins()},
      {"the largest side there may be", {0, 0, ui::kMaxFrameExtent, 0}, true, QMargins(0, 4096, 0, 0)},
      {"a side larger than any screen", {0, 0, ui::kMaxFrameExtent + 1, 0}, false, QMargins()},
      {"a negative side read as unsigned", {0xffffffffu, 0, 20, 0}, false, QMargins()},
      {"three numbers", {1, 1, 20}, false, QMargins()},
      {"five numbers", {1, 1, 20, 5, 0}, false, QMargins()},
      {"none", {}, false, QMargins()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<QMargins> m = ui::marginsOfFrameExtents(c.values.data(), c.values.size());
    ASSERT_EQ(m.has_value(), c.told);
    if (c.told) {
      EXPECT_EQ(*m, c.margins);
    }
  }
  EXPECT_FALSE(ui::marginsOfFrameExtents(nullptr, 4));
}

// The numbers count the screen's pixels; the margins are Qt's logical
// pixels, each side the screen's count over the device pixel ratio rounded
// as Qt rounds its frameMargins() (a side of 5 at 2 is 3).
TEST(FrameExtents, TheScreensPixelsAsLogicalOnes) {
  const struct {
    const char* what;
    std::vector<uint32_t> values;
    double ratio;
    bool told;
    QMargins margins;
  } cases[] = {
      {"a ratio of 1: as told", {1, 1, 20, 5}, 1.0, true, QMargins(1, 20, 1, 5)},
      {"a ratio of 2: halved", {2, 2, 40, 10}, 2.0, true, QMargins(1, 20, 1, 5)},
      {"a ratio of 2, odd sides: halves rounded up", {1, 3, 20, 5}, 2.0, true, QMargins(1, 10, 2, 3)},
      {"a ratio of 1.5", {3, 2, 30, 4}, 1.5, true, QMargins(2, 20, 1, 3)},
      {"a ratio of 3", {3, 3, 60, 15}, 3.0, true, QMargins(1, 20, 1, 5)},
      {"no ratio", {1, 1, 20, 5}, 0.0, false, QMargins()},
      {"a negative ratio", {1, 1, 20, 5}, -2.0, false, QMargins()},
      {"a side larger than any screen, whatever the ratio", {0, 0, ui::kMaxFrameExtent + 1, 0}, 4.0, false,
       QMargins()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<QMargins> m = ui::marginsOfFrameExtents(c.values.data(), c.values.size(), c.ratio);
    ASSERT_EQ(m.has_value(), c.told);
    if (c.told) {
      EXPECT_EQ(*m, c.margins);
    }
  }
}

// Each area loses the frame's sides, so a window's inside that lies in the
// smaller area has its frame in the area.
TEST(FrameExtents, AreasInsideTheFrame) {
  const std::vector<ui::Rect> screens{{0, 0, 1280, 800}, {1280, 0, 3200, 1040}};
  const std::vector<ui::Rect> inside = ui::areasInsideFrame(screens, QMargins(1, 20, 1, 5));
  ASSERT_EQ(inside.size(), 2u);
  const ui::Rect want[] = {{1, 20, 1279, 795}, {1281, 20, 3199, 1035}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(inside[i].left, want[i].left);
    EXPECT_EQ(inside[i].top, want[i].top);
    EXPECT_EQ(inside[i].right, want[i].right);
    EXPECT_EQ(inside[i].bottom, want[i].bottom);
  }
  EXPECT_TRUE(ui::areasInsideFrame({}, QMargins(1, 20, 1, 5)).empty());
}

// Off-screen there is no window manager to ask: the frame stays unknown
// before the window shows, and nothing is asked of a window shown.
TEST(FrameExtents, NothingToAskOffscreen) {
  ui::ensureApplication();
  QWidget window;
  window.resize(200, 100);
  EXPECT_FALSE(ui::frameExtentsBeforeMapping(&window, false));
  EXPECT_FALSE(ui::frameExtentsBeforeMapping(&window, true));
  window.show();
  EXPECT_FALSE(ui::frameExtentsBeforeMapping(&window, false));
  EXPECT_FALSE(ui::frameExtentsBeforeMapping(nullptr, false));
}

}  // namespace
