// What the main dialog takes from the services built beside it: the
// preview with its zoom, pan and navigator, the three tab pages, the
// presets, the placement store and three menu services. The dialog calls
// them at the points its own steps name; a part that a build does not have
// is simply left out (the dialog then does without it: no preview, empty
// tabs, no presets, no stored placement, menu items that do nothing).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "plugin/core/filter_params.h"

namespace plugin {

class DialogFace;
class MyMFCDialog;
class RenderWorker;

// The preview in control 1002, its zoom and pan, and the navigator 1100.
class PreviewPart {
 public:
  virtual ~PreviewPart() = default;
  virtual double getFitZoom() = 0;
  virtual void setZoom(double zoom) = 0;
  virtual void SetupFilterRecordForProxy() = 0;
  // The engine run on the rectangle in force (no progress callback): 1
  // done, 0 cancelled. The dialog has taken the controls into the block.
  virtual int render() = 0;
  // A render may finish later, off the dialog's thread (the preview's do):
  // the dialog's timer takes what has finished and shows the picture when
  // it is complete; false when nothing was taken.
  virtual bool renderStep() { return false; }
  virtual bool renderPending() const { return false; }
  // Drops what is pending and waits for a render in flight (the dialog goes).
  virtual void stopRendering() {}
  // The worker that renders off the dialog's thread, which other renders of
  // the dialog share: the preset thumbnails queue on its thumbnail lane.
  // The preview's is started at this first use and is never null (a thread
  // that cannot start is raised); null only from a part that renders on
  // the dialog's thread alone.
  virtual RenderWorker* renderWorker() { return nullptr; }
  virtual void displayProxy(bool erase) = 0;
  // The picture on show back into the host's output buffer of the view,
  // after another request came between (no render).
  virtual void showAgain() {}
  // The zoom commands 1006 to 1009.
  virtual void zoomCommand(int id) = 0;
  virtual void setupNavigator() = 0;
  // What the one-shot timer does half a second after start-up or resizing.
  virtual void firstRender() = 0;
  // The first picture rendered and shown before the dialog shows (its
  // thread waits for the engine then, and never once the dialog is up), so
  // the dialog opens on a filtered picture: after the placement is
  // restored, at the zoom firstRender will find (the fit zoom of the
  // restored size when it is larger), so the timer changes nothing.
  virtual void renderBeforeShowing() {}
  virtual void onMouse(const ui::MouseMessage& message) = 0;
  virtual void onPaintItem(int id, ui::PaintContext& context) = 0;
};

// One tab page: a child dialog (resource 1004, 1006 or 1005) and its moves
// between the controls and the parameter block.
class ParamPage {
 public:
  virtual ~ParamPage() = default;
  virtual ui::Dialog& page() = 0;
  virtual void ParamsToControls(bool setUp) = 0;
  virtual void ControlsToParams() = 0;
  virtual void ResetDefaults() = 0;
  virtual void ShowToolTips(bool on) = 0;
};

// The preset list 1084 with thumbnails, and the preset commands, over the
// dialog's presetCatalog.
class PresetPart {
 public:
  virtual ~PresetPart() = default;
  // Fills the list (names, and thumbnails unless listOnly); the listed count.
  virtual int loadThumbNails() = 0;
  // Loads listed preset i into the controls (and with refresh renders and
  // shows the preview); 0 when i is not listed, else 1.
  virtual int readPreset(int i, bool refresh) = 0;
  // "Refresh" (1027) and the commands of the preset menu.
  virtual void command(int id) = 0;
  // The thumbnails render off the dialog's thread: the dialog's timer
  // shows those that have come (true when one was shown) while some are
  // still to come.
  virtual bool thumbnailStep() { return false; }
  virtual bool thumbnailsPending() const { return false; }
  // The thumbnails still to come are not wanted any more (the dialog goes).
  virtual void dropThumbnails() {}
};

// The remembered window placement.
class PlacementPart {
 public:
  virtual ~PlacementPart() = default;
  virtual void enable(const std::string& section) = 0;  // also restores
  virtual void save() = 0;                              // when the window goes
};

struct DialogParts {
  std::unique_ptr<PreviewPart> preview;
  std::vector<std::unique_ptr<ParamPage>> pages;  // tab order: Dravel, Adjust, Edges
  std::unique_ptr<PresetPart> presets;
  std::unique_ptr<PlacementPart> placement;
  // "Check Update..."; the dialog shows the wait cursor around it.
  std::function<void()> checkUpdate;
  // "Copy Settings to Clipboard...": the settings text in its own dialog.
  std::function<void(DialogFace&)> showSettingsText;
  // Random values into the block for a tab (0, 1, 2) or all of them (100).
  std::function<void(FilterParams&, int)> randomize;
};

using DialogPartsFactory = std::function<void(MyMFCDialog&, DialogParts&)>;

}  // namespace plugin
