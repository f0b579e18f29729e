// Rectangle requests to the host and the copy of a delivered rectangle into
// a bitmap. Rectangles travel as (top, bottom, left, right) throughout.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/host_rect.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/plugin_errors.h"
#include "plugin/core/request_guard.h"
#include "plugin/core/trace.h"

namespace plugin {

using namespace host;

// Writes the cause with the caller's name to the trace, then raises the fixed text, so the host
// sees the same message whatever the cause.
[[noreturn]] void raiseCannotGetImage(const char* who, const char* cause) {
  static const char kText[] = "getRectImage-cannot get image!";
  traceWriteString(("KM: " + std::string(who) + " - " + kText).c_str(), cause);
  raiseText(kText);
}

namespace {

// The four sides are formatted into a 64-byte buffer, and snprintf cuts a longer text instead of
// overrunning it.
void traceRect(const char* message, int top, int bottom, int left, int right) {
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %d", top, bottom, left, right);
  traceWriteString(message, text);
}

}  // namespace

// Returns the host's sides in (top, bottom, left, right) order and traces them.
void CMFCPlugInApp::getFilterRect(int& top, int& bottom, int& left, int& right) {
  const Rect16& r = filterRecord->filterRect;
  top = r.top, bottom = r.bottom, left = r.left, right = r.right;
  traceRect("KM:getFilterRect", top, bottom, left, right);
}

void CMFCPlugInApp::getInRect(int& top, int& bottom, int& left, int& right) {
  const Rect16& r = filterRecord->inRect;
  top = r.top, bottom = r.bottom, left = r.left, right = r.right;
  traceRect("KM:getInRect", top, bottom, left, right);
}

int CMFCPlugInApp::getInRectWidth() const { return rectWidth(filterRecord->inRect); }
int CMFCPlugInApp::getInRectHeight() const { return rectHeight(filterRecord->inRect); }
int CMFCPlugInApp::hasSamplingSupport() const { return filterRecord->samplingSupport ? 1 : 0; }

// Asks for input and output over the same rectangle.
bool CMFCPlugInApp::setAllRect(int top, int bottom, int left, int right, int dec) {
  return requestRect(top, bottom, left, right, dec, true);
}

bool CMFCPlugInApp::requestInput(int top, int bottom, int left, int right) {
  return requestRect(top, bottom, left, right, 1, false);
}

bool CMFCPlugInApp::requestRect(int top, int bottom, int left, int right, int dec, bool withOutput) {
  // A request made while another one on this object is still running is refused with false instead
  // of nesting.
  if (rectBusy) {
    traceWriteString("KM:setAllRect - failed", "locked");
    return false;
  }
  RequestGuard guard(rectBusy);
  char text[80];
  std::snprintf(text, sizeof text, "%d %d %d %d  %d", top, bottom, left, right, dec);
  traceWriteString("KM:setAllRect", text);

  // A step of zero or less means no pixels: both rectangles become empty, the step becomes 1, and
  // the host is not asked to advance.
  const bool request = dec > 0;
  if (request) {
    // The host and the engine must agree on the step: both see it limited.
    dec = std::min(dec, kMaxSamplingStep);
    // Clipped into the scaled filter rectangle (which also keeps every side
    // within the host's 16-bit coordinates).
    const HostRect r = clipToScaledFilter({top, bottom, left, right}, hostRectOf(filterRecord->filterRect), dec);
    top = r.top, bottom = r.bottom, left = r.left, right = r.right;
  } else {
    top = bottom = left = right = 0;
    dec = 1;
  }
  std::snprintf(text, sizeof text, "%d %d %d %d  %d", top, bottom, left, right, dec);
  traceWriteString("KM:setAllRect", text);

  FilterRecord& r = *filterRecord;
  // Rect16 takes its sides as top, left, bottom, right, unlike this function's arguments; clipping
  // has already brought them within int16.
  r.inRect = {int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
  r.outRect = withOutput ? r.inRect : Rect16{};
  // Exactly the three colour planes: an alpha plane never enters the buffers.
  r.inLoPlane = r.outLoPlane = 0;
  r.inHiPlane = r.outHiPlane = 2;
  if (r.supportsPadding) r.inputPadding = r.outputPadding = kPaddingErrorOutOfBounds;
  // The step goes to the host in 16.16 fixed point, so step 4 becomes 0x40000.
  if (r.samplingSupport)
    r.inputRate = Fixed(dec) << 16;
  else
    traceWriteString("KM:setAllRect", "NOT support simpling!");
  return request ? getRectImage() : true;
}

bool CMFCPlugInApp::getRectImage() {
  if (imageBusy) {
    traceWriteString("KM:getRectImage()", "locked");
    return false;
  }
  RequestGuard guard(imageBusy);
  // An empty input rectangle counts as done: the host is not called and the result is true.
  if (rectWidth(filterRecord->inRect) < 1 || rectHeight(filterRecord->inRect) < 1) {
    traceWriteString("KM:getRectImage() - nogo", "widht or height <1");
    return true;
  }
  traceWriteString("KM:getRectImage() - AS", "begin");
  // A missing advanceState procedure or a nonzero result raises instead of returning false, so the
  // caller's error path reports it.
  if (!filterRecord->advanceState || filterRecord->advanceState() != 0)
    raiseCannotGetImage("getRectImage()", "the host did not deliver the rectangle");
  return true;
}

int CMFCPlugInApp::getInDec() {
  int dec = 1;
  if (filterRecord->samplingSupport) {
    // Turns the host's 16.16 rate back into a whole step limited to 1..kMaxSamplingStep; the +1
    // lets a rate one unit below a whole number, such as 0x1FFFF, count as 2.
    int64_t k = (int64_t(filterRecord->inputRate) + 1) >> 16;
    dec = int(std::clamp<int64_t>(k, 1, kMaxSamplingStep));
  }
  traceWriteInt("KM:getInDec - dec:", dec);
  return dec;
}

int CMFCPlugInApp::getThumbMaxDec(int width, int height, int scale) {
  traceWriteInt("KM:getThumbMaxDec()", scale);
  // Without sampling support, the only step the host delivers is 1.
  if (!filterRecord->samplingSupport) return 1;
  const Rect16& f = filterRecord->filterRect;
  const double fw = rectWidth(f), fh = rectHeight(f);
  // No picture, or no image: the smallest step.
  if (fw <= 0 || fh <= 0 || width <= 0 || height <= 0 || scale <= 0) return 1;
  // m is the thumbnail's scale against the filter rectangle on the side that needs more pixels,
  // and q is its inverse: 4000 × 3000 into 200 × 150 at scale 1 gives m = 0.05 and step 20.
  const double m = std::max(double(height) * scale / fh, double(width) * scale / fw);
  const double q = 1.0 / m;
  // A thumbnail at least as large as the picture gives q below 1 and so step 1.
  if (!(q >= 1)) return 1;
  // A very small m saturates at INT32_MAX instead of overflowing the conversion.
  return q >= double(INT32_MAX) ? INT32_MAX : int(q);
}

int CMFCPlugInApp::getInRectForThumb(int width, int height, int scale, int dec, int centerX, int centerY) {
  traceWriteInt("KM:getInRectForThumb()", dec);
  // Steps are limited to 1..32 here.
  dec = dec <= 0 ? 1 : std::min(dec, 32);
  const Rect16& f = filterRecord->filterRect;
  int64_t ft = f.top, fb = f.bottom, fl = f.left, fr = f.right, cx = centerX, cy = centerY;
  // The filter sides and the centre move into stepped coordinates; 64-bit values keep the spans
  // below from overflowing.
  if (dec >= 2) ft /= dec, fb /= dec, fl /= dec, fr /= dec, cx /= dec, cy /= dec;
  // Centres a span on center within [lo, hi] and slides it back when it runs past hi: center 50,
  // span 100, lo 0 and hi 80 give 0..80, so a span wider than the range is cut to the range.
  auto place = [](int64_t center, int64_t span, int64_t lo, int64_t hi, int64_t* first, int64_t* last) {
    int64_t a = std::max(center - span / 2, lo);
    int64_t b = a + span;
    if (b > hi) {
      a = std::max(hi - span, lo);
      b = hi;
    }
    *first = a, *last = b;
  };
  int64_t top, bottom, left, right;
  // The thumbnail's height times scale is the span in stepped coordinates.
  place(cy, int64_t(height) * scale, ft, fb, &top, &bottom);
  place(cx, int64_t(width) * scale, fl, fr, &left, &right);
  // Narrowing saturates to int, and requestRect then clips the result into the scaled filter
  // rectangle.
  auto narrow = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  if (!setAllRect(narrow(top), narrow(bottom), narrow(left), narrow(right), dec)) return -1;
  return dec;
}

int CMFCPlugInApp::copyOutRect(const Dib24& dib) {
  traceWriteString("KM: copyOutRect()-begin", "begin");
  const FilterRecord& r = *filterRecord;
  // Only 8-bit and 16-bit RGB are copied; any other mode raises the host's bad-mode error.
  if (r.imageMode != kModeRGBColor && r.imageMode != kModeRGB48) raiseCode(kBadModeErr);
  const bool wide = r.imageMode == kModeRGB48;
  // Only the overlap of the bitmap and the host rectangle is copied, and an empty overlap is not
  // an error.
  const int32_t w = std::min(dib.width, rectWidth(r.inRect));
  const int32_t h = std::min(dib.height, rectHeight(r.inRect));
  if (w <= 0 || h <= 0) return 1;
  const uint8_t* src = static_cast<const uint8_t*>(dib.useOutput ? r.outData : r.inData);
  const int64_t srcRowBytes = dib.useOutput ? r.outRowBytes : r.inRowBytes;
  const int64_t pixelBytes = wide ? 6 : 3;
  if (!src) raiseCannotGetImage("copyOutRect", "the buffer to copy not delivered");
  // Before any row is read, the bitmap rows must hold w pixels of 3 bytes and the host rows w
  // pixels of 3 or 6 bytes.
  if (!dib.pixels || dib.stride < int64_t(w) * 3 || srcRowBytes < int64_t(w) * pixelBytes)
    raiseText("copyOutRect: bitmap or host rows too small for the rectangle");
  for (int32_t i = 0; i < h; ++i) {
    // Host row h-1-i lands in bitmap row i, which reverses the row order for the bottom-up bitmap.
    const uint8_t* s = src + int64_t(h - 1 - i) * srcRowBytes;
    uint8_t* d = dib.pixels + int64_t(i) * dib.stride;
    for (int32_t x = 0; x < w; ++x, d += 3) {
      uint8_t rgb[3];
      for (int c = 0; c < 3; ++c) {
        if (wide) {
          uint16_t v;
          std::memcpy(&v, s + (int64_t(x) * 3 + c) * 2, 2);
          // Each 16-bit sample is read with memcpy, so host rows need no 2-byte alignment.
          rgb[c] = sample16To8(v);
        } else {
          rgb[c] = s[int64_t(x) * 3 + c];
        }
      }
      // The bytes are stored as blue, green, red, the bitmap's order.
      d[0] = rgb[2], d[1] = rgb[1], d[2] = rgb[0];
    }
  }
  return 1;
}

}  // namespace plugin
