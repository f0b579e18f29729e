// The controls of a dialog by id: state, text, checks, focus and repainting.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/ui/dialog_impl.h"

namespace ui {

// Unknown ids give null here, so every setter below does nothing for them and every getter gives
// its empty or false value.
QWidget* Dialog::item(int id) const { return d_->widget(id); }
bool Dialog::hasItem(int id) const { return d_->widget(id) != nullptr; }

// An id the dialog never built reports Label instead of failing.
ControlKind Dialog::itemKind(int id) const {
  auto it = d_->kinds.find(id);
  return it == d_->kinds.end() ? ControlKind::Label : it->second;
}

void Dialog::enableItem(int id, bool enable) {
  if (QWidget* w = item(id)) w->setEnabled(enable);
}

bool Dialog::itemEnabled(int id) const {
  QWidget* w = item(id);
  return w && w->isEnabled();
}

void Dialog::showItem(int id, bool show) {
  if (QWidget* w = item(id)) w->setVisible(show);
}

// isHidden reflects only this widget's own flag, so an item inside a hidden parent still counts as
// visible.
bool Dialog::itemVisible(int id) const {
  QWidget* w = item(id);
  return w && !w->isHidden();
}

// The widget's class picks the text property to write; any other kind of widget is left as it is.
void Dialog::setItemText(int id, const std::string& text) {
  QWidget* w = item(id);
  if (!w) return;
  const QString t = qs(text);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(t);
    e->setCursorPosition(0);  // the system puts the caret at the start of a set text
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
    // CRLF pairs become single newlines before the text is set, so itemText later returns LF-only
    // text.
    QString plain = t;
    plain.replace("\r\n", "\n");
    m->setPlainText(plain);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(t);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(t);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(t);
  }
}

std::string Dialog::itemText(int id) const {
  QWidget* w = item(id);
  if (!w) return std::string();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText().toStdString();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
  return std::string();
}

// For a check box, 0 is unchecked, 2 is partially checked and any other value is checked; other
// checkable buttons treat any nonzero state as checked.
void Dialog::checkItem(int id, int state) {
  auto* b = qobject_cast<QAbstractButton*>(item(id));
  if (!b || !b->isCheckable()) return;
  if (auto* c = qobject_cast<QCheckBox*>(b)) {
    c->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
    return;
  }
  // An exclusive group cannot uncheck its checked button by itself.
  QButtonGroup* group = b->group();
  // Exclusivity is dropped only around the uncheck, so unchecking a group's checked radio button
  // leaves the group with none checked.
  if (group && !state) group->setExclusive(false);
  b->setChecked(state != 0);
  if (group && !state) group->setExclusive(true);
}

int Dialog::itemChecked(int id) const {
  auto* b = qobject_cast<QAbstractButton*>(item(id));
  if (!b) return 0;
  if (auto* c = qobject_cast<QCheckBox*>(b)) return c->checkState() == Qt::PartiallyChecked ? 2 : c->isChecked() ? 1 : 0;
  return b->isChecked() ? 1 : 0;
}

// Walks the template in order: from `first` through `last`, every radio button except `id` is
// unchecked, then `id` is checked. Example: radios 10, 11, 12 with (10, 12, 11) uncheck 10 and 12
// and check 11. If `last` never appears, the walk runs to the end of the template.
void Dialog::checkRadioButton(int first, int last, int id) {
  bool inside = false;
  for (const ControlTemplate& c : d_->tpl.controls) {
    if (c.id == first) inside = true;
    if (inside && c.kind == ControlKind::RadioButton && c.id != id) checkItem(c.id, 0);
    if (c.id == last) break;
  }
  checkItem(id, 1);
}

void Dialog::invalidateItem(int id, bool erase) {
  (void)erase;  // Qt paints the background of every update
  if (QWidget* w = item(id)) w->update();
}

void Dialog::invalidate(bool erase) {
  (void)erase;
  if (d_->window) d_->window->update();
}

// Unlike invalidate, which only schedules a paint, this paints at once.
void Dialog::updateWindow() {
  if (d_->window) d_->window->repaint();
}

// Holds nest: two live HeldRepaints make the count 2, and repaintsHeld stays true until both are
// destroyed.
Dialog::HeldRepaints::HeldRepaints(Dialog& dialog) : dialog_(dialog) { ++dialog_.d_->repaintHolds; }
Dialog::HeldRepaints::~HeldRepaints() { --dialog_.d_->repaintHolds; }
bool Dialog::repaintsHeld() const { return d_->repaintHolds > 0; }

void Dialog::setFocusTo(int id) {
  if (QWidget* w = item(id)) w->setFocus(Qt::OtherFocusReason);
}

// Linear search over the items; gives 0 when the focus is on no item of this dialog or nowhere.
int Dialog::focusedItem() const {
  QWidget* f = QApplication::focusWidget();
  for (const auto& [id, w] : d_->items)
    if (w == f) return id;
  return 0;
}

Control* Dialog::controlOf(int id) const { return d_->control(id); }

}  // namespace ui
