// The preview's and the navigator's arithmetic, free of windows and hosts:
// the fit zoom, the zoom snap, the pan that keeps the centre, the host
// request for a zoom and pan, the copy of a delivered rectangle into the
// display buffer, the drag rates, and the navigator's step and frame.
//
// Zooms are 4, 3, 2, 1 or 1/n for a whole n; below 1 the host delivers the
// image sampled every n pixels. Pans are image pixels of the preview's
// top-left pixel. Rectangles are (top, bottom, left, right) like the host's.
#pragma once

#include <cstdint>

#include "platform/host/host_rect.h"

namespace plugin {

using host::HostRect;

// The largest sampling step the host rectangles and the engine take; at
// zooms below 1/64 the preview reduces the delivered pixels further itself.
constexpr int kMaxPreviewStep = 64;
// The largest reduction: the host's largest side in a preview of 4 pixels.
constexpr int kMaxPreviewReduction = 1 << 13;

// The zoom 1/n at which a filter rectangle of fw x fh fits a pw x ph
// preview, at most 1 (n at most kMaxPreviewReduction).
double fitZoom(int pw, int ph, int fw, int fh);

// The zoom that `zoom` snaps to (4, 3, 2, 1 or 1/n), never below `fit`.
double snapZoom(double zoom, double fit);

// The pan after a zoom change that keeps the image point under the
// preview's centre (`half` is half the preview's side; `offset` is where
// the picture starts in the preview, past the letterbox of a picture
// smaller than it), 0 when negative.
int panKeepingCentre(int half, int offset, double oldZoom, int oldPan, double newZoom);

// The host request for the preview at a zoom; clamps the pans so that the
// view stays inside the filter rectangle where it can, and a pan past an
// end shows the filter's outermost pixels.
struct ProxyRequest {
  HostRect rect;  // in the coordinates of the sampled image
  int step = 1;
};
ProxyRequest proxyRequest(double zoom, int pw, int ph, const HostRect& filter, int& panX, int& panY);

// How a delivered rectangle of iw x ih pixels is drawn in a pw x ph preview:
// each pixel `factor` times in both directions, width x height pixels.
struct PaintLayout {
  int factor = 1;
  int width = 0;
  int height = 0;
  int columns = 0;  // of the delivered rectangle
};
// Delivered pixels per display pixel: n / 64 at a zoom 1/n below 1/64, else 1.
double displayReduction(double zoom);
PaintLayout paintLayout(double zoom, int pw, int ph, int iw, int ih);
// Where a picture of `shown` pixels starts in a preview side of `side`:
// centred, or at 0 when it fills the side.
int letterboxOffset(int side, int shown);
// The delivered row that display row y shows.
int paintSourceRow(int y, double zoom);
// Bytes of one display-buffer row of `width` pixels of `pixelBytes` bytes,
// with room for the replicated pixels past the width.
int64_t paintRowBytes(int pixelBytes, int width);

// Copies delivered rows (`pixelBytes` samples a pixel, 16-bit samples when
// `wide`) into the display buffer as 8-bit samples, replicating pixels and
// rows by the layout's factor; stops at the first display row whose source
// row is ih or more. Returns the rows written.
int paintCopy(const uint8_t* source, int64_t sourceRowBytes, bool wide, int pixelBytes, int ih, double zoom,
              const PaintLayout& layout, uint8_t* buffer, int64_t bufferRowBytes);

// Image pixels the pan moves for one pixel of mouse movement, as
// multiplier / divisor: in the preview (mode 1) the picture follows the
// mouse (one image pixel a screen pixel below zoom 1, 1/zoom above), four
// times as fast with fastPan; in the navigator (mode 2) the frame follows
// it at the navigator's scale.
struct DragRate {
  double multiplier = 1;
  double divisor = 1;
  bool operator==(const DragRate& o) const { return multiplier == o.multiplier && divisor == o.divisor; }
  bool operator!=(const DragRate& o) const { return !(*this == o); }
};
DragRate dragRate(int mode, double zoom, bool fastPan, double navigatorScale);

// A drag's pan: the mouse movement is summed in whole pixels over the drag
// and turned into image pixels from the drag's start each time, so small
// moves add up instead of being lost to the truncation of every step, and
// moves there and back return to the start exactly.
struct DragPan {
  double startX = 0, startY = 0;
  int64_t totalX = 0, totalY = 0;
  DragRate rate;
  void start(double panX, double panY, DragRate r) {
    startX = panX, startY = panY, totalX = totalY = 0, rate = r;
  }
  // dx, dy: the last point minus the new one.
  void move(int dx, int dy) { totalX += dx, totalY += dy; }
  int panX() const { return int(startX + double(totalX) * rate.multiplier / rate.divisor); }
  int panY() const { return int(startY + double(totalY) * rate.multiplier / rate.divisor); }
  // After the request has clamped the pan: a clamped side starts again
  // from where the view stopped.
  void follow(int clampedX, int clampedY) {
    if (clampedX != panX()) startX = clampedX, totalX = 0;
    if (clampedY != panY()) startY = clampedY, totalY = 0;
  }
};

// The navigator: the step of its whole-image request (at least 1), and the
// scale in navigator pixels per image pixel.
int navigatorStep(int nw, int nh, int fw, int fh);
double navigatorScale(int nw, int nh, int fw, int fh);

// Where the navigator's w x h picture goes in its cw x ch area.
struct NavigatorPicture {
  int x0 = 0, y0 = 0, width = 0, height = 0;
};
NavigatorPicture navigatorPicture(int cw, int ch, int w, int h);
// The frame around the preview's part, in navigator pixels of the picture:
// the rectangle in force `in` at step `step`, the filter rectangle's top
// and left, the scale; forced into the picture.
HostRect navigatorFrame(const HostRect& in, int step, int filterTop, int filterLeft, double scale,
                        const NavigatorPicture& picture);

}  // namespace plugin
