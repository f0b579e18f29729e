// A dialog whose handlers the test sets, and that logs what reached it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "tests/platform/ui/offscreen.h"

namespace kltest {

// Each handler field is optional: an empty one leaves the default outcome in place, so a test sets
// only the hooks it needs and reads `log` afterwards to see which messages arrived and in what
// order.
class TestDialog : public ui::Dialog {
 public:
  explicit TestDialog(int id) : ui::Dialog(id) {}

  std::function<bool()> init;
  std::function<void(ui::DataExchange&)> exchange;
  std::function<bool(int)> command;
  std::function<bool(const ui::KeyMessage&)> preTranslate;
  std::function<void(int, ui::PaintContext&)> paint;
  std::vector<std::string> log;

  // With no `init` set, initialisation reports success.
  bool OnInitDialog() override { return init ? init() : true; }
  void DoDataExchange(ui::DataExchange& dx) override {
    if (exchange) exchange(dx);
  }
  bool OnCommand(int id) override {
    // Every command is logged before the test's handler sees it, so even a command the handler
    // takes over still shows up in `log`.
    log.push_back("command " + std::to_string(id));
    // The base OnCommand runs only when there is no handler or the handler returns false.
    if (command && command(id)) return true;
    return ui::Dialog::OnCommand(id);
  }
  bool OnNotify(const ui::Notify& n) override {
    // Scroll notices are logged with their scroll code and position, Clicked notices are not
    // logged, and any other code is logged with its number, sender id and index. Every notice
    // still goes on to the base class.
    if (n.code == ui::NotifyCode::HScroll || n.code == ui::NotifyCode::VScroll)
      log.push_back("dialog scroll " + std::to_string(n.scrollCode) + " at " + std::to_string(n.position));
    else if (n.code != ui::NotifyCode::Clicked)
      log.push_back("dialog notify " + std::to_string(int(n.code)) + " from " + std::to_string(n.id) + " index " +
                    std::to_string(n.index));
    return ui::Dialog::OnNotify(n);
  }
  void OnTimer(int id) override { log.push_back("timer " + std::to_string(id)); }
  // Size changes only update `lastSize`; they never add to `log`.
  void OnSize(int w, int h) override { lastSize = {w, h}; }
  void OnMouse(const ui::MouseMessage& m) override {
    log.push_back("mouse " + std::to_string(int(m.action)) + " " + std::to_string(m.point.x) + "," +
                  std::to_string(m.point.y));
  }
  void OnPaintItem(int id, ui::PaintContext& c) override {
    if (paint) paint(id, c);
  }
  // With no `preTranslate` set, the key message is reported as not handled.
  bool PreTranslateMessage(const ui::KeyMessage& m) override { return preTranslate ? preTranslate(m) : false; }
  void OnDestroy() override { log.push_back("destroy"); }

  ui::Point lastSize;
};

// Runs `body` inside the modal run of `dialog` (through the modal hook) and
// returns what DoModal returned; the body ends the run itself.
inline int runModal(ui::Dialog& dialog, std::function<void(ui::Dialog&)> body) {
  // `once` makes `body` run a single time, for this dialog only. The hook can fire for other
  // dialogs, or again for this one, and those calls return at once.
  bool once = false;
  ui::ModalHook old = ui::setModalHook([&](ui::Dialog& d) {
    if (&d != &dialog || once) return;
    once = true;
    body(d);
  });
  // Restore puts the previous hook back when this function leaves, even by an exception. This
  // keeps the hook from outliving `once`, `dialog` and `body`, which it captures by reference.
  struct Restore {
    ui::ModalHook& old;
    ~Restore() { ui::setModalHook(old); }
  } restore{old};
  return dialog.DoModal();
}

}  // namespace kltest
