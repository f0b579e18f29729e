// A finished render of the worker's, reported as a render on the dialog's
// thread reports it: through CMFCPlugInApp::checkProcRC, which answers 1
// and 0 (done, stopped) and shows the message of any other code, then
// raises it. The engine's own results go as they are; the worker's faults
// go as the codes of checkProcRC's messages for them.
#pragma once

#include "plugin/preview/render_worker.h"

namespace plugin {

// checkProcRC's codes for the worker's faults ("not enough memory",
// "internal error"); the engine's own -1 (set-up failed) is shown with the
// first of them too.
constexpr int kProcNotEnoughMemory = -1;
constexpr int kProcInternalError = -2;

// The code checkProcRC is given for `done`.
int procCodeOf(const RenderDone& done);

// checkProcRC on `done`'s code: 1 or 0, else its message shown and raised.
int reportRender(const RenderDone& done);

}  // namespace plugin
