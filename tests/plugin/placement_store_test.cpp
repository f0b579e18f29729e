// The dialog's placement store: the value's text, the key levels, and
// saving and restoring through a window that records what it is asked.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/frame_extents.h"
#include "platform/win/settings_store.h"
#include "plugin/core/product_info.h"
#include "plugin/dialog/placement_store.h"
#include "tests/platform/win/temp_dir.h"

namespace {

using plugin::WindowPlacement;
using win::SettingsHive;

TEST(Placement, TextOfSixNumbers) {
  WindowPlacement p;
  p.left = -10;
  p.top = 50;
  p.right = 800;
  p.bottom = 600;
  p.showCommand = 3;
  p.flags = 2;
  EXPECT_EQ(plugin::formatPlacement(p), "-10,50,800,600,3,2");

  struct Case {
    const char* text;
    bool ok;
    int32_t left, top, right, bottom, show;
    uint32_t flags;
  };
  const Case cases[] = {
      {"100,50,800,600,1,0", true, 100, 50, 800, 600, 1, 0},
      {" 100,\t50, +800,600,3,2 and more", true, 100, 50, 800, 600, 3, 2},
      {"100,50,800,600,1,0,7", true, 100, 50, 800, 600, 1, 0},
      {"-300,-20,-100,10,1,-1", true, -300, -20, -100, 10, 1, 0xFFFFFFFFu},
      {"100,50,800,600,1", false, 0, 0, 0, 0, 0, 0},            // five numbers
      {"100,50,x,600,1,0", false, 0, 0, 0, 0, 0, 0},            // text in place of a number
      {"100 ,50,800,600,1,0", false, 0, 0, 0, 0, 0, 0},         // a blank before a comma ends the scan
      {"100;50;800;600;1;0", false, 0, 0, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0, 0, 0},
      {"100,50,100,600,1,0", false, 0, 0, 0, 0, 0, 0},           // no width
      {"100,600,800,50,1,0", false, 0, 0, 0, 0, 0, 0},           // negative height
      {"0,0,3000000000,10,1,0", false, 0, 0, 0, 0, 0, 0},        // beyond the int32 range
      {"-2147483648,0,2147483647,10,1,0", false, 0, 0, 0, 0, 0, 0},  // a width the int32 range cannot hold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WindowPlacement q;
    q.minX = 7;
    const WindowPlacement before = q;
    ASSERT_EQ(plugin::parsePlacement(c.text, q), c.ok);
    if (!c.ok) {
      EXPECT_EQ(q.left, before.left);
      EXPECT_EQ(q.showCommand, before.showCommand);
      continue;
    }
    EXPECT_EQ(q.left, c.left);
    EXPECT_EQ(q.top, c.top);
    EXPECT_EQ(q.right, c.right);
    EXPECT_EQ(q.bottom, c.bottom);
    EXPECT_EQ(q.showCommand, c.show);
    EXPECT_EQ(q.flags, c.flags);
    EXPECT_EQ(q.minX, 7);  // what the text does not hold stays
  }
}

// A stored rectangle lies whole on the screen it meets most (the primary
// when it meets none), cut to that screen but not below the least size.
TEST(Placement, KeptOnTheScreens) {
  const std::vector<plugin::ScreenArea> screens{{0, 0, 1920, 1040}, {1920, 0, 3200, 1024}};
  struct Case {
    const char* what;
    std::vector<int32_t> stored, opened;  // left, top, right, bottom, show
  };
  const Case cases[] = {
      {"a monitor that is gone: onto the primary's corner, size kept",
       {30000, 30000, 30967, 30563, 1}, {0, 0, 967, 563, 1}},
      {"on the second screen: left where it is", {2000, 100, 2967, 663, 1}, {2000, 100, 2967, 663, 1}},
      {"mostly off the primary's left and bottom: moved the least onto it",
       {-900, 500, 67, 1063, 3}, {0, 477, 967, 1040, 3}},
      {"across both, more on the second: moved onto it", {1800, 100, 2800, 700, 1}, {1920, 100, 2920, 700, 1}},
      {"gone and larger than the primary: cut to it; minimised opens normal",
       {-9000, -9000, -1000, -6000, 2}, {0, 0, 1920, 1040, 1}},
      {"larger than its screen: cut to it", {0, 0, 2000, 1400, 1}, {0, 0, 1920, 1040, 1}},
      {"far larger, from its far corner", {-30000, -20000, 30000, 20000, 3}, {0, 0, 1920, 1040, 3}},
      {"the int32 range whole", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1}, {0, 0, 1920, 1040, 1}},
      {"smaller than the least size at the edge: grown, kept inside", {1500, 900, 1800, 1000, 1},
       {953, 477, 1920, 1040, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowPlacement p;
    p.left = c.stored[0], p.top = c.stored[1], p.right = c.stored[2], p.bottom = c.stored[3];
    p.showCommand = c.stored[4];
    plugin::keepPlacementOnScreen(p, screens, 967, 563);
    EXPECT_EQ((std::vector<int32_t>{p.left, p.top, p.right, p.bottom, p.showCommand}), c.opened);
  }
  // A least size larger than the screen: from the area's corner, not cut.
  WindowPlacement wide;
  wide.left = 100, wide.top = 100, wide.right = 5000, wide.bottom = 5000;
  plugin::keepPlacementOnScreen(wide, {{0, 0, 800, 600}}, 967, 563);
  EXPECT_EQ((std::vector<int32_t>{wide.left, wide.top, wide.right, wide.bottom}),
            (std::vector<int32_t>{0, 0, 967, 600}));
  // Without screens nothing changes.
  WindowPlacement p;
  p.left = 30000, p.right = 31000, p.showCommand = 2;
  plugin::keepPlacementOnScreen(p, {});
  EXPECT_EQ(p.left, 30000);
  EXPECT_EQ(p.showCommand, 2);
}

// Under a window manager that tells its frame before the window maps (the
// frame as _NET_FRAME_EXTENTS gives it: 1, 1, 20, 5 with a title bar of 20),
// the stored inside is fitted to the screen's area less that frame, so the
// frame lies on the screen too; a window that lies there already is left.
// At a device pixel ratio of 2 the manager tells the same frame in twice as
// many of the screen's pixels, and the window opens where it does at 1.
TEST(Placement, KeptOnTheScreenFrameAndAll) {
  const ui::Rect screen{0, 0, 1280, 800};  // Qt's logical pixels, at any ratio
  const struct {
    double ratio;
    uint32_t told[4];  // the screen's pixels
  } scales[] = {{1.0, {1, 1, 20, 5}}, {2.0, {2, 2, 40, 10}}};
  struct Case {
    const char* what;
    std::vector<int32_t> stored, opened;  // the inside: left, top, right, bottom
  };
  const Case cases[] = {
      {"larger than the screen: cut to it, frame and all", {0, 0, 2000, 1400}, {1, 20, 1279, 795}},
      {"fits with its frame: left as it is", {100, 50, 1200, 700}, {100, 50, 1200, 700}},
      {"at the screen's corner: moved down by the title bar", {0, 0, 1000, 600}, {1, 20, 1001, 620}},
      {"its frame's bottom off the screen: moved up", {200, 300, 1167, 900}, {200, 195, 1167, 795}},
      {"its frame's right just on the screen: left as it is", {300, 100, 1279, 700}, {300, 100, 1279, 700}},
  };
  for (const auto& scale : scales) {
    SCOPED_TRACE("ratio " + std::to_string(scale.ratio));
    const std::optional<QMargins> frame = ui::marginsOfFrameExtents(scale.told, 4, scale.ratio);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, QMargins(1, 20, 1, 5));
    std::vector<plugin::ScreenArea> areas;
    for (const ui::Rect& a : ui::areasInsideFrame({screen}, *frame))
      areas.push_back({a.left, a.top, a.right, a.bottom});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      WindowPlacement p;
      p.left = c.stored[0], p.top = c.stored[1], p.right = c.stored[2], p.bottom = c.stored[3];
      plugin::keepPlacementOnScreen(p, areas, 967, 563);
      EXPECT_EQ((std::vector<int32_t>{p.left, p.top, p.right, p.bottom}), c.opened);
      // The frame around the inside lies on the screen.
      EXPECT_GE(p.left - frame->left(), screen.left);
      EXPECT_GE(p.top - frame->top(), screen.top);
      EXPECT_LE(p.right + frame->right(), screen.right);
      EXPECT_LE(p.bottom + frame->bottom(), screen.bottom);
    }
  }
}

