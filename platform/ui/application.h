// The process's one application object. The layer makes it the first time a
// window is needed, unless the host already has one (then it is used as it
// is), and never destroys it: Qt allows one per process and keeps pointers
// into the module that made it. Once the layer has an application object the
// module holding the layer is pinned in the process (as with -z nodelete, but
// from that moment on), so the host's unloading of the plug-in can never pull
// the code of a live event filter or of the application's arguments away.
#pragma once

#include <vector>

#include "platform/ui/ui.h"

namespace ui {

// Makes or adopts the application object, pins the module and installs the
// layer's message-box handler; with an object made here, Qt's worker threads
// are started and kept (pool_threads.h). Throws UiError when there is no
// display to show windows on, when the existing object cannot show widgets,
// when it is called on another thread than the one that owns the object, or
// when those worker threads cannot start.
void ensureApplication();

// Whether the process has an application object (the layer's or the host's).
bool applicationExists();

// Whether a window of the layer is shown right now: message boxes are then
// real boxes owned by the innermost one, and otherwise printed.
bool windowShown();

// Runs pending window events once (tests, and callers that must see a
// repaint before they go on).
void processEvents();

// The screens' areas for windows (without task bars and the like), in
// screen pixels, the primary screen first; empty without an application.
std::vector<Rect> screenAreas();

}  // namespace ui
