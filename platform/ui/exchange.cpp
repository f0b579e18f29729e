// Data exchange between a dialog's controls and its members.
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_impl.h"
#include "platform/ui/number_text.h"
#include "platform/win/msgbox.h"

namespace ui {

namespace {

std::string formatReal(double v, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return text;
}

// The failure whose message is up or was shown by the user action still
// running: the same control failing again with the same text says nothing.
// One bad entry otherwise repeats its message: the box takes the focus from
// the edit's neighbour, and moving the focus back takes it again, and each
// of those leavings runs the exchange once more; a render after a failed
// exchange runs it too.
struct ReportedFailure {
  bool active = false;
  const Dialog* dialog = nullptr;  // compared, never used
  int id = 0;
  std::string text;
};

ReportedFailure& reportedFailure() {
  static ReportedFailure r;
  return r;
}

// The memory ends when the windows are idle again (the user's next action).
void forgetReportedFailureWhenIdle() {
  if (!QCoreApplication::instance()) {
    reportedFailure().active = false;
    return;
  }
  QTimer::singleShot(0, QCoreApplication::instance(), [] { reportedFailure().active = false; });
}

}  // namespace

void DataExchange::fail(int id, const std::string& message) {
  const std::string text = dialog_.itemText(id);
  ReportedFailure& reported = reportedFailure();
  const bool shown = reported.active && reported.dialog == &dialog_ && reported.id == id && reported.text == text;
  if (!shown) {
    reported = {true, &dialog_, id, text};
    Dialog* top = &dialog_;
    while (top->ownerDialog()) top = top->ownerDialog();
    dialog_.MessageBox(message, top->caption(), win::kMbOk | win::kMbIconWarning);
    forgetReportedFailureWhenIdle();
  }
  if (QWidget* w = dialog_.item(id)) {
    w->setFocus(Qt::OtherFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
  }
  throw Failure{};
}

void DataExchange::control(int id, Control& c) {
  if (c.attached()) return;
  if (!c.attach(dialog_, id))
    throw UiError("Dialog " + std::to_string(dialog_.resourceId()) + ": control " + std::to_string(id) +
                  " cannot be attached");
}

void DataExchange::text(int id, std::string& value) {
  if (save_)
    value = dialog_.itemText(id);
  else
    dialog_.setItemText(id, value);
}

void DataExchange::integer(int id, int& value) {
  if (!save_) {
    dialog_.setItemText(id, std::to_string(value));
    return;
  }
  int v;
  if (!readInteger(dialog_.itemText(id), v)) fail(id, "Please enter an integer.");
  value = v;
}

void DataExchange::real(int id, float& value) {
  if (!save_) {
    dialog_.setItemText(id, formatReal(value, FLT_DIG));
    return;
  }
  double v;
  if (!readReal(dialog_.itemText(id), v) || v > FLT_MAX || v < -FLT_MAX) fail(id, "Please enter a number.");
  value = float(v);
}

void DataExchange::real(int id, double& value) {
  if (!save_) {
    dialog_.setItemText(id, formatReal(value, DBL_DIG));
    return;
  }
  double v;
  if (!readReal(dialog_.itemText(id), v)) fail(id, "Please enter a number.");
  value = v;
}

void DataExchange::radio(int firstId, int& index) {
  const std::vector<int>* group = nullptr;
  for (const std::vector<int>& g : dialog_.impl().radioGroups)
    if (!g.empty() && g.front() == firstId) group = &g;
  if (!group) throw UiError("Dialog " + std::to_string(dialog_.resourceId()) + ": no radio group starts at " +
                            std::to_string(firstId));
  if (save_) {
    index = -1;
    for (size_t i = 0; i < group->size(); ++i)
      if (dialog_.itemChecked((*group)[i])) index = int(i);
    return;
  }
  for (size_t i = 0; i < group->size(); ++i) dialog_.checkItem((*group)[i], int(i) == index ? 1 : 0);
}

void DataExchange::check(int id, int& state) {
  if (save_)
    state = dialog_.itemChecked(id);
  else
    dialog_.checkItem(id, state);
}

void DataExchange::maxChars(int id, const std::string& value, int limit) {
  if (!save_) {
    if (auto* e = qobject_cast<QLineEdit*>(dialog_.item(id))) e->setMaxLength(std::max(0, limit));
    return;
  }
  // Counted as the edit counts what it takes.
  if (QString::fromStdString(value).size() > limit)
    fail(id, "Enter no more than " + std::to_string(limit) + " characters.");
}

void DataExchange::comboIndex(int id, int& index) {
  auto* box = qobject_cast<QComboBox*>(dialog_.item(id));
  if (!box) return;
  if (save_)
    index = box->currentIndex();
  else
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

}  // namespace ui
