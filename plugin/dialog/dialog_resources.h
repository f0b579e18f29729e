// The numbered resources of the filter dialog: the main dialog's template,
// the preference dialog, the two popup menus, the accelerator table and the
// popup-help strings, registered with the window layer on first use.
#pragma once

#include "plugin/core/filter_params.h"

namespace plugin {

enum : int {
  // Dialogs, menus, accelerators.
  kIddMain = 1000,
  kIddPreference = 1021,
  kIddSettingsText = 1012,
  kIddSavePreset = 1011,
  kIddImportLink = 1023,
  kIddPageDravel = kPageDravel,  // tab pages, built by their own files
  kIddPageEdges = kPageEdges,
  kIddPageAdjust = kPageAdjust,
  kMenuMain = 1019,
  kMenuPreset = 1020,
  kAccelMain = 1016,

  // Controls of the main dialog.
  kIdcMenu = 4,
  kIdcPreview = 1002,
  kIdcZoomOut = 1006,
  kIdcZoomIn = 1007,
  kIdcZoomFit = 1008,
  kIdcZoom100 = 1009,
  kIdcTabs = 1014,
  kIdcHold = 1016,
  kIdcCombine = 1017,  // first of the output-mode radio group
  kIdcBase = 1018,
  kIdcResetAll = 1019,
  kIdcResetTab = 1020,
  kIdcEdges = 1021,
  kIdcZoomPercent = 1023,
  kIdcRefresh = 1027,
  kIdcPercentSign = 1036,
  kIdcSnap1 = 1073,
  kIdcSnap2 = 1074,
  kIdcRecall1 = 1075,
  kIdcRecall2 = 1076,
  kIdcPreviewMode = 1080,
  kIdcPreviewModeLabel = 1081,
  kIdcPresetList = 1084,
  kIdcModeGroup = 1090,
  kIdcPresetMenu = 1093,
  kIdcNavigator = 1100,

  // Controls of the preference dialog.
  kIdcPrefPopupHelp = 1020,
  kIdcPrefFastPan = 1024,

  // Controls of the settings-text dialog.
  kIdcSettingsText = 1084,
  kIdcCopyAndClose = 4,

  // Controls of the save-preset and import-link dialogs.
  kIdcPresetName = 1021,
  kIdcPresetDescription = 1022,
  kIdcPresetLink = 1096,

  // Menu commands.
  kCmdPreference = 32776,
  kCmdPresetSave = 32779,
  kCmdPresetDelete = 32780,
  kCmdPresetImport = 32781,
  kCmdPresetExport = 32782,
  kCmdTechSupport = 32783,
  kCmdOnlineResource = 32784,
  kCmdCheckUpdate = 32785,
  kCmdAbout = 32786,
  kCmdUsersGuide = 32788,
  kCmdPresetImportLink = 32796,
  kCmdCopySettings = 32798,
  kCmdLucky = 32801,
  kCmdVeryLucky = 32804,
  kCmdToggleList = 32805,
};

struct ToolEntry {
  int controlId;
  int stringId;
};

// The main dialog's popup help, in the order it is added.
constexpr int kMainToolCount = 21;
extern const ToolEntry kMainTools[kMainToolCount];

// Registers the resources above (once; later calls do nothing).
void ensureDialogResources();

}  // namespace plugin
