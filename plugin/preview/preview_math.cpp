/*
 * Turns zoom, pan and preview size into the host request, the paint of what the host delivers, and
 * the navigator's geometry. Zooms below 1 become whole sampling steps through stepOf and
 * reductionOf. proxyRequest clamps the caller's pans and picks the rectangle. paintLayout and
 * paintSourceRow map display pixels back to delivered ones, and paintCopy draws with them, all
 * through the same displayReduction.
 */
#include "plugin/preview/preview_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plugin {

using host::ceilDiv;

namespace {

// 1/x truncated after adding `bias`, kept to a step the host can take.
int stepOf(double x, double bias) {
  // A zero, negative or NaN x fails the test and takes the largest step. For x = 0.3 with bias
  // 0.25, 3.33 + 0.25 truncates to 3.
  if (!(x > 0)) return kMaxPreviewStep;
  const double n = 1.0 / x + bias;
  return n >= kMaxPreviewStep ? kMaxPreviewStep : std::max(1, int(n));
}

inline uint8_t to8(const uint8_t* sample) {
  uint16_t v;
  std::memcpy(&v, sample, 2);
  // v >> 7 takes 16384 to 128 and 32767 to 255; 32768 and above are pinned to 255.
  return v >= 32768 ? 255 : uint8_t(v >> 7);
}

// 1/x truncated after adding `bias`, at most kMaxPreviewReduction.
int reductionOf(double x, double bias) {
  if (!(x > 0)) return kMaxPreviewReduction;
  const double n = 1.0 / x + bias;
  return n >= kMaxPreviewReduction ? kMaxPreviewReduction : std::max(1, int(n));
}

}  // namespace

double fitZoom(int pw, int ph, int fw, int fh) {
  // The 0.0001 keeps an empty side from dividing by zero. A 400 x 300 preview over 6000 x 4000
  // gives min(0.075, 0.0667).
  double fit = std::min(ph / (fh + 0.0001), pw / (fw + 0.0001));
  fit = std::min(fit, 1.0);
  // Here 1/fit is 15. The 0.99 bias pushes any fraction up to the next whole n, so 15 stays, and
  // zoom 1/15 shows 6000 / 15 = 400 columns.
  return 1.0 / reductionOf(fit, 0.99);
}

double snapZoom(double x, double fit) {
  if (x > 3.5) return 4;
  if (x > 2.5) return 3;
  if (x > 1.5) return 2;
  if (x > 0.75) return 1;
  // Below 1: the next 1/n at or below x (but for a hundredth).
  const double n = x > 0 ? 1.0 / x + 0.99 : 1e9;
  // For x = 0.4, 2.5 + 0.99 truncates to 3, so the zoom is 1/3. A non-positive x gives zoom 0,
  // which the max then raises to fit.
  const double zoom = n >= 1e9 ? 0 : 1.0 / int(n);
  return std::max(zoom, fit);
}

int panKeepingCentre(int half, int offset, double oldZoom, int oldPan, double newZoom) {
  // This is the image point under the centre: half 200, offset 0, zoom 1 and pan 1000 give 1200.
  // At zoom 2 the pan becomes 1200 - 100 = 1100.
  const int centre = int((half - offset) / oldZoom + oldPan);
  const int pan = int(centre - half / newZoom);
  return std::max(pan, 0);
}

