// Real message boxes: while a window of the layer is shown, platform/win's
// boxes become modal Qt boxes owned by it; otherwise they are answered as
// before (printed, or by the handler that was there first).
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/detail.h"
#include "platform/win/msgbox.h"

namespace ui::detail {

namespace {

win::MessageBoxHandler& previous() {
  static win::MessageBoxHandler h;
  return h;
}

QMessageBox::Icon iconOf(unsigned type) {
  switch (type & 0xF0) {
    case win::kMbIconError:
      return QMessageBox::Critical;
    case win::kMbIconQuestion:
      return QMessageBox::Question;
    case win::kMbIconWarning:
      return QMessageBox::Warning;
    case win::kMbIconInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

int showBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned type) {
  QMessageBox box(owner);
  box.setObjectName("kl.ui.messagebox");
  box.setWindowTitle(QString::fromStdString(caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(text));
  box.setIcon(iconOf(type));
  struct Choice {
    QMessageBox::StandardButton button;
    int id;
  };
  static const Choice kOk[] = {{QMessageBox::Ok, win::kIdOk}};
  static const Choice kOkCancel[] = {{QMessageBox::Ok, win::kIdOk}, {QMessageBox::Cancel, win::kIdCancel}};
  static const Choice kYesNo[] = {{QMessageBox::Yes, win::kIdYes}, {QMessageBox::No, win::kIdNo}};
  const Choice* choices = kOk;
  size_t count = 1;
  switch (type & win::kMbButtonsMask) {
    case win::kMbOkCancel:
      choices = kOkCancel, count = 2;
      break;
    case win::kMbYesNo:
      choices = kYesNo, count = 2;
      break;
    default:
      break;
  }
  QMessageBox::StandardButtons buttons;
  for (size_t i = 0; i < count; ++i) buttons |= choices[i].button;
  box.setStandardButtons(buttons);
  box.setDefaultButton(choices[0].button);
  for (size_t i = 0; i < count; ++i) box.button(choices[i].button)->setProperty("kl.ui.id", choices[i].id);
  box.exec();
  if (QAbstractButton* clicked = box.clickedButton()) return clicked->property("kl.ui.id").toInt();
  // Closed without a button: as Cancel where there is one, else the last choice.
  for (size_t i = 0; i < count; ++i)
    if (choices[i].id == win::kIdCancel) return win::kIdCancel;
  return choices[count - 1].id;
}

int answer(const std::string& text, const std::string& caption, unsigned type) {
  QWidget* owner = QApplication::instance() ? ownerWindow() : nullptr;
  if (owner) return showBox(owner, text, caption, type);
  return previous() ? previous()(text, caption, type) : win::printMessageBox(text, caption, type);
}

}  // namespace

void installMessageBoxes() {
  static bool done = false;
  if (done) return;
  done = true;
  previous() = win::setMessageBoxHandler(&answer);
}

}  // namespace ui::detail
