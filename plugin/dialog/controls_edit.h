// The parameter controls: CSmartEdit, an edit that takes only the
// characters of a number, keeps its value inside a range and drives a
// linked slider; CLinkSlider, a slider that writes its position back into
// the linked edit. Each real parameter of a tab page has one of each.
#pragma once

#include <climits>
#include <string>

#include "platform/ui/controls.h"

namespace plugin {

class CLinkSlider;

class CSmartEdit : public ui::Edit {
 public:
  static constexpr int kNoPosition = INT_MIN;
  static constexpr unsigned kAllClasses = 0xFFFF;
  static constexpr unsigned kRealClasses = 0x04;  // digits, 'e', 'E', '-', '.'

  CSmartEdit() = default;
  ~CSmartEdit() override;

  // The character classes of a typed character (a key passes when its bits
  // and the allowed mask share one).
  static unsigned CharClass(char32_t ch);

  // The parent's slider control `sliderId`, attached to a CLinkSlider,
  // becomes the linked slider, and this edit the slider's linked edit. False
  // when there is no such slider object.
  bool AttachSlider(ui::Dialog& parent, int sliderId);
  // Real mode with the range, precision and display format (a printf format
  // of one real, such as "%5.2f"); sets up the linked slider. False, and
  // nothing changed, for an empty or reversed range, a non-finite bound or a
  // format that is not one real conversion.
  bool SetParams(double min, double max, int precision, const char* format);
  // Shows a value within the range (0.001 of slack at either end); false,
  // and the text kept, otherwise or outside real mode.
  bool SetValue(double x);
  // Shows the value of a slider position (real mode) or the position itself;
  // false when the position is the one shown last.
  bool PositionToText(int position);

  // A text that reads below a minimum above zero ("0" on the way to
  // "0.25") waits, the slider where it was: it is taken as the minimum here,
  // the text rewritten and the slider at its start. True when it was; a text
  // that is no number is left for the data exchange's message.
  bool settleText();

  // Value of a position and position of a value, in real mode.
  double valueOfPosition(int position) const;
  int positionOfValue(double value) const;

  unsigned allowedMask() const { return allowed_; }
  void setAllowedMask(unsigned mask) { allowed_ = mask; }
  bool realMode() const { return realMode_; }
  int steps() const { return steps_; }
  int lineSize() const { return lineSize_; }
  int precision() const { return precision_; }
  double minimum() const { return min_; }
  double maximum() const { return max_; }
  double value() const { return value_; }
  int lastPosition() const { return lastPosition_; }
  const std::string& format() const { return format_; }
  CLinkSlider* linkedSlider() const { return slider_; }

 protected:
  bool OnChar(char32_t ch) override;
  void OnBadInput() override {}  // a refused key makes no sound
  bool OnUpdate() override;

 private:
  friend class CLinkSlider;
  std::string formatted(double v) const;
  // `v` read from a text on its way to a value: only a minimum above zero
  // is typed through ("0" of "0.25"); a box from zero or below never is.
  bool waitsBelowMinimum(double v) const { return realMode_ && min_ > 0 && v < min_; }
  void moveSlider(int position);

  unsigned allowed_ = kAllClasses;
  CLinkSlider* slider_ = nullptr;
  std::string format_;
  int precision_ = 0;
  bool realMode_ = false;
  int sliderMin_ = 0;
  int steps_ = 1000;
  int lastPosition_ = kNoPosition;
  int lineSize_ = 10;
  double min_ = 0, max_ = 0, value_ = 0, range_ = 0;
};

class CLinkSlider : public ui::Slider {
 public:
  CLinkSlider() = default;
  ~CLinkSlider() override;

  CSmartEdit* linkedEdit() const { return edit_; }
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  int position() const { return position_; }
  bool reversed() const { return reversed_; }

 protected:
  void onAttached() override;
  void OnScroll(bool verticalBar, int code, int position) override;

 private:
  friend class CSmartEdit;
  CSmartEdit* edit_ = nullptr;
  int minimum_ = 0, maximum_ = 0;
  int position_ = INT_MAX;
  bool reversed_ = false;
};

}  // namespace plugin
