/*
 * Queues the plug-in's message boxes while a PluginBoxesHeld lives, instead of printing them.
 * klHostMessageBox adds each box to one mutex-guarded store, answering No to yes/no boxes and OK
 * otherwise. take() empties the queue into a suffix for an error message. The destructor stops
 * holding and prints what remains; boxes arriving with no holder print at once.
 */
#include "tools/klhost/run/plugin_boxes.h"

#include <mutex>

#include "platform/win/msgbox.h"

namespace klhost {

namespace {

struct Box {
  std::string text, caption;
  unsigned type;
};

struct Held {
  std::mutex mutex;
  bool holding = false;
  std::vector<Box> boxes;
};

Held& held() {
  static Held h;
  return h;
}

}  // namespace

PluginBoxesHeld::PluginBoxesHeld() {
  std::lock_guard<std::mutex> lock(held().mutex);
  held().holding = true;
}

PluginBoxesHeld::~PluginBoxesHeld() {
  std::vector<Box> boxes;
  {
    std::lock_guard<std::mutex> lock(held().mutex);
    held().holding = false;
    boxes.swap(held().boxes);
  }
  // Printing happens after the lock is released, so it never blocks klHostMessageBox.
  for (const Box& b : boxes) win::printMessageBox(b.text, b.caption, b.type);
}

std::string PluginBoxesHeld::take() {
  std::vector<Box> boxes;
  {
    std::lock_guard<std::mutex> lock(held().mutex);
    boxes.swap(held().boxes);
  }
  std::string texts;
  for (const Box& b : boxes) texts += (texts.empty() ? "" : "; ") + b.text;
  // Texts "a" and "b" give " (plug-in: a; b)"; no boxes give an empty string.
  return texts.empty() ? texts : " (plug-in: " + texts + ")";
}

}  // namespace klhost

// Found by the plug-in's message boxes (win::kHostMessageBoxSymbol).
extern "C" __attribute__((visibility("default"))) int klHostMessageBox(const char* text, const char* caption,
                                                                      unsigned type) {
  klhost::Held& h = klhost::held();
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    if (h.holding) {
      h.boxes.push_back({text, caption, type});
      return (type & win::kMbButtonsMask) == win::kMbYesNo ? win::kIdNo : win::kIdOk;
    }
  }
  return win::printMessageBox(text, caption, type);
}