ProxyRequest proxyRequest(double zoom, int pw, int ph, const HostRect& f, int& panX, int& panY) {
  ProxyRequest r;
  if (zoom >= 0.999999) {
    // One pixel more than the view holds is asked for (a pixel the view's
    // far side cuts); the pan stops where the last pixel the paint shows is
    // the filter's last, so the view reaches the far edges.
    const int w = int(pw / zoom + 1), h = int(ph / zoom + 1);
    const PaintLayout shown = paintLayout(zoom, pw, ph, w, h);
    const int shownW = ceilDiv(shown.width, shown.factor);
    // These are the rows the paint actually shows: one past the source row of its last display
    // row, at most h.
    const int shownH = shown.height > 0 ? std::min(h, paintSourceRow(shown.height - 1, zoom) + 1) : 0;
    // The near-side clamps run after the far-side ones, so an image smaller than the view starts
    // at the filter's edge.
    if (panY + shownH > f.bottom) panY = f.bottom - shownH;
    if (panY < f.top) panY = f.top;
    if (panX + shownW > f.right) panX = f.right - shownW;
    if (panX < f.left) panX = f.left;
    // max(panY, f.bottom) keeps bottom from falling below top, so at worst the rectangle is empty.
    r.rect = {panY, std::min(panY + h, std::max(panY, f.bottom)), panX, std::min(panX + w, std::max(panX, f.right))};
    r.step = 1;
    return r;
  }
  r.step = stepOf(zoom, 0.25);
  if (panY + ph / zoom > f.bottom) panY = int(f.bottom - ph / zoom);
  if (panY < f.top) panY = f.top;
  if (panX + pw / zoom > f.right) panX = int(f.right - pw / zoom);
  if (panX < f.left) panX = f.left;
  const double q = displayReduction(zoom);
  // At zoom 1/128, q = 2 and the step is 64, so the request spans twice the preview's pixels and
  // paintCopy halves them.
  if (q > 1) {
    // Past the host's largest step: what the preview shows, at that step.
    r.rect.top = panY / r.step;
    r.rect.bottom = std::min(r.rect.top + int(std::ceil(ph * q)), ceilDiv(f.bottom, r.step));
    r.rect.left = panX / r.step;
    r.rect.right = std::min(r.rect.left + int(std::ceil(pw * q)), ceilDiv(f.right, r.step));
    return r;
  }
  r.rect.top = int(zoom * panY);
  r.rect.bottom = std::min(r.rect.top + ph, ceilDiv(f.bottom, r.step));
  r.rect.left = int(zoom * panX);
  r.rect.right = std::min(r.rect.left + pw, ceilDiv(f.right, r.step));
  return r;
}

double displayReduction(double zoom) {
  if (zoom >= 1) return 1;
  const int n = reductionOf(zoom, 0.25);
  // At zoom 1/128, reductionOf gives 128, so the result is 128 / 64 = 2; at 1/64 or above it is 1.
  return n > kMaxPreviewStep ? double(n) / kMaxPreviewStep : 1;
}

PaintLayout paintLayout(double zoom, int pw, int ph, int iw, int ih) {
  PaintLayout l;
  l.factor = zoom > 1.0001 ? int(zoom + 0.25) : 1;
  l.columns = std::max(iw, 0);
  const double q = displayReduction(zoom);
  // Reduced, every delivered pixel still shows when it is the only one.
  auto shown = [q](int n) { return q > 1 ? int64_t(std::ceil(n / q)) : int64_t(n); };
  l.width = int(std::clamp<int64_t>(shown(iw) * l.factor, 0, std::max(pw, 0)));
  l.height = int(std::clamp<int64_t>(shown(ih) * l.factor, 0, std::max(ph, 0)));
  return l;
}

int letterboxOffset(int side, int shown) { return std::max(0, (side - shown) / 2); }

int paintSourceRow(int y, double zoom) {
  // The 0.4 shifts the rows. At zoom 3, display rows 0–1 show row 0, rows 2–4 show row 1, and rows
  // 5–7 show row 2.
  if (zoom >= 1.0001) return int(y / zoom + 0.4);
  const double q = displayReduction(zoom);
  return q > 1 ? int(y * q) : y;
}

// The result is a multiple of 16 with 241 to 256 spare bytes. For example, 3 x 400 = 1200 gives
// (75 + 16) x 16 = 1456.
int64_t paintRowBytes(int pixelBytes, int width) { return (int64_t(pixelBytes) * width / 16 + 16) * 16; }

