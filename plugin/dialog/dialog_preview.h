// The main dialog's live preview in static 1002: its zoom and pan, the
// host request for the visible part, the engine render of it, the drawing
// through the host's display procedure, the panning in the preview and in
// the navigator, and the navigator's set-up and paint. The arithmetic is
// preview_math.h; the dialog's members hold the state (zoom, pans, drag,
// guards), as the dialog's other parts read them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/filter.h"
#include "platform/ui/ui.h"
#include "plugin/dialog/dialog_parts.h"
#include "plugin/preview/preview_faithful.h"
#include "plugin/preview/preview_math.h"

namespace plugin {

class DialogFace;

class DialogPreview : public PreviewPart {
 public:
  explicit DialogPreview(DialogFace& dialog) : d_(dialog) {}

  // The client rectangle of the preview control; false when it is 3 pixels
  // or less either way.
  bool getProxyRect(ui::Rect& rect) const;

  double getFitZoom() override;
  void setZoom(double zoom) override;
  void SetupFilterRecordForProxy() override;
  int render() override;
  bool renderStep() override;
  bool renderPending() const override { return pending_; }
  void displayProxy(bool erase) override;
  void zoomCommand(int id) override;
  void setupNavigator() override;
  void firstRender() override;
  void onMouse(const ui::MouseMessage& message) override;
  void onPaintItem(int id, ui::PaintContext& context) override;

 private:
  void zoomOut();
  void zoomIn();
  // What depends on the zoom and the fit zoom: the buttons and the mode text.
  void showZoomState();
  // How the view of the zoom and pan in force fills the preview p.
  PaintLayout shownLayout(const ui::Rect& p) const;
  void paintPreview(ui::PaintContext& context);
  void mouseDown(ui::Point point);
  void mouseMove(ui::Point point);
  void mouseUp();
  void startDrag();
  // At step 1: the final's tiles under the view, into the host's output
  // buffer of the view, or the quick render with the tiles pending; false
  // when the view is not served that way.
  bool renderFinalTiles(int& result);
  // The engine parameters of the block in force, as the kept tiles' key.
  std::vector<uint8_t> engineKey() const;
  // The pending view back in force after a tile's request, showing the
  // quick picture.
  void restoreQuick();
  // The composed tiles' view into the host's output buffer.
  void showFaithful();
  // Drops the tiles still to render (the kept ones stay).
  void cancelPending();

  DialogFace& d_;
  DragPan drag_;
  FaithfulView faithful_;
  bool pending_ = false;         // tiles to render for pendingView_
  host::Rect16 pendingView_{};  // the view the quick picture shows
  std::vector<uint8_t> quick_;  // that picture, packed rows
};

}  // namespace plugin
