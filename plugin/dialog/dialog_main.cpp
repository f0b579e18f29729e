#include "plugin/dialog/dialog_main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/ui/icon.h"
#include "platform/ui/menu.h"
#include "platform/ui/wait_cursor.h"
#include "platform/win/msgbox.h"
#include "platform/win/settings_store.h"
#include "platform/win/shell_open.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/trace.h"
#include "plugin/dialog/dialog_icon.h"
#include "plugin/dialog/dialog_pref.h"
#include "plugin/dialog/dialog_presets.h"

namespace plugin {

using win::SettingsHive;

namespace {

constexpr int kPreviewTimer = 1;
constexpr int kPreviewDelayMs = 500;

const char* const kTabCaptions[3] = {" Dravel ", "  Adjust  ", "  Edges   "};
constexpr int kEdgesTab = 2;

int outputModeRadioId() {
  const ParamInfo* info = findParamByName("outputMode");
  return info ? info->controlId : kIdcCombine;
}

bool endsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

}  // namespace

MyMFCDialog::MyMFCDialog(DialogPartsFactory makeParts) : DialogFace(kIddMain) {
  ensureDialogResources();
  readPreferences();
  if (makeParts) makeParts(*this, parts);
  readInstallPath();
}

MyMFCDialog::~MyMFCDialog() { writePreferences(); }

// ---- Preferences and install path -------------------------------------------------

void MyMFCDialog::readPreferences() {
  if (!win::settingsKeyExists(SettingsHive::CurrentUser, kProductKey)) return;
  auto flag = [](const char* name, bool& member) {
    // Stored as decimal text; a number is taken as well.
    if (auto text = win::settingsReadString(SettingsHive::CurrentUser, kProductKey, name))
      member = std::atoi(text->c_str()) != 0;
    else if (auto number = win::settingsReadNumber(SettingsHive::CurrentUser, kProductKey, name))
      member = *number != 0;
  };
  if (auto number = win::settingsReadNumber(SettingsHive::CurrentUser, kProductKey, "klskin"))
    skin = int(*number);
  flag("klphelp", popupHelp);
  flag("klpfast", fastPan);
  flag("klpview", listOnly);
}

void MyMFCDialog::writePreferences() {
  if (!win::settingsCreateKey(SettingsHive::CurrentUser, kProductKey)) {
    win::messageBox("Error: cannot open registry", kAppName, win::kMbOk);
    return;
  }
  win::settingsWriteNumber(SettingsHive::CurrentUser, kProductKey, "klskin", uint32_t(skin));
  win::settingsWriteString(SettingsHive::CurrentUser, kProductKey, "klphelp", std::to_string(popupHelp ? 1 : 0));
  win::settingsWriteString(SettingsHive::CurrentUser, kProductKey, "klpfast", std::to_string(fastPan ? 1 : 0));
  win::settingsWriteString(SettingsHive::CurrentUser, kProductKey, "klpview", std::to_string(listOnly ? 1 : 0));
}

void MyMFCDialog::readInstallPath() {
  if (!win::settingsKeyExists(SettingsHive::LocalMachine, kInstallPathKey))
    win::messageBox("Error: cannot open registry", kAppName, win::kMbOk);
  auto path = win::settingsReadString(SettingsHive::LocalMachine, kInstallPathKey, "");
  if (!path || path->empty()) {
    win::messageBox("Error: cannot read regitry", kAppName, win::kMbOk);
    return;
  }
  // Folders are joined with this system's separator; an install path may
  // end with either one.
  const std::string base = endsWithSeparator(*path) ? *path : *path + "/";
  presetsFolder = base + "Presets/";
  etcFolder = base + "etc/";
  guidePath = base + "Docs/" + "UsersGuide.pdf";
  presetCatalog.Load(presetsFolder.c_str(), kPresetProductName);
}

// ---- Start-up ---------------------------------------------------------------------------

bool MyMFCDialog::OnInitDialog() {
  traceWriteString("KM Dlg OnInitDialog", "begin");
  // The framework's start-up: the control members are attached here.
  UpdateData(false);
  holdButton.showPreview = [this] { displayProxy(false); };

  using namespace ui;
  const std::pair<int, std::pair<Anchor, Anchor>> anchors[] = {
      {kIdcPresetList, {kAnchorTopLeft, kAnchorBottomLeft}}, {kIdcRefresh, {kAnchorBottomLeft, kAnchorNone}},
      {kIdcPresetMenu, {kAnchorBottomLeft, kAnchorNone}},    {kIdcSnap1, {kAnchorBottomLeft, kAnchorNone}},
      {kIdcSnap2, {kAnchorBottomLeft, kAnchorNone}},         {kIdcRecall1, {kAnchorBottomLeft, kAnchorNone}},
      {kIdcRecall2, {kAnchorBottomLeft, kAnchorNone}},       {kIdcCombine, {kAnchorBottomLeft, kAnchorNone}},
      {kIdcBase, {kAnchorBottomLeft, kAnchorNone}},          {kIdcEdges, {kAnchorBottomLeft, kAnchorNone}},
      {kIdcResetTab, {kAnchorBottomLeft, kAnchorNone}},      {kIdcResetAll, {kAnchorBottomLeft, kAnchorNone}},
      {kIdcZoomOut, {kAnchorBottomLeft, kAnchorNone}},       {kIdcZoomIn, {kAnchorBottomLeft, kAnchorNone}},
      {kIdcZoomFit, {kAnchorBottomLeft, kAnchorNone}},       {kIdcZoom100, {kAnchorBottomLeft, kAnchorNone}},
      {kIdcHold, {kAnchorBottomCenter, kAnchorNone}},        {kIdcMenu, {kAnchorBottomRight, kAnchorNone}},
      {kIdCancel, {kAnchorBottomRight, kAnchorNone}},        {kIdOk, {kAnchorBottomRight, kAnchorNone}},
      {kIdcPreview, {kAnchorTopLeft, kAnchorBottomRight}},   {kIdcTabs, {kAnchorBottomLeft, kAnchorBottomRight}},
      {kIdcZoomPercent, {kAnchorBottomLeft, kAnchorNone}},   {kIdcPercentSign, {kAnchorBottomLeft, kAnchorNone}},
      {kIdcPreviewModeLabel, {kAnchorBottomRight, kAnchorNone}}, {kIdcPreviewMode, {kAnchorBottomRight, kAnchorNone}},
      {kIdcModeGroup, {kAnchorBottomLeft, kAnchorNone}},     {kIdcNavigator, {kAnchorBottomRight, kAnchorNone}},
  };
  for (const auto& [id, a] : anchors) AddAnchor(id, a.first, a.second);

  // The radio group shows the block's output mode from the start, so a
  // script's mode is what OK stores when the user leaves it alone.
  if (params) outputModeRadio = std::clamp(params->outputMode, 0, 2);

  for (size_t i = 0; i < 3; ++i) {
    ui::Dialog* page = i < parts.pages.size() && parts.pages[i] ? &parts.pages[i]->page() : nullptr;
    tabs.insertItem(int(i), kTabCaptions[i], page);
  }
  tabs.setCurSel(0);
  previousTab = 0;

  menuButton.AttachMenu(kMenuMain);
  presetButton.AttachMenu(kMenuPreset);
  ui::setDialogIcon(*this, kIconMain);

  presetList.insertColumn(0, "Preset", 324);
  presetList.setPictureSize(kThumbWidth, kThumbHeight);
  presetList.setPictureMode(!listOnly);

  selectedPreset = -1;
  thumbDec = filterRecord ? theApp().getThumbMaxDec(kThumbWidth, kThumbHeight, 2) : 1;

  UpdateAllData(false);
  setZoom(0.0000001);
  UpdateAllData(false);
  ready = true;

  if (parts.preview) parts.preview->setupNavigator();
  SetupFilterRecordForProxy();
  UpdateRefreshButton();

  timerId = SetTimer(kPreviewTimer, kPreviewDelayMs);

  SetupToolTip(tooltip, *this);
  ShowToolTips(popupHelp);

  // The window at its restored size before anything renders: the first
  // picture is made once, at that size's zoom, which the timer will find.
  if (parts.placement) parts.placement->enable(kProductKey);
  if (parts.preview) parts.preview->renderBeforeShowing();
  // The list of that view: the preview's render it asks for first is the
  // picture just made, put back.
  if (parts.presets) parts.presets->loadThumbNails();
  UpdateButtons();
  return true;
}

void MyMFCDialog::DoDataExchange(ui::DataExchange& dx) {
  dx.control(kIdcTabs, tabs);
  dx.control(kIdcPresetList, presetList);
  dx.control(kIdcHold, holdButton);
  dx.control(kIdcMenu, menuButton);
  dx.control(kIdcPresetMenu, presetButton);
  dx.control(kIdcNavigator, navigator);
  dx.integer(kIdcZoomPercent, zoomPercent);
  dx.text(kIdcPreviewMode, previewModeText);
  dx.radio(outputModeRadioId(), outputModeRadio);
}

// ---- Moving values ----------------------------------------------------------------------

std::vector<ParamPage*> MyMFCDialog::pagesInClassOrder() const {
  std::vector<ParamPage*> out;
  for (const auto& p : parts.pages)
    if (p) out.push_back(p.get());
  std::stable_sort(out.begin(), out.end(),
                   [](ParamPage* a, ParamPage* b) { return a->page().resourceId() < b->page().resourceId(); });
  return out;
}

bool MyMFCDialog::UpdateAllData(bool save) {
  bool done = true;
  for (ParamPage* p : pagesInClassOrder())
    if (p->page().created() && !p->page().UpdateData(save)) done = false;
  if (!UpdateData(save)) done = false;
  return done;
}

void MyMFCDialog::ParamsToControls() {
  // As at start-up: a mode from outside the range would leave no radio button checked.
  if (params) outputModeRadio = std::clamp(params->outputMode, 0, 2);
  for (ParamPage* p : pagesInClassOrder()) p->ParamsToControls(false);
}

bool MyMFCDialog::ControlsToParams(bool update) {
  bool taken = true;
  if (update) {
    for (ParamPage* p : pagesInClassOrder())
      if (p->page().created() && !p->page().UpdateData(true)) taken = false;
    if (!UpdateData(true)) taken = false;
  }
  if (params && outputModeRadio >= 0) params->outputMode = outputModeRadio;
  for (ParamPage* p : pagesInClassOrder()) p->ControlsToParams();
  return taken;
}

int MyMFCDialog::currentTab() const { return tabs.attached() ? std::max(0, tabs.curSel()) : 0; }

void MyMFCDialog::UpdateButtons() {
  const double fit = getFitZoom();
  enableItem(kIdcZoomOut, zoom > fit + 0.00000001);
  enableItem(kIdcZoomIn, zoom < 3.9999);
  enableItem(kIdcZoomFit, zoom > fit + 0.000001);
  enableItem(kIdcZoom100, std::abs(zoom - 1.0) >= 0.0001);
  enableItem(kIdcRecall1, snapshot1.valid);
  enableItem(kIdcRecall2, snapshot2.valid);
  // Only the dialog's own exchange (zoom, mode text, output mode): the
  // pages' values have not changed, and writing them back would replace a
  // value still being typed (the first render's timer and a resize come
  // while an edit has the focus) with the one taken last.
  UpdateData(false);
}

void MyMFCDialog::UpdateRefreshButton() { enableItem(kIdcRefresh, !listOnly); }

void MyMFCDialog::ShowToolTips(bool on) {
  if (on)
    AddToolTips(tooltip, kMainToolCount, kMainTools);
  else if (tooltip.owner)
    tooltip.tip.removeAllTools();
  for (const auto& p : parts.pages)
    if (p) p->ShowToolTips(on);
  popupHelp = on;
}

// ---- Preview, through its part ------------------------------------------------------------

double MyMFCDialog::getFitZoom() { return parts.preview ? parts.preview->getFitZoom() : 1.0; }

void MyMFCDialog::setZoom(double z) {
  if (parts.preview) parts.preview->setZoom(z);
}

void MyMFCDialog::SetupFilterRecordForProxy() {
  if (parts.preview && ready) parts.preview->SetupFilterRecordForProxy();
}

int MyMFCDialog::procForProxy() {
  if (!ready || procBusy) return 1;
  procBusy = true;
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{procBusy};
  ui::WaitCursor wait;
  // The block follows the controls while the dialog is open.
  ControlsToParams(true);
  return parts.preview ? parts.preview->render() : 1;
}

void MyMFCDialog::displayProxy(bool erase) {
  if (parts.preview)
    parts.preview->displayProxy(erase);
  else
    invalidateItem(kIdcPreview, erase);
}

void MyMFCDialog::showPreviewAgain() {
  if (parts.preview && ready) parts.preview->showAgain();
}

RenderWorker* MyMFCDialog::renderWorker() { return parts.preview ? parts.preview->renderWorker() : nullptr; }

void MyMFCDialog::refreshPreview() {
  procForProxy();
  displayProxy(false);
}

// ---- Commands ------------------------------------------------------------------------------

void MyMFCDialog::OnOK() {
  // A value that could not be taken keeps the dialog open, its message shown.
  if (!ControlsToParams(true)) return;
  EndDialog(ui::kIdOk);
}

void MyMFCDialog::OnCancel() { EndDialog(ui::kIdCancel); }

void MyMFCDialog::takeSnapshot(Snapshot& snapshot) {
  // Alt+1 and Alt+2 leave the focus where it is: a value being typed is
  // taken first, as the snapshot buttons' click takes it.
  if (!ControlsToParams(true)) return;
  if (params) snapshot.params = *params;
  snapshot.valid = params != nullptr;
  UpdateButtons();
}

void MyMFCDialog::recall(const Snapshot& snapshot) {
  if (!snapshot.valid || !params) return;
  modeBeforeEdgesTab = -1;  // the snapshot's mode is the one the user chose
  *params = snapshot.params;
  ParamsToControls();
  UpdateAllData(false);
  refreshPreview();
}

void MyMFCDialog::resetAll() {
  refreshAllowed = false;
  struct Allow {
    bool& flag;
    ~Allow() { flag = true; }
  } allow{refreshAllowed};
  for (ParamPage* p : pagesInClassOrder()) p->ResetDefaults();
  UpdateAllData(false);
  refreshPreview();
}

void MyMFCDialog::resetTab() {
  const size_t tab = size_t(currentTab());
  if (tab < parts.pages.size() && parts.pages[tab]) parts.pages[tab]->ResetDefaults();
  UpdateAllData(false);
  refreshPreview();
}

void MyMFCDialog::lucky(int tab) {
  if (!params || !parts.randomize) return;
  if (tab < 0) {
    parts.randomize(*params, 100);
    ParamsToControls();
  } else {
    parts.randomize(*params, tab);
    if (size_t(tab) < parts.pages.size() && parts.pages[size_t(tab)]) parts.pages[size_t(tab)]->ParamsToControls(true);
  }
  UpdateAllData(false);
  refreshPreview();
}

void MyMFCDialog::showPreferences() {
  CDialgPref pref;
  pref.skin = skin;
  pref.popupHelp = popupHelp ? 1 : 0;
  pref.fastPan = fastPan ? 1 : 0;
  if (pref.DoModal() != ui::kIdOk) return;
  fastPan = pref.fastPan != 0;
  if (pref.skin != skin) {
    skin = pref.skin;
    invalidate(true);
  }
  if ((pref.popupHelp != 0) != popupHelp) ShowToolTips(pref.popupHelp != 0);
}

void MyMFCDialog::showAbout() {
  char text[512];
  std::snprintf(text, sizeof text, "%s  -  Version: %d.%d.%d\n\n%s\n%s", kAppName, kVersionMajorNumber,
                kVersionMinorNumber, kVersionRevisionNumber,
                "Copyright (C) Kelvane Studio. All rights reserved.", kProductWebPage);
  win::messageBox(text, kAppName, win::kMbOk | win::kMbIconInformation);
}

bool MyMFCDialog::OnCommand(int id) {
  switch (id) {
    case kIdcZoomOut:
    case kIdcZoomIn:
    case kIdcZoomFit:
    case kIdcZoom100:
      if (parts.preview) parts.preview->zoomCommand(id);
      return true;
    case kIdcCombine:
    case kIdcBase:
    case kIdcEdges:
      // The user's own choice: leaving the Edges tab keeps it.
      modeBeforeEdgesTab = -1;
      // A value that could not be taken has shown its message: no render.
      if (UpdateAllData(true)) refreshPreview();
      return true;
    case kIdcResetAll:
      resetAll();
      return true;
    case kIdcResetTab:
      resetTab();
      return true;
    case kIdcRefresh:
      if (parts.presets) parts.presets->command(id);
      return true;
    case kIdcSnap1:
      takeSnapshot(snapshot1);
      return true;
    case kIdcSnap2:
      takeSnapshot(snapshot2);
      return true;
    case kIdcRecall1:
      recall(snapshot1);
      return true;
    case kIdcRecall2:
      recall(snapshot2);
      return true;
    case kCmdPreference:
      showPreferences();
      return true;
    case kCmdPresetSave:
    case kCmdPresetDelete:
    case kCmdPresetImport:
    case kCmdPresetExport:
    case kCmdPresetImportLink:
    case kCmdToggleList:
      if (parts.presets) parts.presets->command(id);
      return true;
    case kCmdTechSupport:
      win::shellOpen(kSupportPage);
      return true;
    case kCmdOnlineResource:
      win::shellOpen(kProductWebPage);
      return true;
    case kCmdCheckUpdate:
      if (parts.checkUpdate) {
        ui::WaitCursor wait;
        parts.checkUpdate();
      }
      return true;
    case kCmdAbout:
      showAbout();
      return true;
    case kCmdUsersGuide:
      if (!guidePath.empty()) win::shellOpen(guidePath);
      return true;
    case kCmdCopySettings:
      if (parts.showSettingsText) parts.showSettingsText(*this);
      return true;
    case kCmdLucky:
      lucky(currentTab());
      return true;
    case kCmdVeryLucky:
      lucky(-1);
      return true;
    default:
      return ui::Dialog::OnCommand(id);
  }
}

// ---- Notifications and keys ---------------------------------------------------------------------

void MyMFCDialog::tabChanged(int tab) {
  if (tab != previousTab) {
    // Looking at the Edges tab shows the edges; leaving it gives back the
    // mode it replaced, unless a mode was chosen meanwhile.
    bool changed = false;
    if (tab == kEdgesTab) {
      modeBeforeEdgesTab = outputModeRadio != 2 ? outputModeRadio : -1;
      changed = outputModeRadio != 2;
      outputModeRadio = 2;
    } else if (previousTab == kEdgesTab) {
      if (modeBeforeEdgesTab >= 0 && outputModeRadio == 2) {
        outputModeRadio = modeBeforeEdgesTab;
        changed = true;
      }
      modeBeforeEdgesTab = -1;
    }
    if (changed) {
      UpdateAllData(false);
      refreshPreview();
    }
  }
  UpdateButtons();
  previousTab = tab;
}

void MyMFCDialog::presetSelected(int item) {
  if (presetCatalog.isListed(selectedPreset) && selectedPreset < presetList.count())
    presetList.setItemText(selectedPreset, presetCatalog.name(selectedPreset));
  if (presetCatalog.isListed(item) && item < presetList.count())
    presetList.setItemText(item, "***" + presetCatalog.name(item) + "***");
  // The preset's mode is the user's choice now.
  modeBeforeEdgesTab = -1;
  if (parts.presets) parts.presets->readPreset(item, true);
  selectedPreset = item;
}

bool MyMFCDialog::OnNotify(const ui::Notify& n) {
  // The dialog's own scroll messages wait for the end of its start-up.
  if (n.code == ui::NotifyCode::HScroll && !ready) return true;
  if (n.id == kIdcTabs && n.code == ui::NotifyCode::SelChange) tabChanged(n.index);
  if (n.id == kIdcPresetList && n.code == ui::NotifyCode::ItemChanged && n.selected) presetSelected(n.index);
  return ui::Dialog::OnNotify(n);
}

bool MyMFCDialog::PreTranslateMessage(const ui::KeyMessage& m) {
  if (int command = ui::translateAccelerator(kAccelMain, m)) {
    OnCommand(command);
    return true;
  }
  return holdButton.onSpaceBar(m);
}

// ---- Window messages -----------------------------------------------------------------------------

void MyMFCDialog::OnTimer(int id) {
  if (id == kPreviewWorkTimer) {
    if (ready && parts.preview) parts.preview->renderStep();
    if (!ready || !parts.preview || !parts.preview->renderPending()) KillTimer(id);
    return;
  }
  if (id == kThumbnailWorkTimer) {
    KillTimer(id);  // set again when the step is held back again
    if (ready && parts.presets) parts.presets->thumbnailStep();
    return;
  }
  traceWriteInt("KM Dlg OnTimer", id);
  if (id != timerId) return;
  KillTimer(id);
  timerId = 0;
  if (ready && parts.preview) parts.preview->firstRender();
}

void MyMFCDialog::OnPosted(int id) {
  if (id == kPreviewWorkPost && ready && parts.preview) parts.preview->renderStep();
  if (id == kThumbnailWorkPost && ready && parts.presets) parts.presets->thumbnailStep();
}

void MyMFCDialog::OnSize(int width, int height) {
  (void)width;
  (void)height;
  // One render half a second after the last size change; "-" and "Fit"
  // follow the fit zoom of the new size at once.
  if (ready) {
    timerId = SetTimer(kPreviewTimer, kPreviewDelayMs);
    UpdateButtons();
  }
  traceWriteString("KM Dlg OnSize - end", ready ? "ready" : "not ready");
}

void MyMFCDialog::OnMouse(const ui::MouseMessage& message) {
  if (parts.preview) parts.preview->onMouse(message);
}

// Losing the focus lets go of the hold: its release would go elsewhere.
void MyMFCDialog::OnActivate(bool active) {
  if (!active) holdButton.release();
}

void MyMFCDialog::OnPaintItem(int id, ui::PaintContext& context) {
  if (parts.preview) parts.preview->onPaintItem(id, context);
}

void MyMFCDialog::OnDestroy() {
  if (parts.placement) parts.placement->save();
  DestroyToolTip(tooltip);
  KillTimer(kPreviewWorkTimer);
  KillTimer(kThumbnailWorkTimer);
  // The thumbnails' renders are dropped with the preview's.
  if (parts.presets) parts.presets->dropThumbnails();
  if (parts.preview) parts.preview->stopRendering();
  ready = false;
  holdButton.held = false;
  holdButton.showPreview = nullptr;
  dragMode = 0;
  lastMouseX = lastMouseY = -1;
}

}  // namespace plugin
