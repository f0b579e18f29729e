// The dialog's placement store: the window's normal (restored) rectangle,
// show command and placement flags kept as one text value "WindowPlacement"
// ("%d,%d,%d,%d,%d,%d": left, top, right, bottom, show command, flags) under
// a key of the current user's settings store, so the dialog reopens where
// and as large as the user left it. The window is reached through
// PlacementWindow, which the window layer implements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plugin {

enum : int32_t { kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3 };

struct WindowPlacement {
  uint32_t flags = 0;
  int32_t showCommand = kShowNormal;
  int32_t minX = -1, minY = -1;  // position when minimized
  int32_t maxX = -1, maxY = -1;  // position when maximized
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // the normal rectangle
};

// A screen's area for windows, in the placement's coordinates.
struct ScreenArea {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class PlacementWindow {
 public:
  virtual ~PlacementWindow() = default;
  // The window's placement; false when it cannot be had.
  virtual bool getPlacement(WindowPlacement& placement) = 0;
  // Applies all of it (normal rectangle, show command, flags, positions).
  virtual bool setPlacement(const WindowPlacement& placement) = 0;
  // The window's current rectangle on the screen (left, top, right, bottom).
  virtual bool getWindowRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) = 0;
  // Moves and sizes the window without changing its stacking or activation.
  virtual bool moveWindow(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
  // The screens' areas for the normal rectangle, the primary first; empty
  // when they are not known.
  virtual std::vector<ScreenArea> screens() { return {}; }
  // The least size of the normal rectangle (the window's default size);
  // 0 x 0 when it has none.
  virtual void minimumSize(int32_t& width, int32_t& height) { width = height = 0; }
};

// A stored placement made for other screens (a larger monitor, one since
// removed) opens where it is seen whole: the normal rectangle stays on the
// screen it meets most, or moves to the primary one's top-left corner when
// it meets none; it is cut to that screen's area, though never below the
// least size (a larger least size than the screen starts at the area's
// top-left corner), and moved the least that puts it inside. A minimised
// show command opens normal. Nothing changes without screens.
void keepPlacementOnScreen(WindowPlacement& placement, const std::vector<ScreenArea>& screens,
                           int32_t minWidth = 0, int32_t minHeight = 0);

constexpr const char* kPlacementValue = "WindowPlacement";

// "%d,%d,%d,%d,%d,%d" of the normal rectangle, show command and flags.
std::string formatPlacement(const WindowPlacement& placement);
// Six decimal numbers as "%d,%d,%d,%d,%d,%d" reads them (blanks before a
// number, a sign, digits, then a comma; anything after the sixth number is
// ignored) into the normal rectangle, show command and flags. False, out
// untouched, for fewer than six numbers, a number beyond the int32 range,
// or an empty rectangle (right <= left or bottom <= top) or one wider or
// higher than the int32 range.
bool parsePlacement(const std::string& text, WindowPlacement& placement);

// The key levels that EnablePlacementStore makes sure of, in order: the
// section up to its first backslash, up to the next backslash at least two
// characters further, and the whole section (missing levels are the whole
// section).
void placementKeyLevels(const std::string& section, std::string levels[3]);

class CPlacementStore {
 public:
  // Keeps the section and flag, switches the store on, creates the key
  // levels and applies the stored placement (LoadPlacement).
  void EnablePlacementStore(PlacementWindow& window, const std::string& section, bool rectangleOnly);
  // Writes the window's placement (with rectangleOnly its screen rectangle,
  // show command 1, flags 0). False when nothing was stored.
  bool SavePlacement(PlacementWindow& window, const std::string& section, bool rectangleOnly);
  // Reads and applies the stored placement; 0 when nothing was applied, else
  // 1 (the window layer's success).
  int LoadPlacement(PlacementWindow& window, const std::string& section, bool rectangleOnly);

  // For the window's destruction: SavePlacement with the kept section and
  // flag when the store is on; false otherwise.
  bool SaveIfEnabled(PlacementWindow& window);

  bool enabled() const { return enabled_; }
  const std::string& section() const { return section_; }
  bool rectangleOnly() const { return rectangleOnly_; }

 private:
  std::string section_;
  bool enabled_ = false;
  bool rectangleOnly_ = false;
};

}  // namespace plugin
