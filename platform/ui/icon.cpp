/*
 * Keeps icon pictures in one map shared by all threads, guarded by a mutex, and sets one as a
 * dialog window's icon through a QImage over its ARGB pixels.
 */
#include "platform/ui/icon.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <map>
#include <mutex>

namespace ui {

namespace {

struct Icons {
  std::mutex mutex;
  std::map<int, IconResource> byId;  // node-based: pointers stay valid
};

Icons& icons() {
  static Icons i;
  return i;
}

}  // namespace

void addIconResource(IconResource icon) {
  // A 16 by 16 icon must bring exactly 256 pixels; a zero or negative size is dropped.
  if (icon.width <= 0 || icon.height <= 0 || icon.argb.size() != size_t(icon.width) * size_t(icon.height)) return;
  Icons& i = icons();
  std::lock_guard<std::mutex> lock(i.mutex);
  const int id = icon.id;
  i.byId[id] = std::move(icon);
}

const IconResource* findIconResource(int id) {
  Icons& i = icons();
  std::lock_guard<std::mutex> lock(i.mutex);
  auto it = i.byId.find(id);
  // The pointer outlives the lock because map nodes never move; registering the same id again
  // overwrites what it points to.
  return it == i.byId.end() ? nullptr : &it->second;
}

bool setDialogIcon(Dialog& dialog, int iconId) {
  const IconResource* icon = findIconResource(iconId);
  QWidget* window = dialog.window();
  if (!icon || !window) return false;
  // The QImage only wraps the vector's memory; copy() gives the icon pixels of its own.
  QImage image(reinterpret_cast<const uchar*>(icon->argb.data()), icon->width, icon->height,
               qsizetype(icon->width) * 4, QImage::Format_ARGB32);
  // One picture serves both sizes: the window system scales it for each.
  window->setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
  return true;
}

}  // namespace ui