TEST(Placement, KeyLevels) {
  struct Case {
    const char* section;
    const char* levels[3];
  };
  const Case cases[] = {
      {"SOFTWARE\\Kelvane Studio\\Kelvane Dravel 2",
       {"SOFTWARE", "SOFTWARE\\Kelvane Studio", "SOFTWARE\\Kelvane Studio\\Kelvane Dravel 2"}},
      {"A", {"A", "A", "A"}},
      {"A\\B", {"A", "A\\B", "A\\B"}},
      {"A\\B\\C\\D", {"A", "A\\B", "A\\B\\C\\D"}},
      {"A\\\\B", {"A", "A\\\\B", "A\\\\B"}},  // the next backslash is looked for two characters on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    std::string levels[3];
    plugin::placementKeyLevels(c.section, levels);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(levels[i], c.levels[i]) << i;
  }
}

// A window that answers from its fields and records the calls.
class FakeWindow : public plugin::PlacementWindow {
 public:
  bool getPlacement(WindowPlacement& p) override {
    if (!canGet) return false;
    p = current;
    return true;
  }
  bool setPlacement(const WindowPlacement& p) override {
    applied.push_back(p);
    current = p;
    return true;
  }
  bool getWindowRect(int32_t& l, int32_t& t, int32_t& r, int32_t& b) override {
    l = screen[0], t = screen[1], r = screen[2], b = screen[3];
    return canGet;
  }
  bool moveWindow(int32_t l, int32_t t, int32_t w, int32_t h) override {
    moves.push_back({l, t, w, h});
    return true;
  }

