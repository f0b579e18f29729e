// Script parameters: the descriptor a host replays at Start, and the one the
// plug-in records at Finish.
#include "plugin/core/plugin_app.h"
#include "plugin/core/trace.h"

namespace plugin {

using namespace host;

// Returns 0 and leaves params untouched when the host gives no descriptor parameters, lacks any of
// the five read procs, or has no descriptor. In those cases the dialog flag keeps the current
// showDialog.
int16_t CMFCPlugInApp::ReadScriptParameters(bool* showDialogFlag) {
  traceWriteString("KM:ReadScriptParameters()", "begin");
  *showDialogFlag = showDialog;
  DescriptorParameters* dp = filterRecord->descriptorParameters;
  if (!dp) {
    traceWriteString("KM:ReadScriptParameters()", "return descParams == NULL");
    return 0;
  }
  ReadDescriptorProcs* rp = dp->readDescriptorProcs;
  if (!rp || !rp->openReadDescriptorProc || !rp->closeReadDescriptorProc || !rp->getKeyProc ||
      !rp->getIntegerProc || !rp->getFloatProc) {
    traceWriteString("KM:ReadScriptParameters()", "return readProcs == NULL");
    return 0;
  }
  if (!dp->descriptor) return 0;

  traceWriteString("KD:ReadScriptParameters()", "Reading param...");
  // The open call takes a zero-terminated key array.
  const DescriptorKey keys[] = {fourCC("omd_"), 0};
  int16_t result = 0;
  if (ReadToken token = rp->openReadDescriptorProc(dp->descriptor, keys)) {
    DescriptorKey key = 0;
    DescriptorType type = 0;
    int32_t flags = 0;
    int16_t stepError = 0;
    // Reading stops at the first failed step. After an unknown key, no later keys are read, but
    // the values set before it stay in params.
    while (stepError == 0 && rp->getKeyProc(token, &key, &type, &flags)) {
      const ParamInfo* info = findParamByKey(key);
      if (!info) {
        traceWriteInt("KD:ReadScriptParameters() - unknown key", key);
        stepError = kReadErr;
      } else if (info->kind == ParamKind::Integer) {
        int32_t v = 0;
        stepError = rp->getIntegerProc(token, &v);
        // Script values pass through clampParamValue before they reach params, for integer and
        // real fields alike.
        if (stepError == 0) setParam(*params, *info, clampParamValue(*info, v));
      } else {
        double v = 0;
        stepError = rp->getFloatProc(token, &v);
        if (stepError == 0) setParam(*params, *info, clampParamValue(*info, v));
      }
    }
    int16_t closeError = rp->closeReadDescriptorProc(token);
    // The first failure is the one reported: a key the plug-in does not know
    // or a failed read is no success, whatever the close says.
    result = stepError != 0 ? stepError : closeError;
  } else {
    traceWriteString("KD:ReadScriptParameters()", "cannot open the descriptor");
    result = kReadErr;
  }
  // The descriptor is disposed whether or not reading succeeded, and it is cleared even when no
  // dispose proc exists.
  if (filterRecord->handleProcs && filterRecord->handleProcs->disposeProc)
    filterRecord->handleProcs->disposeProc(dp->descriptor);
  dp->descriptor = nullptr;
  *showDialogFlag = dp->playInfo == kPlayDialogDisplay;
  showDialog = *showDialogFlag;
  traceWriteInt("KM:ReadScriptParameters() - return", result);
  return result;
}

// Returns 0 without writing when descriptor parameters or any of the four write procs are missing,
// and kMissingParameterErr when no write token opens.
int16_t CMFCPlugInApp::WriteScriptParameters() {
  traceWriteString("KD:WriteScriptParameters()", "begin");
  DescriptorParameters* dp = filterRecord->descriptorParameters;
  if (!dp) return 0;
  WriteDescriptorProcs* wp = dp->writeDescriptorProcs;
  if (!wp || !wp->openWriteDescriptorProc || !wp->closeWriteDescriptorProc || !wp->putIntegerProc ||
      !wp->putFloatProc)
    return 0;
  WriteToken token = wp->openWriteDescriptorProc();
  if (!token) return kMissingParameterErr;
  int16_t firstError = 0;
  for (uint32_t key : kScriptWriteOrder) {
    // Each key of kScriptWriteOrder must have a ParamInfo, because the pointer is used without a
    // check.
    const ParamInfo* info = findParamByKey(key);
    double v = getParam(*params, *info);
    // Integer fields are truncated toward zero by the int32_t conversion; real fields are passed
    // by address.
    int16_t e = info->kind == ParamKind::Integer ? wp->putIntegerProc(token, key, int32_t(v))
                                                 : wp->putFloatProc(token, key, &v);
    // Every key is still attempted after a failure, and only the first error is kept.
    if (e != 0 && firstError == 0) firstError = e;
  }
  // The old descriptor is released before closing, so dp->descriptor ends up holding only the
  // newly written handle.
  if (dp->descriptor && filterRecord->handleProcs && filterRecord->handleProcs->disposeProc)
    filterRecord->handleProcs->disposeProc(dp->descriptor);
  dp->descriptor = nullptr;
  Handle written = nullptr;
  int16_t closeError = wp->closeWriteDescriptorProc(token, &written);
  dp->descriptor = written;
  dp->recordInfo = 0;
  if (firstError == 0 && closeError == 0) traceWriteString("KD:WriteScriptParameters()", "written");
  // A put error takes precedence over the close error.
  return firstError != 0 ? firstError : closeError;
}

}  // namespace plugin
