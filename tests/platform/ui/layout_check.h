// What a person would see cut in a dialog of the layer: a control that
// reaches out of the area its window shows (a page is also clipped by the
// tab control around it), a control that crosses the frame of the group box
// it stands in, and a text wider than the room its control gives it, each
// measured with the control's own font and style.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace kltest {

// Texts a control may show besides the one it shows now (for example every
// value an edit's format gives); none by default.
using ExtraTexts = std::function<std::vector<QString>(const ui::Dialog& dialog, int id)>;

namespace layout_detail {

inline std::string describe(const ui::Dialog& d, const QWidget* w) {
  return "dialog " + std::to_string(d.resourceId()) + " control " + std::to_string(w->property("kl.ui.id").toInt()) +
         " (" + w->metaObject()->className() + ")";
}

inline std::string str(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// The part of `window` that is on screen when it is shown: its own
// rectangle clipped by every widget around it up to its top-level window.
inline QRect shownArea(const QWidget* window) {
  QRect area = window->rect();
  for (const QWidget* a = window->parentWidget(); a; a = a->parentWidget()) {
    area &= QRect(window->mapFrom(a, QPoint(0, 0)), a->size());
    if (a->isWindow()) break;
  }
  return area;
}

inline QString plain(QString text) { return text.remove(QLatin1Char('&')); }

// The room a control gives its text, and the texts it must hold.
struct TextRoom {
  int width = -1;   // -1: the control's text is not checked
  int height = -1;  // -1: one line always fits
  bool wraps = false;
};

inline TextRoom roomOf(QWidget* w) {
  QStyle* style = w->style();
  TextRoom room;
  if (auto* b = qobject_cast<QPushButton*>(w)) {
    QStyleOptionButton o;
    o.initFrom(b);
    o.text = b->text();
    room.width = style->subElementRect(QStyle::SE_PushButtonContents, &o, b).width();
  } else if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
    QStyleOptionButton o;
    o.initFrom(w);
    o.text = static_cast<QAbstractButton*>(w)->text();
    const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
    room.width =
        style->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &o, w).width();
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    QStyleOptionComboBox o;
    o.initFrom(c);
    o.editable = c->isEditable();
    o.frame = c->hasFrame();
    // The label is drawn one pixel in from either side of the field.
    room.width = style->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c).width() - 2;
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    QStyleOptionFrame o;
    o.initFrom(e);
    o.lineWidth = e->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e) : 0;
    const QMargins m = e->textMargins();
    // A line edit keeps two pixels free on either side of its text.
    room.width = style->subElementRect(QStyle::SE_LineEditContents, &o, e).width() - m.left() - m.right() - 4;
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    const QRect r = l->contentsRect();
    room.width = r.width() - 2 * l->margin();
    room.height = r.height() - 2 * l->margin();
    room.wraps = l->wordWrap();
  }
  return room;
}

inline std::vector<QString> shownTexts(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return {b->text()};
  if (auto* l = qobject_cast<QLabel*>(w)) return {l->text()};
  if (auto* e = qobject_cast<QLineEdit*>(w)) return {e->text()};
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    std::vector<QString> out;
    for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i));
    return out;
  }
  return {};
}

inline void checkText(const ui::Dialog& d, QWidget* w, const QString& text, const TextRoom& room,
                      std::vector<std::string>& faults) {
  if (text.isEmpty() || room.width < 0) return;
  const QFontMetrics fm(w->font());
  const QString t = qobject_cast<QAbstractButton*>(w) ? plain(text) : text;
  if (room.wraps) {
    const QRect need = fm.boundingRect(QRect(0, 0, room.width, 100000), Qt::TextWordWrap, t);
    if (need.width() > room.width || need.height() > room.height)
      faults.push_back(describe(d, w) + ": \"" + t.toStdString() + "\" needs " + std::to_string(need.width()) + "x" +
                       std::to_string(need.height()) + " px (" + std::to_string(fm.horizontalAdvance(t)) +
                       " on one line), has " + std::to_string(room.width) + "x" + std::to_string(room.height));
    return;
  }
  const int need = fm.horizontalAdvance(t);
  if (need > room.width)
    faults.push_back(describe(d, w) + ": \"" + t.toStdString() + "\" needs " + std::to_string(need) + " px, has " +
                     std::to_string(room.width));
}

