// The main dialog's live preview in static 1002: its zoom and pan, the
// host request for the visible part, the drawing through the host's display
// procedure, the panning in the preview and in the navigator, and the
// navigator's set-up and paint. The arithmetic is preview_math.h. The zoom,
// pans, drag and guards are the dialog's members (DialogFace), which its
// other parts read too; the renders, their worker and the picture shown
// are PreviewRender's (preview_render.h), which this part owns and answers
// for the dialog. Everything here runs on the dialog's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/filter.h"
#include "platform/ui/ui.h"
#include "plugin/dialog/dialog_parts.h"
#include "plugin/preview/preview_math.h"
#include "plugin/render/preview_render.h"

namespace plugin {

class DialogFace;

class DialogPreview : public PreviewPart, private PreviewRender::Owner {
 public:
  explicit DialogPreview(DialogFace& dialog) : d_(dialog), render_(*this) {}
  ~DialogPreview() override;

  // The client rectangle of the preview control; false when it is 3 pixels
  // or less either way.
  bool getProxyRect(ui::Rect& rect) const;

  double getFitZoom() override;
  void setZoom(double zoom) override;
  void SetupFilterRecordForProxy() override;
  int render() override;
  bool renderStep() override { return render_.step(); }
  bool renderPending() const override { return render_.pending(); }
  void stopRendering() override;
  RenderWorker* renderWorker() override { return &render_.worker(); }
  void displayProxy(bool erase) override;
  void showAgain() override { render_.showAgain(); }
  void zoomCommand(int id) override;
  void setupNavigator() override;
  void firstRender() override;
  void renderBeforeShowing() override;
  void onMouse(const ui::MouseMessage& message) override;
  void onPaintItem(int id, ui::PaintContext& context) override;

  // The mode text while a render is pending.
  static constexpr const char* kRenderingText = "Rendering...";

 private:
  // The zoom commands' sequence around `choose`, which sets the zoom from
  // the one in force.
  void zoomWith(const std::function<void(double)>& choose, bool erase);
  // The start-up timer's zoom: the fit zoom when it is larger than the
  // zoom in force, with the buttons and the view that follow it.
  void raiseToFitZoom();
  // setZoom(zoom), and setZoom(otherwise) when that did not move the zoom.
  void setZoomOr(double zoom, double otherwise);
  // What depends on the zoom and the fit zoom: the buttons and the mode text.
  void showZoomState();
  // "Rendering..." while a render is pending, else "Approx." or "Normal".
  std::string modeText() const;
  // How the view of the zoom and pan in force fills the preview p.
  PaintLayout shownLayout(const ui::Rect& p) const;
  void paintPreview(ui::PaintContext& context);
  void mouseDown(ui::Point point);
  void mouseMove(ui::Point point);
  void mouseUp();
  void startDrag();

  // PreviewRender::Owner
  host::FilterRecord* record() override;
  bool ready() const override;
  bool busy() const override;
  bool dragging() const override;
  std::function<void()> stepPoster() override;
  void collectEvery(int ms) override;
  void stopCollecting() override;
  void pendingChanged() override;
  void showRendered() override;

  void showModeText();

  DialogFace& d_;
  DragPan drag_;
  PreviewRender render_;
};

}  // namespace plugin
