// The parts of the main dialog that this build has: the preview, the tab
// pages, the presets, random settings, the settings text, the update check
// and the placement store.
#include "plugin/dialog/dialog_assembly.h"

#include "plugin/core/plugin_app.h"
#include "plugin/core/random_settings.h"
#include "plugin/core/settings_text.h"
#include "plugin/dialog/dialog_face.h"
#include "plugin/dialog/dialog_presets.h"
#include "plugin/dialog/dialog_preview.h"
#include "plugin/dialog/dialog_settings_text.h"
#include "plugin/dialog/placement_store.h"
#include "plugin/dialog/tab_pages.h"
#include "plugin/update/update_check.h"

namespace plugin {

namespace {

// The placement store's view of the dialog's window.
class DialogWindowPlacement : public PlacementWindow {
 public:
  explicit DialogWindowPlacement(ui::Dialog& dialog) : dialog_(dialog) {}

  bool getPlacement(WindowPlacement& p) override {
    std::optional<ui::Placement> now = dialog_.GetWindowPlacement();
    if (!now) return false;
    p.flags = uint32_t(now->flags);
    p.showCommand = now->showCommand;
    p.left = now->normal.left;
    p.top = now->normal.top;
    p.right = now->normal.right;
    p.bottom = now->normal.bottom;
    return true;
  }
  bool setPlacement(const WindowPlacement& p) override {
    return dialog_.SetWindowPlacement({ui::Rect{p.left, p.top, p.right, p.bottom}, p.showCommand, int(p.flags)});
  }
  bool getWindowRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override {
    std::optional<ui::Placement> now = dialog_.GetWindowPlacement();
    if (!now) return false;
    const ui::Rect& r = now->normal;
    left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    return true;
  }
  bool moveWindow(int32_t left, int32_t top, int32_t width, int32_t height) override {
    return dialog_.SetWindowPlacement({ui::Rect{left, top, left + width, top + height}, ui::kShowNormal, 0});
  }
  std::vector<ScreenArea> screens() override {
    std::vector<ScreenArea> out;
    for (const ui::Rect& r : dialog_.windowAreas()) out.push_back({r.left, r.top, r.right, r.bottom});
    return out;
  }
  void minimumSize(int32_t& width, int32_t& height) override {
    const ui::Size least = dialog_.minimumSize();
    width = least.width, height = least.height;
  }

 private:
  ui::Dialog& dialog_;
};

class StoredPlacement : public PlacementPart {
 public:
  explicit StoredPlacement(ui::Dialog& dialog) : window_(dialog) {}
  void enable(const std::string& section) override { store_.EnablePlacementStore(window_, section, false); }
  void save() override { store_.SaveIfEnabled(window_); }

 private:
  DialogWindowPlacement window_;
  CPlacementStore store_;
};

}  // namespace

void makeDialogParts(DialogFace& dialog, DialogParts& parts) {
  parts.preview = std::make_unique<DialogPreview>(dialog);
  // The tab pages, in tab order: Dravel, Adjust, Edges.
  parts.pages.push_back(std::make_unique<CTabPage1>(dialog));
  parts.pages.push_back(std::make_unique<CTabPage3>(dialog));
  parts.pages.push_back(std::make_unique<CTabPage2>(dialog));

  parts.presets = std::make_unique<CDialogPresets>(dialog);
  parts.placement = std::make_unique<StoredPlacement>(dialog);
  parts.checkUpdate = [] { OnCheckUpdate(); };
  parts.randomize = [](FilterParams& params, int tab) { RandomizeParams(params, tab); };
  parts.showSettingsText = [](DialogFace& d) {
    if (!d.params) return;
    // The text is built in the application object's buffer, as the menu's
    // other users of it expect.
    CMFCPlugInApp& app = theApp();
    CDiagParam shown(GetSettingsText(*d.params, app.settingsText.get(), kSettingsTextCapacity));
    shown.DoModal();
  };
}

}  // namespace plugin
