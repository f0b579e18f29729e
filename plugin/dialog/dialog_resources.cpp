/*
 * Builds the filter dialog's resources in code and registers them with the window layer: five
 * dialog templates, two popup menus, one accelerator table, the main dialog's popup-help strings
 * and an icon. The builder functions only return values. ensureDialogResources is the single entry
 * point that hands each value to its add function, once per process. kMainTools ties each
 * main-dialog control to the id of its help string. Those string ids are the ones addStrings
 * registers, listed in the same order, so a help text is changed in addStrings under the id that
 * kMainTools names.
 */
#include "plugin/dialog/dialog_resources.h"

#include <mutex>

#include "platform/ui/resources.h"
#include "plugin/dialog/dialog_icon.h"

namespace plugin {

using namespace ui;

// Each entry pairs a main-dialog control with the string id of its help text, and addStrings
// registers all 21 of these ids. Controls left out here, such as the preview, the navigator, the
// zoom percent edit and the labels, get no entry.
const ToolEntry kMainTools[kMainToolCount] = {
    {kIdcPresetList, 1037}, {kIdcPresetMenu, 1035}, {kIdcSnap1, 1029},   {kIdcSnap2, 3024},     {kIdcRecall1, 1030},
    {kIdcRecall2, 1031},    {kIdcCombine, 1042},    {kIdcBase, 1043},    {kIdcEdges, 1044},     {kIdcResetTab, 1032},
    {kIdcResetAll, 1013},   {kIdcHold, 1020},       {kIdcTabs, 1014},    {kIdcZoomIn, 1015},    {kIdcZoomOut, 1016},
    {kIdcZoomFit, 1025},    {kIdcZoom100, 1026},    {kIdOk, 1018},       {kIdCancel, 1019},     {kIdcMenu, 1036},
    {kIdcRefresh, 1039},
};

namespace {

// Only the main dialog sets d.style, to kDialogResizable; the other builders leave style as a
// default DialogTemplate has it.
DialogTemplate mainDialog() {
  DialogTemplate d;
  d.id = kIddMain;
  d.caption = "Kelvane Dravel 2";
  d.width = 645;
  d.height = 347;
  d.font = "MS Sans Serif";
  d.pointSize = 8;
  d.style = kDialogResizable;
  // Places and sizes leave room for this system's fonts, whose texts run
  // wider than the original's: the mode group and its buttons, the button
  // column on the right and the preview-mode label are wider.
  using K = ControlKind;
  // Each control reads as id, kind, text, then left, top, width, height and style. The bottom row
  // fits under the preset list: the list runs from top 2 for 329 units to 331, and the buttons
  // start at 333 and, being 12 high, end at 345, within the dialog's height of 347. Combine
  // carries kStyleGroup as the first of the radio group. Reset Tab carries it again right after
  // Edges, which closes the group at three buttons.
  d.controls = {
      {kIdcPresetList, K::ListView, "", 2, 2, 182, 329, kStyleBorderSelect},
      {kIdcRefresh, K::PushButton, "Refresh", 2, 333, 32, 12, kStyleNone},
      {kIdcPresetMenu, K::PushButton, "Preset...", 36, 333, 33, 12, kStyleNone},
      {kIdcSnap1, K::PushButton, "Snap1", 72, 333, 28, 12, kStyleNone},
      {kIdcSnap2, K::PushButton, "Snap2", 100, 333, 28, 12, kStyleNone},
      {kIdcRecall1, K::PushButton, "Recall1", 128, 333, 28, 12, kStyleNone},
      {kIdcRecall2, K::PushButton, "Recall2", 156, 333, 28, 12, kStyleNone},
      {kIdcCombine, K::RadioButton, "Combine", 189, 267, 40, 10, kStyleGroup},
      {kIdcBase, K::RadioButton, "Base", 189, 282, 32, 10, kStyleNone},
      {kIdcEdges, K::RadioButton, "Edges", 189, 296, 36, 10, kStyleNone},
      {kIdcResetTab, K::PushButton, "Reset Tab", 190, 317, 46, 13, kStyleGroup},
      {kIdcResetAll, K::PushButton, "Reset All", 190, 332, 46, 13, kStyleNone},
      {kIdcZoomOut, K::PushButton, "-", 187, 231, 16, 11, kStyleNone},
      {kIdcZoomIn, K::PushButton, "+", 203, 231, 16, 11, kStyleNone},
      {kIdcZoomFit, K::PushButton, "Fit", 224, 231, 23, 11, kStyleNone},
      {kIdcZoom100, K::PushButton, "100%", 248, 231, 23, 11, kStyleNone},
      {kIdcHold, K::PushButton, "View Original Image", 377, 231, 97, 14, kStyleNone},
      {kIdcMenu, K::PushButton, "Menu...", 614, 331, 30, 14, kStyleNone},
      {kIdCancel, K::PushButton, "Cancel", 614, 290, 30, 17, kStyleNone},
      {kIdOk, K::DefPushButton, "OK", 614, 261, 30, 25, kStyleNone},
      {kIdcPreview, K::Picture, "", 188, 2, 455, 228, kStyleBorder},
      {kIdcTabs, K::TabControl, "", 241, 250, 285, 95, kStyleNone},
      {kIdcZoomPercent, K::Edit, "", 274, 233, 23, 12, kStyleReadOnly | kStyleRight | kStyleDigits},
      {kIdcPercentSign, K::Label, "%", 300, 233, 8, 8, kStyleNone},
      {kIdcPreviewModeLabel, K::Label, "Preview Mode: ", 532, 232, 58, 8, kStyleNone},
      {kIdcPreviewMode, K::Label, "Normal", 590, 232, 53, 8, kStyleNone},
      {kIdcModeGroup, K::GroupBox, "Mode", 186, 253, 54, 57, kStyleNone},
      {kIdcNavigator, K::Picture, "", 529, 262, 83, 83, kStyleBorder},
  };
  return d;
}

DialogTemplate preferenceDialog() {
  DialogTemplate d;
  d.id = kIddPreference;
  d.caption = "Preference";
  d.width = 186;
  d.height = 66;
  d.font = "MS Sans Serif";
  d.pointSize = 8;
  using K = ControlKind;
  // The static controls that the code never looks up take -1, so several of them, here and in the
  // dialogs below, share that id.
  d.controls = {
      {kIdOk, K::DefPushButton, "OK", 129, 7, 50, 14, kStyleNone},
      {kIdCancel, K::PushButton, "Cancel", 129, 24, 50, 14, kStyleNone},
      {-1, K::GroupBox, "Others", 7, 7, 112, 50, kStyleNone},
      {kIdcPrefPopupHelp, K::CheckBox, "Enable popup help", 15, 22, 96, 10, kStyleGroup},
      {kIdcPrefFastPan, K::CheckBox, "Pan preview faster", 15, 38, 96, 10, kStyleNone},
  };
  return d;
}

DialogTemplate settingsTextDialog() {
  DialogTemplate d;
  d.id = kIddSettingsText;
  d.caption = "Parameter Setting";
  d.width = 260;
  d.height = 172;
  d.font = "MS Sans Serif";
  d.pointSize = 8;
  using K = ControlKind;
  // Copy to Clipboard and Close has kIdcCopyAndClose, the one id that CDiagParam::OnCommand
  // handles itself. Close carries kIdOk and goes on to the base dialog's command handling.
  d.controls = {
      {kIdcSettingsText, K::Edit, "", 7, 7, 246, 110, kStyleMultiLine | kStyleReadOnly | kStyleVScroll},
      {-1, K::Label,
       "To share parameters, click \"Copy to Clipboard\" button,\nthen paste (Ctrl-V) above into your email/posting.", 7,
       122, 246, 18, kStyleNone},
      {kIdcCopyAndClose, K::PushButton, "Copy to Clipboard and Close", 7, 150, 110, 14, kStyleNone},
      {kIdOk, K::DefPushButton, "Close", 203, 150, 50, 14, kStyleNone},
  };
  return d;
}

DialogTemplate savePresetDialog() {
  DialogTemplate d;
  d.id = kIddSavePreset;
  d.caption = "Save Current Settings As A Preset";
  d.width = 250;
  d.height = 110;
  d.font = "MS Sans Serif";
  d.pointSize = 8;
  using K = ControlKind;
  // The name is a single-line edit, while the description is multi-line with a vertical scroll
  // bar, so longer descriptions scroll inside the 34-unit box.
  d.controls = {
      {-1, K::Label, "Enter a preset name:", 7, 7, 236, 8, kStyleNone},
      {kIdcPresetName, K::Edit, "", 7, 18, 236, 12, kStyleNone},
      {-1, K::Label, "Enter a description:", 7, 36, 236, 8, kStyleNone},
      {kIdcPresetDescription, K::Edit, "", 7, 47, 236, 34, kStyleMultiLine | kStyleVScroll},
      {kIdOk, K::DefPushButton, "OK", 136, 89, 50, 14, kStyleNone},
      {kIdCancel, K::PushButton, "Cancel", 193, 89, 50, 14, kStyleNone},
  };
  return d;
}

DialogTemplate importLinkDialog() {
  DialogTemplate d;
  d.id = kIddImportLink;
  d.caption = "Import Preset from Internet";
  d.width = 300;
  d.height = 76;
  d.font = "MS Sans Serif";
  d.pointSize = 8;
  using K = ControlKind;
  d.controls = {
      {-1, K::Label, "Please enter or paste (Ctrl-V) an Internet link:", 7, 7, 286, 8, kStyleNone},
      {kIdcPresetLink, K::Edit, "", 7, 18, 286, 12, kStyleNone},
      {-1, K::Label, "Example: http://www.kelvanestudio.example/presets/example.kpp", 7, 36, 286, 8, kStyleNone},
      {kIdOk, K::DefPushButton, "OK", 186, 55, 50, 14, kStyleNone},
      {kIdCancel, K::PushButton, "Cancel", 243, 55, 50, 14, kStyleNone},
  };
  return d;
}

// The menu is one top entry with id 0 whose items form the popup; each item is a command id, its
// text and its own sub-items, empty here.
MenuTemplate mainMenu() {
  return {kMenuMain,
          {{0,
            "Menu",
            {{kCmdPreference, "Preference...", {}},
             {kCmdCheckUpdate, "Check Update...", {}},
             {0, "", {}},
             {kCmdUsersGuide, "User's Guide...", {}},
             {kCmdTechSupport, "Tech Support...", {}},
             {kCmdOnlineResource, "Online Resource...", {}},
             {kCmdAbout, "About...", {}},
             {0, "", {}},
             {kCmdCopySettings, "Copy Settings to Clipboard...", {}},
             {kCmdLucky, "I'm feeling lucky!", {}},
             {kCmdVeryLucky, "I'm feeling very lucky!", {}}}}}};
}

MenuTemplate presetMenu() {
  return {kMenuPreset,
          {{0,
            "Preset",
            {{kCmdToggleList, "Toggle List/Thumbnails", {}},
             {0, "", {}},
             {kCmdPresetSave, "Save...", {}},
             {kCmdPresetDelete, "Delete...", {}},
             {0, "", {}},
             {kCmdPresetImport, "Import...", {}},
             {kCmdPresetImportLink, "Import from Internet...", {}},
             {kCmdPresetExport, "Export...", {}}}}}};
}

// The system's minus and plus keys (virtual keys 189 and 187) are the keys
// that give '-' and '=' or '+' here; '+' may need Shift.
AcceleratorTable accelerators() {
  // Each key and modifier set that should act is listed on its own line. Zoom in therefore answers
  // to the equal and plus keys with or without Ctrl, and to the plus key with or without Shift.
  // '1' and '2' recall with Ctrl and snap with Alt.
  AcceleratorTable t;
  t.id = kAccelMain;
  t.entries = {
      {'1', kModCtrl, kIdcRecall1},
      {'2', kModCtrl, kIdcRecall2},
      {'1', kModAlt, kIdcSnap1},
      {'2', kModAlt, kIdcSnap2},
      {'R', kModCtrl | kModAlt, kIdcResetAll},
      {'R', kModCtrl, kIdcResetTab},
      {'0', kModCtrl | kModAlt, kIdcZoom100},
      {'0', kModCtrl, kIdcZoomFit},
      {kKeyMinus, kModNone, kIdcZoomOut},
      {kKeyMinus, kModCtrl, kIdcZoomOut},
      {kKeyEqual, kModNone, kIdcZoomIn},
      {kKeyEqual, kModCtrl, kIdcZoomIn},
      {kKeyPlus, kModNone, kIdcZoomIn},
      {kKeyPlus, kModShift, kIdcZoomIn},
      {kKeyPlus, kModCtrl, kIdcZoomIn},
      {kKeyPlus, kModCtrl | kModShift, kIdcZoomIn},
  };
  return t;
}

void addStrings() {
  // The table is a function-local static, built once. Its ids and order match the string column of
  // kMainTools.
  static const std::pair<int, const char*> strings[] = {
      {1037, "Displays all installed presets and their previews, if applicable.\n\nClick on a preset to apply it."},
      {1035, "Popup menu containing preset options."},
      {1029, "(Alt-1) Temporarily save current settings as Snapshot 1.\n\nUse Recall 1 to apply it."},
      {3024, "(Alt-2) Temporarily save current settings as Snapshot 2.\n\nUse Recall 2 to apply it."},
      {1030, "(Ctrl-1) Apply settings saved in Snapshot 1."},
      {1031, "(Ctrl-2) Apply settings saved in Snapshot 2."},
      {1042, "Result combining both base layer and edge layer."},
      {1043, "Result only has base layer"},
      {1044, "Result only has edge layer"},
      {1032, "(Ctrl-R) Reset current tab parameters to their default values."},
      {1013, "(Ctrl+Alt-R) Reset all parameters to their default values."},
      {1020, "(SPACEBAR) Click and hold to view the original image,\t\nrelease to view the filtered result."},
      {1014, "Click on each tab to switch to \t\nset different group of parameters."},
      {1015, "(+, or Ctrl-+) Zoom preview in."},
      {1016, "(-, or Ctrl--) Zoom preview out."},
      {1025, "(Ctrl-0) Fit the whole image in the preview."},
      {1026, "(Ctrl+Alr-0) Preview the image full size at 100% resolution."},
      {1018, "Close the filter dialog and start\t\nprocessing the image."},
      {1019, "Cancel filtering operation."},
      {1036, "Popup menu containing preferences and other options."},
      {1039, "Adjusts preset thumbnail position to match the position of the main preview."},
  };
  // Each text is registered under its numeric id, the same id that kMainTools stores for the
  // control it helps.
  for (const auto& [id, text] : strings) addStringResource(id, text);
}

}  // namespace

void ensureDialogResources() {
  // std::call_once runs the lambda once even when several threads call at the same time. If the
  // lambda throws, the flag stays unset and the next call tries again.
  static std::once_flag once;
  std::call_once(once, [] {
    addDialogResource(mainDialog());
    addDialogResource(preferenceDialog());
    addDialogResource(settingsTextDialog());
    addDialogResource(savePresetDialog());
    addDialogResource(importLinkDialog());
    addMenuResource(mainMenu());
    addMenuResource(presetMenu());
    addAcceleratorResource(accelerators());
    addStrings();
    addIconResource(dialogIcon());
  });
}

}  // namespace plugin
