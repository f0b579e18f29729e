// MyMFCDialog, the filter's modal dialog (resource 1000): output mode,
// tabs, snapshots, resets, the two popup menus, preferences, links, OK and
// Cancel, with the preview, pages, presets and placement as parts
// (dialog_parts.h), which see it through its face (dialog_face.h). The
// Start selector creates it, gives it the host's record and the live
// parameter block, and runs it; OK stores the controls into the block.
#pragma once

#include <string>

#include "platform/host/filter.h"
#include "platform/ui/controls.h"
#include "plugin/core/filter_params.h"
#include "plugin/core/product_info.h"
#include "plugin/dialog/controls_buttons.h"
#include "plugin/dialog/controls_tooltip.h"
#include "plugin/dialog/dialog_assembly.h"
#include "plugin/dialog/dialog_face.h"
#include "plugin/dialog/dialog_parts.h"
#include "plugin/dialog/dialog_resources.h"
#include "plugin/presets/preset_catalog.h"
#include "plugin/presets/preset_file.h"

namespace plugin {

// The maker's support page ("Tech Support..."); the product's information
// page is kProductWebPage.
constexpr const char* kSupportPage = "http://www.kelvanestudio.example/support/";

class MyMFCDialog : public DialogFace {
 public:
  explicit MyMFCDialog(DialogPartsFactory makeParts = makeDialogParts);
  ~MyMFCDialog() override;

  struct Snapshot {
    FilterParams params{};
    bool valid = false;
  };

  TooltipPair tooltip;
  Snapshot snapshot1, snapshot2;
  int skin = 1;
  std::string presetsFolder, etcFolder, guidePath;
  ui::TabControl tabs;
  int previousTab = 0;
  // The output mode that entering the Edges tab replaced, given back when
  // the tab is left; -1 when there is none (the mode was Edges already, or
  // the user chose a mode since).
  int modeBeforeEdgesTab = -1;
  CMenuButton menuButton, presetButton;
  int outputModeRadio = 0;
  int timerId = 0;
  DialogParts parts;

  bool UpdateAllData(bool save) override;
  void ParamsToControls() override;
  bool ControlsToParams(bool update) override;
  void UpdateButtons() override;
  void UpdateRefreshButton() override;
  void ShowToolTips(bool on);
  int currentTab() const;

  // The preview's operations, through its part (without one: fit zoom 1,
  // and a render that only takes the controls into the block).
  double getFitZoom();
  void setZoom(double zoom);
  void SetupFilterRecordForProxy();
  int procForProxy() override;
  void displayProxy(bool erase) override;
  void showPreviewAgain() override;
  RenderWorker* renderWorker() override;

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
  void OnPosted(int id) override;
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