int paintCopy(const uint8_t* source, int64_t sourceRowBytes, bool wide, int pixelBytes, int ih, double zoom,
              const PaintLayout& layout, uint8_t* buffer, int64_t bufferRowBytes) {
  const int e = layout.factor;
  const int sampleBytes = wide ? 2 : 1;
  // Source pixels a row needs: the replicated ones cover at least the width.
  const int pixels = (layout.width + e - 1) / e;
  const double q = displayReduction(zoom);
  int y = 0;
  for (; y < layout.height; ++y) {
    const int s = paintSourceRow(y, zoom);
    if (s >= ih) break;
    const uint8_t* src = source + int64_t(s) * sourceRowBytes;
    uint8_t* dst = buffer + int64_t(y) * bufferRowBytes;
    if (e == 1 && !wide && q == 1) {
      std::memcpy(dst, src, size_t(pixelBytes) * size_t(layout.width));
      continue;
    }
    if (q > 1) {
      // Reduced: display pixel x shows delivered pixel x q.
      for (int x = 0; x < layout.width; ++x, dst += pixelBytes) {
        const int sx = std::min(int(x * q), std::max(layout.columns - 1, 0));
        const uint8_t* p = src + int64_t(sx) * pixelBytes * sampleBytes;
        for (int c = 0; c < pixelBytes; ++c) dst[c] = wide ? to8(p + 2 * c) : p[c];
      }
      continue;
    }
    for (int x = 0; x < pixels; ++x) {
      const uint8_t* p = src + int64_t(x) * pixelBytes * sampleBytes;
      for (int k = 0; k < e; ++k, dst += pixelBytes)
        for (int c = 0; c < pixelBytes; ++c) dst[c] = wide ? to8(p + 2 * c) : p[c];
    }
  }
  return y;
}

DragRate dragRate(int mode, double zoom, bool fastPan, double navigatorScale) {
  // The sign is flipped against the preview's rate, and dividing by the scale turns navigator
  // pixels into image pixels. A scale of 0 or less gives a rate of 0.
  if (mode == 2) return navigatorScale > 0 ? DragRate{-1, navigatorScale} : DragRate{0, 1};
  const double speed = fastPan ? 4 : 1;
  return zoom < 0.99999999 ? DragRate{speed, 1} : DragRate{speed, zoom};
}

int navigatorStep(int nw, int nh, int fw, int fh) {
  if (nw <= 0 || nh <= 0) return 1;
  // Images smaller than the navigator are asked for whole, at step 1.
  return std::clamp(std::max(fh / nh, fw / nw), 1, kMaxPreviewStep);
}

double navigatorScale(int nw, int nh, int fw, int fh) {
  if (fw <= 0 || fh <= 0) return 1.0;
  return std::min(double(nh) / fh, double(nw) / fw);
}

NavigatorPicture navigatorPicture(int cw, int ch, int w, int h) {
  NavigatorPicture p;
  if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return p;
  const double d = std::min(double(ch) / h, double(cw) / w);
  p.width = std::min(cw, int(w * d + 0.25));
  p.height = std::min(ch, int(h * d + 0.25));
  p.x0 = (cw - p.width) / 2;
  p.y0 = (ch - p.height) / 2;
  return p;
}

HostRect navigatorFrame(const HostRect& in, int step, int filterTop, int filterLeft, double scale,
                        const NavigatorPicture& picture) {
  // A sampled coordinate times the step gives image pixels; less the filter's origin and times the
  // scale, it gives navigator pixels.
  auto at = [&](int side, int origin) { return int((double(side) * step - origin) * scale); };
  HostRect f;
  f.left = std::clamp(at(in.left, filterLeft), 0, std::max(0, picture.width - 1));
  f.right = std::clamp(at(in.right, filterLeft), 0, std::max(0, picture.width - 1));
  f.top = std::clamp(at(in.top, filterTop), 0, std::max(0, picture.height - 1));
  f.bottom = std::clamp(at(in.bottom, filterTop), 0, std::max(0, picture.height - 1));
  return f;
}

}  // namespace plugin
