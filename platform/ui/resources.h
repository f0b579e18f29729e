// Numbered resources of the window layer: dialog templates, popup menus,
// accelerator tables and strings. A module registers its resources once
// (registering a number again replaces the entry); dialogs, menus and
// tooltips look them up by number when they are built.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace ui {

enum class ControlKind {
  PushButton,
  DefPushButton,  // the dialog's default button (Enter)
  RadioButton,
  CheckBox,
  Edit,
  Label,      // static text
  Picture,    // a blank area its dialog paints (OnPaintItem)
  GroupBox,   // a frame with a title, transparent to the mouse
  ListView,
  TabControl,
  Slider,
  ComboList,  // a drop-down list without edit field
};

enum ControlStyle : unsigned {
  kStyleNone = 0,
  kStyleGroup = 1 << 0,         // starts a group (radio buttons: a new exclusive group)
  kStyleDisabled = 1 << 1,
  kStyleReadOnly = 1 << 2,      // edits
  kStyleRight = 1 << 3,         // right-aligned text
  kStyleCenter = 1 << 4,        // centred text
  kStyleDigits = 1 << 5,        // edits that take digits only
  kStyleMultiLine = 1 << 6,     // edits
  kStyleVScroll = 1 << 7,       // multi-line edits
  kStyleVertical = 1 << 8,      // sliders
  kStyleNoTicks = 1 << 9,       // sliders
  kStyleHidden = 1 << 10,
  kStyleBorder = 1 << 11,       // pictures and labels with a sunken frame
  kStyleBorderSelect = 1 << 12, // list views: the whole item shows the selection
};

struct ControlTemplate {
  int id = 0;  // 0 or -1 for controls nobody addresses (labels)
  ControlKind kind = ControlKind::Label;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  unsigned style = kStyleNone;
};

enum DialogStyle : unsigned {
  kDialogNone = 0,
  kDialogResizable = 1 << 0,  // resizable frame with a size grip; the template size is the minimum
  kDialogChild = 1 << 1,      // a page inside another window (tab pages)
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int width = 0, height = 0;  // dialog units
  std::string font;           // the system's name; mapped to a sans-serif family here
  int pointSize = 8;
  unsigned style = kDialogNone;
  std::vector<ControlTemplate> controls;  // in tab and creation order
};

// A menu item; command 0 with an empty text and no popup is a separator.
struct MenuItem {
  int command = 0;
  std::string text;  // '&' marks the mnemonic, as in the system's menus
  std::vector<MenuItem> popup;
};

struct MenuTemplate {
  int id = 0;
  std::vector<MenuItem> items;  // the menu bar level; popup menus show the first item's popup
};

struct Accelerator {
  int key = 0;  // ui::Key
  unsigned modifiers = kModNone;
  int command = 0;
};

struct AcceleratorTable {
  int id = 0;
  std::vector<Accelerator> entries;
};

void addDialogResource(DialogTemplate dialog);
void addMenuResource(MenuTemplate menu);
void addAcceleratorResource(AcceleratorTable table);
void addStringResource(int id, std::string text);

// Null or empty when the number is not registered.
const DialogTemplate* findDialogResource(int id);
const MenuTemplate* findMenuResource(int id);
const AcceleratorTable* findAcceleratorResource(int id);
bool hasStringResource(int id);
std::string loadString(int id);

// The first control of the template with this id, or null.
const ControlTemplate* findControl(const DialogTemplate& dialog, int id);

// The command of the first entry that matches key and modifiers exactly, or 0.
int matchAccelerator(const AcceleratorTable& table, int key, unsigned modifiers);

}  // namespace ui
