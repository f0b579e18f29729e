#include "platform/ui/resources.h"

#include <map>
#include <mutex>

namespace ui {

namespace {

// Resources are registered at start-up and read while windows run; one lock
// keeps a registration from another thread from tearing a lookup. Entries
// live in node-based maps, so a pointer handed out stays valid until the
// same number is registered again.
struct Registry {
  std::mutex mutex;
  std::map<int, DialogTemplate> dialogs;
  std::map<int, MenuTemplate> menus;
  std::map<int, AcceleratorTable> accelerators;
  std::map<int, std::string> strings;
};

Registry& registry() {
  static Registry r;
  return r;
}

template <class Map>
const typename Map::mapped_type* lookup(Map& map, int id) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

void addDialogResource(DialogTemplate dialog) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  int id = dialog.id;
  r.dialogs[id] = std::move(dialog);
}

void addMenuResource(MenuTemplate menu) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  int id = menu.id;
  r.menus[id] = std::move(menu);
}

void addAcceleratorResource(AcceleratorTable table) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  int id = table.id;
  r.accelerators[id] = std::move(table);
}

void addStringResource(int id, std::string text) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.strings[id] = std::move(text);
}

const DialogTemplate* findDialogResource(int id) { return lookup(registry().dialogs, id); }
const MenuTemplate* findMenuResource(int id) { return lookup(registry().menus, id); }
const AcceleratorTable* findAcceleratorResource(int id) { return lookup(registry().accelerators, id); }

bool hasStringResource(int id) { return lookup(registry().strings, id) != nullptr; }

std::string loadString(int id) {
  const std::string* s = lookup(registry().strings, id);
  return s ? *s : std::string();
}

const ControlTemplate* findControl(const DialogTemplate& dialog, int id) {
  for (const ControlTemplate& c : dialog.controls)
    if (c.id == id) return &c;
  return nullptr;
}

int matchAccelerator(const AcceleratorTable& table, int key, unsigned modifiers) {
  for (const Accelerator& a : table.entries)
    if (a.key == key && a.modifiers == modifiers) return a.command;
  return 0;
}

}  // namespace ui
