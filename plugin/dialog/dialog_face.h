// DialogFace: the main dialog as its parts see it (the preview, the tab
// pages, the presets and the settings text; dialog_parts.h): the state they
// share with it and the steps of it they call. MyMFCDialog (dialog_main.h)
// is the one dialog with this face; the parts include this header, not the
// whole dialog.
#pragma once

#include <string>

#include "platform/host/filter.h"
#include "platform/ui/dialog.h"
#include "plugin/core/filter_params.h"
#include "plugin/dialog/controls_buttons.h"
#include "plugin/dialog/dialog_hold.h"
#include "plugin/dialog/dialog_navigator.h"
#include "plugin/presets/preset_catalog.h"

namespace plugin {

class RenderWorker;

class DialogFace : public ui::Dialog {
 public:
  explicit DialogFace(int resourceId) : ui::Dialog(resourceId) {}

  // The timer that runs the preview's pending work again when the
  // dialog's own work held it back.
  static constexpr int kPreviewWorkTimer = 2;
  // The post that runs the preview's pending work, a piece each (poster):
  // a render has finished, or the next band of a tile's input is due.
  static constexpr int kPreviewWorkPost = 1;
  // The timer that runs the thumbnails' pending work again when the
  // dialog's own work held it back.
  static constexpr int kThumbnailWorkTimer = 3;
  // The post that runs the thumbnails' pending work, a piece each: a
  // render has finished (a thumbnail's, or a preview's the next band of
  // the thumbnails' tiles' input waited for), or that band is due.
  static constexpr int kThumbnailWorkPost = 2;

  // Given by the Start selector before the run.
  host::FilterRecord* filterRecord = nullptr;
  FilterParams* params = nullptr;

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
  bool listOnly = false;
  CUpDownButton holdButton;  // its `held`: the button or the space bar shows the unfiltered image
  int selectedPreset = -1;
  int thumbDec = 1;
  CNavWnd navigator;
  int panX = 0, panY = 0;
  int lastMouseX = -1, lastMouseY = -1;
  int dragMode = 0;

  // False when a control's value could not be taken (its message was shown).
  virtual bool UpdateAllData(bool save) = 0;
  virtual void ParamsToControls() = 0;
  // False when a control's value could not be taken (its message was shown).
  virtual bool ControlsToParams(bool update) = 0;
  virtual void UpdateButtons() = 0;
  virtual void UpdateRefreshButton() = 0;
  // The render of the preview's rectangle, and its repaint.
  virtual int procForProxy() = 0;
  virtual void displayProxy(bool erase) = 0;
  // The preview's picture back into the host's output buffer of its view,
  // after another request of the dialog's came between (no render).
  virtual void showPreviewAgain() = 0;
  // The preview's render worker, which the preset thumbnails share (see
  // PreviewPart::renderWorker); null only for a dialog built without a
  // preview part.
  virtual RenderWorker* renderWorker() = 0;
};

}  // namespace plugin
