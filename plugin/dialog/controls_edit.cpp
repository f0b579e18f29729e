/*
 * Links a numeric edit box (CSmartEdit) to a slider (CLinkSlider). Each holds a pointer to the
 * other, and each destructor clears the partner's pointer back to itself. In real mode, SetParams
 * sets the value range, the format and the number of slider steps. Slider moves reach the edit
 * through PositionToText, which rewrites the text. Typing reaches OnUpdate, which parses and
 * clamps the text, moves the slider, and rewrites the text when a clamp happened. SetParams
 * configures the slider only when one is already attached, so AttachSlider must come first. OnChar
 * admits a typed character when its class bits meet allowed_.
 */
#include "plugin/dialog/controls_edit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "platform/ui/number_text.h"

namespace plugin {

namespace {

// One real conversion ("%[flags][width][.precision]f", also e and g) and
// plain text around it: the only formats the edit hands to printf.
bool isRealFormat(const char* format) {
  // Examples: "%5.2f" passes, "%d" fails, "%%" is skipped as literal text, "%5.2f %f" fails
  // because it has two conversions, and "%100f" fails because only two width digits are read.
  if (!format) return false;
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    ++p;
    while (*p && std::strchr("-+ 0#", *p)) ++p;
    for (int n = 0; n < 2 && *p >= '0' && *p <= '9'; ++n) ++p;
    if (*p == '.') {
      ++p;
      for (int n = 0; n < 2 && *p >= '0' && *p <= '9'; ++n) ++p;
    }
    if (!*p || !std::strchr("fFeEgG", *p)) return false;
    ++conversions;
  }
  return conversions == 1;
}

// NaN becomes 0; values beyond int's range saturate at INT_MIN or INT_MAX.
int truncatedToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(v);
}

}  // namespace

CSmartEdit::~CSmartEdit() {
  if (slider_ && slider_->edit_ == this) slider_->edit_ = nullptr;
}

