/*
 * Turns a finished render's fault, or its engine result, into a checkProcRC code and reports it.
 */
#include "plugin/render/render_report.h"

#include "plugin/core/plugin_app.h"

namespace plugin {

int procCodeOf(const RenderDone& done) {
  switch (done.fault) {
    case RenderFault::none:
      return done.result;
    case RenderFault::outOfMemory:
      return kProcNotEnoughMemory;
    case RenderFault::internalError:
      break;
  }
  // Reached by internalError and by any fault value the switch does not list.
  return kProcInternalError;
}

int reportRender(const RenderDone& done) { return theApp().checkProcRC(procCodeOf(done)); }

}  // namespace plugin
