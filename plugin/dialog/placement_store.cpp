/*
 * Keeps a window's placement as one line of text in the current user's settings store. Saving
 * reads the window's placement, or just its screen rectangle, and formats six integers. Loading
 * reads the text and parses it over the window's own placement, so fields the text lacks keep the
 * window's values. It then fits the rectangle onto a screen and applies it. EnablePlacementStore
 * keeps the section and flag that SaveIfEnabled reuses, and loads at once.
 */
#include "plugin/dialog/placement_store.h"

#include <algorithm>
#include <cstdio>

#include "platform/win/settings_store.h"

namespace plugin {

namespace {

using win::SettingsHive;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One "%d": blanks, an optional sign, at least one digit; the int32 range.
bool readInt(const std::string& text, size_t& pos, int64_t& out) {
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  bool negative = false;
  // A sign with no digit after it is consumed, then rejected because digits stays 0.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int64_t v = 0;
  size_t digits = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
    v = v * 10 + (text[pos] - '0');
    // The cap stops v from growing toward int64 overflow on a long digit run. It lies above
    // 2147483648, so "-2147483648" still reads: v reaches 2147483648, is negated to INT32_MIN and
    // passes the range check.
    if (v > int64_t{1} << 32) return false;
  }
  if (digits == 0) return false;
  out = negative ? -v : v;
  return out >= INT32_MIN && out <= INT32_MAX;
}

}  // namespace

std::string formatPlacement(const WindowPlacement& p) {
  char text[96];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", p.left, p.top, p.right, p.bottom, p.showCommand,
                static_cast<int32_t>(p.flags));
  return text;
}

bool parsePlacement(const std::string& text, WindowPlacement& placement) {
  int64_t v[6];
  size_t pos = 0;
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      // The comma must directly follow the number, because readInt skips blanks only before one:
      // "1, 2" reads, but "1 ,2" does not.
      if (pos >= text.size() || text[pos] != ',') return false;
      ++pos;
    }
    if (!readInt(text, pos, v[i])) return false;
  }
  // Example: left -2147483648 and right 2147483647 are each in range, but their width, 4294967295,
  // is not, so the text is refused.
  if (v[2] <= v[0] || v[3] <= v[1] || v[2] - v[0] > INT32_MAX || v[3] - v[1] > INT32_MAX) return false;
  placement.left = static_cast<int32_t>(v[0]);
  placement.top = static_cast<int32_t>(v[1]);
  placement.right = static_cast<int32_t>(v[2]);
  placement.bottom = static_cast<int32_t>(v[3]);
  placement.showCommand = static_cast<int32_t>(v[4]);
  placement.flags = static_cast<uint32_t>(static_cast<int32_t>(v[5]));
  return true;
}

void placementKeyLevels(const std::string& section, std::string levels[3]) {
  const size_t first = section.find('\\');
  levels[0] = first == std::string::npos ? section : section.substr(0, first);
  // The second backslash is searched from two past the first. For "Software\Co\App" the levels are
  // "Software", "Software\Co" and the whole; a backslash right after the first one is passed over.
  const size_t second = first == std::string::npos || first + 2 > section.size()
                            ? std::string::npos
                            : section.find('\\', first + 2);
  levels[1] = first == std::string::npos || second == std::string::npos ? section : section.substr(0, second);
  levels[2] = section;
}

void CPlacementStore::EnablePlacementStore(PlacementWindow& window, const std::string& section, bool rectangleOnly) {
  section_ = section;
  enabled_ = true;
  rectangleOnly_ = rectangleOnly;
  std::string levels[3];
  placementKeyLevels(section, levels);
  // The keys are created shortest first, with the whole section last.
  for (const std::string& key : levels) win::settingsCreateKey(SettingsHive::CurrentUser, key);
  LoadPlacement(window, section, rectangleOnly);
}