unsigned CSmartEdit::CharClass(char32_t ch) {
  // Control characters return every bit, so they pass under any nonzero mask. Letters that can
  // appear in hex or exponent text carry bits beyond the plain-letter 0x02, so a mask can admit
  // them without admitting all letters.
  if (ch < 0x20) return 0xFF;
  const wint_t w = wint_t(ch);
  if (std::iswdigit(w)) return 0x55;
  if (ch == 'E' || ch == 'e') return 0x46;
  if (ch == 'X' || ch == 'x' || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f')) return 0x42;
  if (std::iswalpha(w)) return 0x02;
  if (ch == '-') return 0x14;
  if (ch == '.') return 0x04;
  if (ch == '_') return 0x28;
  return 0x08;
}

bool CSmartEdit::OnChar(char32_t ch) { return (CharClass(ch) & allowed_) != 0; }

bool CSmartEdit::AttachSlider(ui::Dialog& parent, int sliderId) {
  // When the control is not a CLinkSlider, false is returned and the existing link is kept.
  auto* slider = dynamic_cast<CLinkSlider*>(parent.controlOf(sliderId));
  if (!slider) return false;
  // The old slider is unlinked only when it still points to this edit.
  if (slider_ && slider_ != slider && slider_->edit_ == this) slider_->edit_ = nullptr;
  slider_ = slider;
  slider->edit_ = this;
  return true;
}

bool CSmartEdit::SetParams(double min, double max, int precision, const char* format) {
  // On failure nothing changes: non-finite bounds, an empty or inverted range, or a format other
  // than one real conversion.
  if (!std::isfinite(min) || !std::isfinite(max) || !(max > min) || !isRealFormat(format)) return false;
  precision_ = precision;
  min_ = min;
  max_ = max;
  range_ = max - min;
  realMode_ = true;
  lineSize_ = 10;
  sliderMin_ = 0;
  // The precision digit of the format ("%5.2f": '2') sets how finely the
  // slider divides the range.
  const size_t length = std::strlen(format);
  // The digit is the second-to-last character. Example: "%5.2f" over 0 to 1 gives a scale of 1000
  // and 1000 steps, and "%5.1f" over 0 to 10 also gives 1000. Other digits keep 1000.
  const char digit = length >= 2 ? format[length - 2] : 0;
  steps_ = 1000;
  if (digit >= '0' && digit <= '3') {
    const double scale = std::pow(10.0, double(digit - '0') + 1.0);
    steps_ = truncatedToInt(range_ * scale + 0.49);
  }
  format_ = format;
  if (slider_) {
    slider_->setRange(0, steps_, true);
    slider_->minimum_ = 0;
    slider_->maximum_ = steps_;
    slider_->setTicFreq(10);
    slider_->setLineSize(lineSize_);
    // A page is a tenth of the steps, but at least 20.
    slider_->setPageSize(std::max(steps_ / 10, 20));
  }
  allowed_ = kRealClasses;
  return true;
}

std::string CSmartEdit::formatted(double v) const {
  char text[128];
  // isRealFormat in SetParams admits only formats that consume exactly one double. Output is cut
  // at 127 characters.
  std::snprintf(text, sizeof text, format_.c_str(), v);
  return text;
}

double CSmartEdit::valueOfPosition(int position) const {
  const int span = steps_ - sliderMin_;
  if (span <= 0) return min_;
  // The +0.5 places the value in the middle of its step. Example: min 0, range 1, 1000 steps gives
  // 0.0005 at position 0 and 0.5005 at position 500.
  return (double(position) + 0.5) * range_ / double(span) + min_;
}

int CSmartEdit::positionOfValue(double value) const {
  const int span = steps_ - sliderMin_;
  if (range_ <= 0) return 0;
  // Truncation makes the round trip stable: 0.5005 gives 500.5, which truncates back to position
  // 500.
  return truncatedToInt((value - min_) * double(span) / range_);
}

bool CSmartEdit::SetValue(double x) {
  // Integer mode refuses this call. Values up to 0.001 outside the range are accepted as they are.
  if (!realMode_ || !(x >= min_ - 0.001 && x <= max_ + 0.001)) return false;
  // The text's update notification moves the slider.
  setText(formatted(x));
  return true;
}

bool CSmartEdit::PositionToText(int position) {
  // The same position as last time writes nothing. This stops the text update, which moves the
  // slider again, from repeating the work.
  if (position == lastPosition_) return false;
  lastPosition_ = position;
  if (realMode_) {
    value_ = valueOfPosition(position);
    setText(formatted(value_));
  } else {
    setText(std::to_string(position));
  }
  return true;
}

void CSmartEdit::moveSlider(int position) {
  if (!slider_) return;
  slider_->minimum_ = slider_->rangeMin();
  slider_->maximum_ = slider_->rangeMax();
  // A reversed slider mirrors the position. Example: range 0 to 1000 with position 200 sets the
  // thumb to 800.
  slider_->setPos(slider_->reversed_ ? slider_->minimum_ + slider_->maximum_ - position : position);
  slider_->redrawNow();
}

bool CSmartEdit::OnUpdate() {
  if (!slider_) return true;
  std::string t = text();
  if (t.size() > 511) t.resize(511);
  int position;
  bool clamped = false;
  if (realMode_) {
    const double read = std::atof(t.c_str());
    if (waitsBelowMinimum(read)) return true;  // taken at settleText
    value_ = read;
    // NaN and values outside min_ to max_ are clamped and flagged, so the text is rewritten below
    // to the value of the clamped position.
    if (std::isnan(value_) || value_ < min_) {
      value_ = min_;
      clamped = true;
    } else if (value_ > max_) {
      value_ = max_;
      clamped = true;
    }
    position = positionOfValue(value_);
  } else {
    const long v = std::strtol(t.c_str(), nullptr, 10);
    // Integer mode clamps the typed number to sliderMin_ through steps_.
    position = int(std::clamp<long>(v, sliderMin_, steps_));
    clamped = v < sliderMin_ || v > steps_;
  }
  moveSlider(position);
  if (clamped) {
    // lastPosition_ is reset so PositionToText does not skip the rewrite when the position is
    // unchanged.
    lastPosition_ = kNoPosition;
    PositionToText(position);
  }
  return true;
}

bool CSmartEdit::settleText() {
  double read;
  // Returns false when the edit is not attached, its text is not a readable number, or the number
  // does not wait below the minimum. Otherwise it writes the text for the minimum's position.
  if (!attached() || !ui::readReal(text(), read) || !waitsBelowMinimum(read)) return false;
  lastPosition_ = kNoPosition;
  PositionToText(positionOfValue(min_));
  return true;
}

// ---- CLinkSlider ----------------------------------------------------------------------

CLinkSlider::~CLinkSlider() {
  if (edit_ && edit_->slider_ == this) edit_->slider_ = nullptr;
}

void CLinkSlider::onAttached() {
  // Vertical sliders count in reverse. minimum_ and maximum_ cache the range that the mirroring
  // uses.
  reversed_ = vertical();
  minimum_ = rangeMin();
  maximum_ = rangeMax();
}

void CLinkSlider::OnScroll(bool verticalBar, int code, int position) {
  if (!edit_) return;
  minimum_ = rangeMin();
  maximum_ = rangeMax();
  position_ = pos();
  if (!verticalBar) {
    switch (code) {
      case ui::kScrollLineUp:
      case ui::kScrollLineDown:
      case ui::kScrollPageUp:
      case ui::kScrollPageDown:
      case ui::kScrollTop:
      case ui::kScrollBottom:
        // Line, page, top and bottom codes read the slider's current position; thumb codes use the
        // position passed in.
        edit_->PositionToText(pos());
        break;
      case ui::kScrollThumbPosition:
      case ui::kScrollThumbTrack:
        edit_->PositionToText(position);
        break;
      default:
        break;  // the end of a scroll renders elsewhere (the page)
    }
    return;
  }
  // On a vertical bar only page and thumb-track codes move the text, mirrored within the range.
  if (code == ui::kScrollPageUp || code == ui::kScrollPageDown)
    edit_->PositionToText(minimum_ + maximum_ - pos());
  else if (code == ui::kScrollThumbTrack)
    edit_->PositionToText(minimum_ + maximum_ - position);
}

}  // namespace plugin
