// MyMFCDialog, the filter's modal dialog (resource 1000): output mode,
// tabs, snapshots, resets, the two popup menus, preferences, links, OK and
// Cancel, with the preview, pages, presets and placement as parts
// (dialog_parts.h). The Start selector creates it, gives it the host's
// record and the live parameter block, and runs it; OK stores the controls
// into the block.
#pragma once

#include <string>

#include "platform/host/filter.h"
#include "platform/ui/controls.h"
#include "plugin/controls_buttons.h"
#include "plugin/controls_tooltip.h"
#include "plugin/dialog_hold.h"
#include "plugin/dialog_navigator.h"
#include "plugin/dialog_parts.h"
#include "plugin/dialog_resources.h"
#include "plugin/filter_params.h"
#include "plugin/preset_catalog.h"
#include "plugin/preset_file.h"
#include "plugin/product_info.h"

namespace plugin {

// The maker's support page ("Tech Support..."); the product's information
// page is kProductWebPage.
constexpr const char* kSupportPage = "http://www.kelvanestudio.example/support/";

class MyMFCDialog : public ui::Dialog {
 public:
  explicit MyMFCDialog(DialogPartsFactory makeParts = makeDialogParts);
  ~MyMFCDialog() override;

  // Given by the Start selector before the run.
  host::FilterRecord* filterRecord = nullptr;
  FilterParams* params = nullptr;

  struct Snapshot {
    FilterParams params{};
    bool valid = false;
  };

  TooltipPair tooltip;
  Snapshot snapshot1, snapshot2;
  bool ready = false;
  bool proxyBusy = false, procBusy = false, mouseBusy = false;
  bool refreshAllowed = true;
  CPresetCatalog presetCatalog;  // loaded from the presets folder at construction
  CListCtrlNoHS presetList;
  double zoom = 1.0;
  int zoomPercent = 100;
  std::string previewModeText = "Normal";
  bool fastPan = false;
  bool popupHelp = true;
  int skin = 1;
  bool listOnly = false;
  std::string presetsFolder, etcFolder, guidePath;
  ui::TabControl tabs;
  CUpDownButton holdButton;  // its `held`: the button or the space bar shows the unfiltered image
  int previousTab = 0;
  int selectedPreset = -1;
  int thumbDec = 1;
  CNavWnd navigator;
  CMenuButton menuButton, presetButton;
  int outputModeRadio = 0;
  int panX = 0, panY = 0;
  int lastMouseX = -1, lastMouseY = -1;
  int dragMode = 0, timerId = 0;
  DialogParts parts;

  void UpdateAllData(bool save);
  void ParamsToControls();
  // False when a control's value could not be taken (its message was shown).
  bool ControlsToParams(bool update);
  void UpdateButtons();
  void UpdateRefreshButton();
  void ShowToolTips(bool on);
  int currentTab() const;

  // The preview's operations, through its part (without one: fit zoom 1,
  // and a render that only takes the controls into the block).
  double getFitZoom();
  void setZoom(double zoom);
  void SetupFilterRecordForProxy();
  int procForProxy();
  void displayProxy(bool erase);
  // The timer that runs the preview's pending work, a piece per tick.
  static constexpr int kPreviewWorkTimer = 2;
  // Runs the preview's pending work to its end now (for scripts and tests).
  void finishPreview();

  // Preferences and install path in the settings store.
  void readPreferences();
  void writePreferences();
  void readInstallPath();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(int id) override;
  bool OnNotify(const ui::Notify& notify) override;
  bool PreTranslateMessage(const ui::KeyMessage& message) override;
  void OnTimer(int id) override;
  void OnSize(int width, int height) override;
  void OnMouse(const ui::MouseMessage& message) override;
  void OnActivate(bool active) override;
  void OnPaintItem(int id, ui::PaintContext& context) override;
  void OnDestroy() override;

 private:
  void refreshPreview();  // procForProxy, displayProxy (false)
  void recall(const Snapshot& snapshot);
  void takeSnapshot(Snapshot& snapshot);
  void resetAll();
  void resetTab();
  void lucky(int tab);
  void showPreferences();
  void showAbout();
  void tabChanged(int tab);
  void presetSelected(int item);
  // The pages in the order of their classes (1: Dravel, 2: Edges, 3: Adjust).
  std::vector<ParamPage*> pagesInClassOrder() const;
};

}  // namespace plugin
