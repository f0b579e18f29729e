/*
 * Builds the navigator's small unfiltered copy of the filter area and paints it with a red frame
 * around the part the preview shows. setup asks the host for the rectangle from the origin to the
 * filter rectangle's bottom-right at a sampling step fitted to the window, then copies what comes
 * back into a bottom-up 24-bit buffer and records its width, height and stride. paint stretches
 * that buffer into the paint area and draws the frame from the input rectangle in force, mapped
 * through scale. Until setup has filled the buffer, paint draws nothing.
 */
#include "plugin/dialog/dialog_navigator.h"

#include <new>

#include "plugin/core/plugin_app.h"
#include "plugin/core/plugin_errors.h"
#include "plugin/core/trace.h"
#include "plugin/preview/preview_math.h"

namespace plugin {

namespace {

constexpr uint32_t kFrameColour = 0xFF0000;
constexpr int kFramePen = 3;

}  // namespace

int CNavWnd::setup() {
  CMFCPlugInApp& app = theApp();
  if (!app.filterRecord || !attached()) return 1;
  const ui::Rect client = clientRect();
  int ft, fb, fl, fr;
  app.getFilterRect(ft, fb, fl, fr);
  const int fw = fr - fl, fh = fb - ft;
  scale = navigatorScale(client.width(), client.height(), fw, fh);
  // Without sampling the host would deliver the top-left corner at full
  // size: the whole image is asked for unsampled instead.
  const int step = app.hasSamplingSupport() ? navigatorStep(client.width(), client.height(), fw, fh) : 1;
  traceWriteInt("KM:CNavWnd setup - step", step);
  // The old picture goes before the request, so a setup that fails leaves paint with nothing to
  // draw.
  pixels_.reset();
  width_ = height_ = stride_ = 0;
  if (!app.setAllRect(0, fb, 0, fr, step)) return 1;
  const int w = app.getInRectWidth(), h = app.getInRectHeight();
  if (w <= 0 || h <= 0) return 1;
  // Each row of 3*w bytes is rounded up to a multiple of 4: w = 5 gives 15 bytes and a stride of
  // 16.
  const int32_t stride = (3 * w + 3) / 4 * 4;
  pixels_.reset(new (std::nothrow) uint8_t[size_t(stride) + size_t(stride) * size_t(h)]);
  if (!pixels_) raiseText("nav dib memory alloc error");
  width_ = w, height_ = h, stride_ = stride;
  app.copyOutRect(Dib24{pixels_.get(), stride_, width_, height_, false});
  return 1;
}

void CNavWnd::paint(ui::PaintContext& context) {
  CMFCPlugInApp& app = theApp();
  if (!pixels_ || width_ <= 0 || height_ <= 0 || !app.filterRecord) return;
  const ui::Rect area = context.area();
  const NavigatorPicture p = navigatorPicture(area.width(), area.height(), width_, height_);
  if (p.width <= 0 || p.height <= 0) return;
  context.stretchBgrBottomUp(ui::Rect{p.x0, p.y0, p.x0 + p.width, p.y0 + p.height}, width_, height_, pixels_.get(),
                             stride_);
  int ft, fb, fl, fr, it, ib, il, ir;
  app.getFilterRect(ft, fb, fl, fr);
  app.getInRect(it, ib, il, ir);
  // The frame comes from the input rectangle, its decimation and the filter rectangle's origin,
  // scaled into the picture's placement.
  const HostRect f = navigatorFrame(HostRect{it, ib, il, ir}, app.getInDec(), ft, fl, scale, p);
  const int x0 = p.x0, y0 = p.y0;
  // It is drawn one pixel inside its edges and closed by repeating the first corner.
  context.polyline({{x0 + f.left + 1, y0 + f.top + 1},
                    {x0 + f.right - 1, y0 + f.top + 1},
                    {x0 + f.right - 1, y0 + f.bottom - 1},
                    {x0 + f.left + 1, y0 + f.bottom - 1},
                    {x0 + f.left + 1, y0 + f.top + 1}},
                   kFrameColour, kFramePen);
}

}  // namespace plugin
