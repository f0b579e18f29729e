/*
 * Shows popup help for a dialog's controls. One Events filter object is installed on each control
 * that has a tool; on a tooltip event it reads the control's id property, finds the tool's text
 * and shows it over a three-colour vertical gradient. create must succeed before addTool can
 * attach tools, and destroy removes every filter before it drops the filter object. showTool takes
 * the same path for the control's centre.
 */
#include "platform/ui/tooltip.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

namespace ui {

// Shows a tool's text when its control asks for a tooltip.
class ToolTip::Events : public QObject {
 public:
  explicit Events(ToolTip& tip) : tip_(tip) {}
  bool show(QWidget* w, QPoint global) {
    // A widget without this property reads as id 0.
    int id = w->property("kl.ui.id").toInt();
    auto it = tip_.tools_.find(id);
    if (it == tip_.tools_.end()) return false;
    QString text = QString::fromStdString(it->second);
    text.replace('\t', ' ');  // the texts align with tabs the kit does not expand
    QPalette palette = QToolTip::palette();
    // Object mode makes the gradient run from the tip's top edge to its bottom edge, whatever its
    // size.
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0, colour(tip_.colours_[0]));
    g.setColorAt(0.5, colour(tip_.colours_[1]));
    g.setColorAt(1, colour(tip_.colours_[2]));
    palette.setBrush(QPalette::ToolTipBase, QBrush(g));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    // QToolTip's palette is shared by every tooltip, so it is set again before each show.
    QToolTip::setPalette(palette);
    // With no auto-pop delay set this passes -1, and Qt then times the tip by the length of its
    // text.
    QToolTip::showText(global, text, w, QRect(), tip_.delay(kToolTipDelayAutoPop));
    return true;
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    // Other events pass on unchanged; returning true after a show stops Qt's own tooltip handling.
    if (event->type() != QEvent::ToolTip) return false;
    QWidget* w = qobject_cast<QWidget*>(object);
    return w && show(w, static_cast<QHelpEvent*>(event)->globalPos());
  }

 private:
  // Splits 0xRRGGBB into channels: 0xFFFFE1 gives 255, 255, 225.
  static QColor colour(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
  ToolTip& tip_;
};

ToolTip::ToolTip() = default;
ToolTip::~ToolTip() { destroy(); }

bool ToolTip::create(Dialog& owner, unsigned options) {
  // A repeated create first detaches every filter of the previous owner.
  destroy();
  if (!owner.window()) return false;
  owner_ = &owner;
  options_ = options;
  events_ = std::make_unique<Events>(*this);
  return true;
}

void ToolTip::destroy() {
  removeAllTools();
  events_.reset();
  owner_ = nullptr;
}

void ToolTip::setEffect(int effect, int granularity, uint32_t first, uint32_t second, uint32_t third) {
  effect_ = effect;
  granularity_ = granularity;
  colours_[0] = first;
  colours_[1] = second;
  colours_[2] = third;
}

void ToolTip::setDelay(int kind, int ms) { delays_[kind] = ms; }

int ToolTip::delay(int kind) const {
  auto it = delays_.find(kind);
  return it == delays_.end() ? -1 : it->second;
}

bool ToolTip::addTool(int controlId, const std::string& text) {
  if (!owner_) return false;
  QWidget* w = owner_->item(controlId);
  if (!w) return false;
  // The filter is installed only with a control's first text; later calls just replace the text.
  if (!tools_.count(controlId)) w->installEventFilter(events_.get());
  tools_[controlId] = text;
  return true;
}

void ToolTip::removeAllTools() {
  // Filters are removed only while both the owner and the filter object still exist; controls the
  // owner no longer finds are skipped.
  if (owner_ && events_)
    for (const auto& [id, text] : tools_)
      if (QWidget* w = owner_->item(id)) w->removeEventFilter(events_.get());
  tools_.clear();
}

std::string ToolTip::toolText(int controlId) const {
  auto it = tools_.find(controlId);
  return it == tools_.end() ? std::string() : it->second;
}

bool ToolTip::showTool(int controlId) {
  if (!owner_) return false;
  QWidget* w = owner_->item(controlId);
  // The tip appears at the control's centre, mapped to screen coordinates.
  return w && events_ && events_->show(w, w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2)));
}

}  // namespace ui