  bool canGet = true;
  WindowPlacement current = [] {
    WindowPlacement p;
    p.minX = -32000, p.minY = -32000, p.maxX = -8, p.maxY = -8;
    p.left = 10, p.top = 20, p.right = 110, p.bottom = 220;
    return p;
  }();
  int32_t screen[4] = {15, 25, 115, 225};
  std::vector<WindowPlacement> applied;
  std::vector<std::vector<int32_t>> moves;
};

class PlacementStore : public testing::Test {
 protected:
  std::optional<std::string> stored() const {
    return win::settingsReadString(SettingsHive::CurrentUser, plugin::kProductKey, "WindowPlacement");
  }
  kltest::TempDir dir;
  kltest::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().c_str()};
  FakeWindow window;
  plugin::CPlacementStore store;
};

TEST_F(PlacementStore, EnablingCreatesTheKeysAndAppliesNothingWhenNothingIsStored) {
  EXPECT_FALSE(store.enabled());
  EXPECT_FALSE(store.SaveIfEnabled(window));  // off until enabled
  store.EnablePlacementStore(window, plugin::kProductKey, false);
  EXPECT_TRUE(store.enabled());
  for (const char* key : {"SOFTWARE", "SOFTWARE\\Kelvane Studio", "SOFTWARE\\Kelvane Studio\\Kelvane Dravel 2"})
    EXPECT_TRUE(win::settingsKeyExists(SettingsHive::CurrentUser, key)) << key;
  EXPECT_TRUE(window.applied.empty());
  EXPECT_FALSE(stored());
}

TEST_F(PlacementStore, AStoredValueOpensTheWindowThere) {
  ASSERT_TRUE(win::settingsWriteString(SettingsHive::CurrentUser, plugin::kProductKey, "WindowPlacement",
                                       "100,50,800,600,1,0"));
  store.EnablePlacementStore(window, plugin::kProductKey, false);
  ASSERT_EQ(window.applied.size(), 1u);
  const WindowPlacement& p = window.applied[0];
  EXPECT_EQ(p.left, 100);
  EXPECT_EQ(p.top, 50);
  EXPECT_EQ(p.right, 800);
  EXPECT_EQ(p.bottom, 600);
  EXPECT_EQ(p.showCommand, 1);
  EXPECT_EQ(p.flags, 0u);
  // The minimized and maximized positions are the window's own.
  EXPECT_EQ(p.minX, -32000);
  EXPECT_EQ(p.maxY, -8);
  // With the rectangle only, the window is moved and sized instead.
  EXPECT_EQ(store.LoadPlacement(window, plugin::kProductKey, true), 1);
  EXPECT_EQ(window.moves, (std::vector<std::vector<int32_t>>{{100, 50, 700, 550}}));
}

TEST_F(PlacementStore, BadValuesAreIgnored) {
  for (const char* value : {"", "100,50,800,600,1", "100,50,eight,600,1,0", "junk"}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(win::settingsWriteString(SettingsHive::CurrentUser, plugin::kProductKey, "WindowPlacement", value));
    EXPECT_EQ(store.LoadPlacement(window, plugin::kProductKey, false), 0);
    EXPECT_EQ(store.LoadPlacement(window, plugin::kProductKey, true), 0);
  }
  EXPECT_TRUE(window.applied.empty());
  EXPECT_TRUE(window.moves.empty());
  // A window whose placement cannot be read is left alone.
  ASSERT_TRUE(win::settingsWriteString(SettingsHive::CurrentUser, plugin::kProductKey, "WindowPlacement",
                                       "100,50,800,600,1,0"));
  window.canGet = false;
  EXPECT_EQ(store.LoadPlacement(window, plugin::kProductKey, false), 0);
  EXPECT_TRUE(window.applied.empty());
}

TEST_F(PlacementStore, AMaximizedDialogReopensMaximizedWithItsNormalRectangle) {
  store.EnablePlacementStore(window, plugin::kProductKey, false);
  window.current.showCommand = plugin::kShowMaximized;
  window.current.flags = 2;
  ASSERT_TRUE(store.SaveIfEnabled(window));
  EXPECT_EQ(stored(), std::optional<std::string>("10,20,110,220,3,2"));

  FakeWindow next;
  plugin::CPlacementStore again;
  again.EnablePlacementStore(next, plugin::kProductKey, false);
  ASSERT_EQ(next.applied.size(), 1u);
  EXPECT_EQ(next.applied[0].showCommand, plugin::kShowMaximized);
  EXPECT_EQ(next.applied[0].left, 10);
  EXPECT_EQ(next.applied[0].bottom, 220);
}

TEST_F(PlacementStore, SavingTheRectangleOnly) {
  window.current.showCommand = plugin::kShowMaximized;
  window.current.flags = 2;
  ASSERT_TRUE(store.SavePlacement(window, plugin::kProductKey, true));
  EXPECT_EQ(stored(), std::optional<std::string>("15,25,115,225,1,0"));
  window.canGet = false;
  EXPECT_FALSE(store.SavePlacement(window, plugin::kProductKey, false));
  EXPECT_EQ(stored(), std::optional<std::string>("15,25,115,225,1,0"));
}

}  // namespace
