// The main dialog's live preview in static 1002: its zoom and pan, the
// host request for the visible part, the engine render of it, the drawing
// through the host's display procedure, the panning in the preview and in
// the navigator, and the navigator's set-up and paint. The arithmetic is
// preview_math.h; the dialog's members hold the state (zoom, pans, drag,
// guards), as the dialog's other parts read them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/filter.h"
#include "platform/ui/ui.h"
#include "plugin/dialog/dialog_parts.h"
#include "plugin/preview/preview_faithful.h"
#include "plugin/preview/preview_math.h"
#include "plugin/preview/render_worker.h"

namespace plugin {

class DialogFace;

class DialogPreview : public PreviewPart {
 public:
  explicit DialogPreview(DialogFace& dialog) : d_(dialog) {}
  ~DialogPreview() override;

  // The client rectangle of the preview control; false when it is 3 pixels
  // or less either way.
  bool getProxyRect(ui::Rect& rect) const;

  double getFitZoom() override;
  void setZoom(double zoom) override;
  void SetupFilterRecordForProxy() override;
  int render() override;
  bool renderStep() override;
  bool renderPending() const override { return pending_; }
  bool waitForRender(int ms) override;
  bool rendering() const override { return worker_ && worker_->busy(RenderLane::preview); }
  void stopRendering() override;
  RenderWorker* renderWorker() override { return &worker(); }
  void displayProxy(bool erase) override;
  void zoomCommand(int id) override;
  void setupNavigator() override;
  void firstRender() override;
  void onMouse(const ui::MouseMessage& message) override;
  void onPaintItem(int id, ui::PaintContext& context) override;

  // The mode text while a render is pending.
  static constexpr const char* kRenderingText = "Rendering...";

 private:
  void zoomOut();
  void zoomIn();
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
  // At step 1: the final's tiles under the view, into the host's output
  // buffer of the view when all are kept, else handed to the worker with
  // the picture before kept on show; false when the view is not served
  // that way.
  bool renderFinalTiles(int& result);
  // The input of one of the block's tiles into a job for the worker, the
  // view back in force after it; false when the host did not deliver it.
  bool gatherTile(const TileBlock& tile, RenderJob& job);
  // The next tile still to go to the worker, if any; true when one went.
  bool gatherNext();
  // The view in force rendered on its own by the worker (while it is busy,
  // so the dialog does not wait for it).
  int renderViewDetached();
  // The engine parameters of the block in force, as the renders' key.
  std::vector<uint8_t> engineKey() const;
  RenderWorker& worker();
  // The host's output buffer of the view in force: the picture shown last
  // when it is of this view and step, else the unfiltered input.
  void showPictureBefore();
  // Keeps what the host's output buffer of the view in force holds now as
  // the picture shown.
  void keepShown();
  // The composed tiles' view into the host's output buffer.
  void showFaithful();
  // A render of the view in force is pending (as the final's tiles, or as
  // the view alone): the mode text says so and the timer collects the
  // worker's renders.
  void beginPending(bool tiles);
  // Nothing pending any more (the worker's queue dropped when `cancel`).
  void endPending(bool cancel);
  // The pending state back to nothing (the timer and the text left alone).
  void clearPending();
  void showModeText();
  // Takes the worker's finished renders; true when one was kept.
  bool collectFinished();

  DialogFace& d_;
  DragPan drag_;
  FaithfulView faithful_;
  std::unique_ptr<RenderWorker> worker_;
  uint64_t ticket_ = 0;          // the newest render request's
  bool pending_ = false;         // a render of pendingView_ to come
  bool pendingTiles_ = false;    // it comes as the final's tiles, else as the view alone
  host::Rect16 pendingView_{};
  std::vector<uint8_t> pendingKey_;  // the engine parameters it renders with
  int pendingStep_ = 1;
  std::vector<TileBlock> toGather_;  // the block's tiles whose input is still to be copied
  std::vector<uint8_t> viewResult_;  // the view rendered alone, when it came
  bool viewResultReady_ = false;
  struct Shown {
    bool valid = false;
    host::Rect16 view{};
    int step = 1;
    std::vector<uint8_t> pixels;  // packed rows
  } shown_;
};

}  // namespace plugin
