/*
 * Builds a Qt popup from the first item of a menu resource, runs it at a screen point and hands
 * the chosen command to the owner dialog. Items nest through recursive filling, and each action
 * carries its command number as data. Accelerator lookups go through the registered tables and
 * react only to key-down messages.
 */
#include "platform/ui/menu.h"

#include <QAction>
#include <QMenu>

#include "platform/ui/detail.h"

namespace ui {

namespace {

// An item with a popup becomes a submenu, one with neither command nor text a separator, any other
// an action carrying its command.
void fill(QMenu& menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (!item.popup.empty()) {
      QMenu* sub = menu.addMenu(QString::fromStdString(item.text));
      fill(*sub, item.popup);
    } else if (item.command == 0 && item.text.empty()) {
      menu.addSeparator();
    } else {
      QAction* a = menu.addAction(QString::fromStdString(item.text));
      a->setData(item.command);
    }
  }
}

}  // namespace

int trackPopupMenu(int menuId, Point screen, Dialog& owner) {
  const MenuTemplate* m = findMenuResource(menuId);
  if (!m) throw UiError("There is no menu resource " + std::to_string(menuId));
  if (m->items.empty() || m->items.front().popup.empty())
    throw UiError("Menu resource " + std::to_string(menuId) + " has no popup menu");
  QMenu menu(owner.window());
  menu.setObjectName(QString("kl.ui.menu.%1").arg(menuId));
  menu.setTitle(QString::fromStdString(m->items.front().text));  // names it in a script's errors
  fill(menu, m->items.front().popup);
  // Blocks until the menu closes; nullptr when it was dismissed without a choice.
  QAction* chosen = menu.exec(QPoint(screen.x, screen.y));
  if (!chosen) return 0;
  const int command = chosen->data().toInt();
  // An item whose command is 0 is returned without reaching OnCommand.
  if (command != 0) owner.OnCommand(command);
  return command;
}

int translateAccelerator(int tableId, const KeyMessage& message) {
  // Key-up messages give 0 before any table is looked up.
  if (!message.down) return 0;
  const AcceleratorTable* table = findAcceleratorResource(tableId);
  return table ? matchAccelerator(*table, message.key, message.modifiers) : 0;
}

}  // namespace ui
