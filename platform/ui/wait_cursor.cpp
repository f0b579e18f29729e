/*
 * Pushes Qt's wait override cursor only when a widget application exists, and pops it only if it
 * was pushed.
 */
#include "platform/ui/wait_cursor.h"

#include <QApplication>
#include <QCursor>

namespace ui {

WaitCursor::WaitCursor() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    set_ = true;
  }
}

WaitCursor::~WaitCursor() {
  if (set_) QApplication::restoreOverrideCursor();
}

}  // namespace ui