inline void checkTabs(const ui::Dialog& d, QTabWidget* t, std::vector<std::string>& faults) {
  QTabBar* bar = t->tabBar();
  bar->ensurePolished();
  const QFontMetrics fm(bar->font());
  // The room the style gives a tab around its caption.
  const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
  for (int i = 0; i < bar->count(); ++i) {
    const QRect r = bar->tabRect(i);
    if (r.width() < fm.horizontalAdvance(bar->tabText(i)) + space || bar->mapTo(t, r.topRight()).x() >= t->width())
      faults.push_back(describe(d, t) + ": tab \"" + bar->tabText(i).toStdString() + "\" at " + str(r) +
                       " does not fit a bar " + std::to_string(t->width()) + " px wide");
  }
}

// A control whose top-left corner lies in a group box stands in it: it must
// stay inside the box's frame line, below its title.
inline void checkGroups(const ui::Dialog& d, const std::vector<QWidget*>& widgets, std::vector<std::string>& faults) {
  for (QWidget* w : widgets) {
    auto* gw = qobject_cast<QGroupBox*>(w);
    if (!gw) continue;
    QStyleOptionGroupBox o;
    o.initFrom(gw);
    o.text = gw->title();
    o.lineWidth = 1;
    o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    o.textAlignment = gw->alignment();
    const QRect label = gw->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, gw);
    const QFontMetrics fm(gw->font());
    if (label.right() >= gw->width() || label.width() < fm.horizontalAdvance(gw->title()))
      faults.push_back(describe(d, gw) + ": title \"" + gw->title().toStdString() + "\" does not fit " + str(label));
    const QRect frame = gw->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxFrame, gw);
    const QRect inside =
        QRect(frame.left() + 1, label.bottom() + 1, frame.width() - 2, frame.bottom() - label.bottom() - 1)
            .translated(gw->pos());
    for (QWidget* c : widgets)
      if (c != gw && gw->geometry().contains(c->pos()) && !inside.contains(c->geometry()))
        faults.push_back(describe(d, c) + " at " + str(c->geometry()) + " crosses the frame of " + describe(d, gw) +
                         ", inside " + str(inside));
  }
}

}  // namespace layout_detail

// Every fault of the dialog's window, in words; empty when nothing is cut.
// A page is checked on its own while its tab is the current one (a tab
// control lays out only the page it shows).
inline std::vector<std::string> layoutFaults(const ui::Dialog& d, const ExtraTexts& extra = {}) {
  using namespace layout_detail;
  std::vector<std::string> faults;
  QWidget* window = d.window();
  if (!window) return {"dialog " + std::to_string(d.resourceId()) + " has no window"};
  window->ensurePolished();
  const QRect area = shownArea(window);
  std::vector<QWidget*> widgets;
  for (QWidget* w : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w->property("kl.ui.id").isValid() && !w->isHidden()) widgets.push_back(w);
  for (QWidget* w : widgets) {
    w->ensurePolished();
    if (!area.contains(w->geometry()))
      faults.push_back(describe(d, w) + " at " + str(w->geometry()) + " is not inside the shown " + str(area));
    const TextRoom room = roomOf(w);
    std::vector<QString> texts = shownTexts(w);
    const int id = w->property("kl.ui.id").toInt();
    if (extra && id > 0)
      for (const QString& t : extra(d, id)) texts.push_back(t);
    for (const QString& t : texts) checkText(d, w, t, room, faults);
    if (auto* t = qobject_cast<QTabWidget*>(w)) checkTabs(d, t, faults);
  }
  checkGroups(d, widgets, faults);
  return faults;
}

}  // namespace kltest