namespace {

// How much of the rectangle lies on the screen (0 when they do not meet).
int64_t overlap(const WindowPlacement& p, const ScreenArea& s) {
  const int64_t width = std::min<int64_t>(p.right, s.right) - std::max<int64_t>(p.left, s.left);
  const int64_t height = std::min<int64_t>(p.bottom, s.bottom) - std::max<int64_t>(p.top, s.top);
  return width > 0 && height > 0 ? width * height : 0;
}

// One side of the rectangle, from `start` and `length` (64-bit: a stored
// one may span the whole int32 range), on the area [low, high): its length
// cut to the area's but never below `least`, and its start moved the least
// that keeps it inside (at `low` when it cannot fit).
void fitSide(int32_t& start, int32_t& end, int32_t low, int32_t high, int32_t least) {
  // Example: start 900, end 1300 on the area [0, 1000) with least 0 keeps length 400; first =
  // max(0, min(900, 600)) = 600, giving 600 to 1000. With least 1200 the length is 1200, first =
  // max(0, min(900, -200)) = 0, and the side runs from 0 to 1200.
  const int64_t length = std::max<int64_t>(std::min<int64_t>(int64_t(end) - start, int64_t(high) - low), least);
  const int64_t first = std::max<int64_t>(low, std::min<int64_t>(start, high - length));
  start = int32_t(first);
  end = int32_t(std::min<int64_t>(first + length, INT32_MAX));
}

}  // namespace

void keepPlacementOnScreen(WindowPlacement& p, const std::vector<ScreenArea>& screens, int32_t minWidth,
                           int32_t minHeight) {
  if (screens.empty()) return;
  if (p.showCommand == kShowMinimized) p.showCommand = kShowNormal;
  const ScreenArea* on = nullptr;
  int64_t most = 0;
  for (const ScreenArea& s : screens)
    if (const int64_t o = overlap(p, s); o > most) most = o, on = &s;
  if (!on) {
    // On no screen: to the primary's corner, as large as it was.
    on = &screens.front();
    // Example: a rectangle from 5000 to 5800, with the primary's left at 0, becomes 0 to 800
    // before fitSide trims it.
    p.right = int32_t(std::min<int64_t>(int64_t(p.right) - p.left + on->left, INT32_MAX));
    p.bottom = int32_t(std::min<int64_t>(int64_t(p.bottom) - p.top + on->top, INT32_MAX));
    p.left = on->left;
    p.top = on->top;
  }
  fitSide(p.left, p.right, on->left, on->right, minWidth);
  fitSide(p.top, p.bottom, on->top, on->bottom, minHeight);
}

bool CPlacementStore::SavePlacement(PlacementWindow& window, const std::string& section, bool rectangleOnly) {
  WindowPlacement p;
  // Starting from the window's own placement fills the minimized and maximized positions, which
  // the stored text does not carry.
  if (!window.getPlacement(p)) return false;
  if (rectangleOnly) {
    if (!window.getWindowRect(p.left, p.top, p.right, p.bottom)) return false;
    p.showCommand = kShowNormal;
    p.flags = 0;
  }
  return win::settingsWriteString(SettingsHive::CurrentUser, section, kPlacementValue, formatPlacement(p));
}

int CPlacementStore::LoadPlacement(PlacementWindow& window, const std::string& section, bool rectangleOnly) {
  win::settingsCreateKey(SettingsHive::CurrentUser, section);
  const auto text = win::settingsReadString(SettingsHive::CurrentUser, section, kPlacementValue);
  if (!text || text->empty()) return 0;
  WindowPlacement p;
  // p starts as the window's current placement, so the fields parsePlacement leaves alone stay the
  // window's own.
  if (!window.getPlacement(p)) return 0;
  if (!parsePlacement(*text, p)) return 0;
  int32_t minWidth = 0, minHeight = 0;
  window.minimumSize(minWidth, minHeight);
  keepPlacementOnScreen(p, window.screens(), minWidth, minHeight);
  // With rectangleOnly the show command and flags are not applied; width and height come from the
  // fitted corners.
  if (rectangleOnly) return window.moveWindow(p.left, p.top, p.right - p.left, p.bottom - p.top) ? 1 : 0;
  return window.setPlacement(p) ? 1 : 0;
}

bool CPlacementStore::SaveIfEnabled(PlacementWindow& window) {
  // The && means nothing is written until EnablePlacementStore has run.
  return enabled_ && SavePlacement(window, section_, rectangleOnly_);
}

}  // namespace plugin
