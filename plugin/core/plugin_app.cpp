/*
 * Runs one host call from entry to exit and holds the parameter block's handle locked only for
 * that call. PluginMain clears the previous call's pointers in Entry, dispatches the selector, and
 * unlocks in Exit. Any exception goes instead through reportFailure, which sets the result and
 * error string, writes back the block saved at Prepare, frees the engine and unlocks. Parameters
 * creates a block with defaults when the host has none, Prepare snapshots it, Start reads the
 * script parameters and runs the dialog and the processing, and Finish records the script
 * parameters.
 */
#include "plugin/core/plugin_app.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "platform/win/env.h"
#include "platform/win/msgbox.h"
#include "plugin/core/plugin_errors.h"
#include "plugin/core/product_info.h"
#include "plugin/core/trace.h"

namespace plugin {

using namespace host;

namespace {

constexpr size_t kSettingsTextSize = 4000;
constexpr size_t kMaxErrorText = 255;

}  // namespace

// Pascal-style: one length byte and then the characters, with no terminator, so a 300-character
// text keeps its first 255.
void writeErrorString(Str255& errorString, const std::string& text) {
  size_t n = std::min(text.size(), kMaxErrorText);
  errorString[0] = uint8_t(n);
  std::memcpy(errorString + 1, text.data(), n);
}

// settingsText is used once to format the version for the trace and is then emptied.
CMFCPlugInApp::CMFCPlugInApp() : settingsText(new char[kSettingsTextSize]) {
  traceStartSession("KM-App created");
  std::snprintf(settingsText.get(), kSettingsTextSize, "%s", versionText().c_str());
  traceWriteString("Kelvane Dravel - version: ", settingsText.get());
  settingsText[0] = 0;
  // The engine's OpenMP runtime, loaded later, then tolerates another OpenMP
  // runtime in the host process.
  win::putEnv("KMP_DUPLICATE_LIB_OK=TRUE");
}

CMFCPlugInApp::~CMFCPlugInApp() {
  // The process ending from inside the engine (a runtime that exits from one
  // of its threads): the dialog would wait for the preview's render in flight,
  // which never ends, so it is left as it is, and the engine stays mapped.
  if (engineCallInFlight) {
    (void)liveDialog.release();
    return;
  }
  // The dialog is destroyed before the engine is freed.
  liveDialog.reset();
  freeDLL();
}

void CMFCPlugInApp::InitInstance() { appName_ = kAppName; }

// ---- The host call --------------------------------------------------------------------

void CMFCPlugInApp::PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result) {
  try {
    Entry(record, data, selector);
    traceWriteInt("KM Selector", selector);
    switch (selector) {
      case kSelectorAbout:
        About();
        break;
      case kSelectorParameters:
        Parameters();
        // Only a Parameters call sets this flag, which DoUI takes as its starting choice to show
        // the dialog.
        showDialog = true;
        break;
      case kSelectorPrepare:
        Prepare();
        break;
      case kSelectorStart:
        // The engine library is loaded before Start processes and is freed after Finish.
        loadDLL();
        Start();
        break;
      case kSelectorContinue:
        Continue();
        break;
      case kSelectorFinish:
        Finish();
        freeDLL();
        break;
      default:
        break;
    }
    // Reached only on success; the failure path unlocks the handle itself.
    Exit();
    return;
  } catch (const TextError& e) {
    traceWriteString("KM catch", e.text.c_str());
    win::outputDebugString(e.text);
    reportFailure(kReportErrorStringErr, &e.text, result);
  } catch (const HostCodeError& e) {
    traceWriteInt("KM catch", e.code);
    reportFailure(e.code, nullptr, result);
  } catch (...) {
    traceWriteString("KM catch", "...");
    reportFailure(-1, nullptr, result);
  }
}

// The common error path: the result and error string of this call's record,
// the saved block back, the engine freed, the handle's lock released.
void CMFCPlugInApp::reportFailure(int16_t code, const std::string* text, int16_t* result) {
  liveDialog.reset();
  if (result) *result = code != 0 ? code : int16_t(-1);  // a failure is never reported as success
  if (text && filterRecord && filterRecord->errorString) writeErrorString(*filterRecord->errorString, *text);
  // The saved block is written back while the handle is still locked, because restoreParams needs
  // params and releaseParams clears it.
  restoreParams();
  freeDLL();
  releaseParams();
}

void CMFCPlugInApp::Entry(void* record, intptr_t* data, int16_t selector) {
  traceWritePointer("KM-Entry()-pData", data ? reinterpret_cast<void*>(*data) : nullptr);
  // Nothing of an earlier call survives into this one.
  filterRecord = nullptr;
  aboutRecord_ = nullptr;
  dataHandle = nullptr;
  params = nullptr;
  lockedHandle_ = nullptr;
  if (!record) raiseText("pFilterRecord == NULL in CMFCPlugInApp::Entry");
  // An About call brings an about record, and every other selector brings the filter record.
  if (selector == kSelectorAbout)
    aboutRecord_ = static_cast<AboutRecord*>(record);
  else
    filterRecord = static_cast<FilterRecord*>(record);
  dataHandle = data;
}

void CMFCPlugInApp::Exit() {
  traceWritePointer("KM-Exit()", dataHandle ? reinterpret_cast<void*>(*dataHandle) : nullptr);
  releaseParams();
}

// ---- Parameter handle ------------------------------------------------------------------

FilterParams* CMFCPlugInApp::takeParams(const char* where) {
  // Later calls within the same host call return the block already locked.
  if (params) return params;
  std::string in = std::string(" in CMFCPlugInApp::") + where;
  if (!filterRecord->handleProcs) raiseText("No handle procedures" + in);
  Handle h = dataHandle ? reinterpret_cast<Handle>(*dataHandle) : nullptr;
  if (!h) raiseText("No parameter block" + in);
  int32_t size = filterRecord->handleProcs->getSizeProc(h);
  // A block of any other size is refused, since its fields are read at fixed offsets.
  if (size != int32_t(kFilterParamsSize))
    raiseText("Parameter block of " + std::to_string(size) + " bytes instead of " +
              std::to_string(kFilterParamsSize) + in);
  char* p = filterRecord->handleProcs->lockProc(h, true);
  if (!p) raiseText("No pointer to data" + in);
  lockedHandle_ = h;
  params = reinterpret_cast<FilterParams*>(p);
  // A stored block is outside input: bring it into range before use.
  clampParams(*params);
  return params;
}

void CMFCPlugInApp::releaseParams() {
  // Unlocks only a handle this call locked, and only while the host's procedures are reachable;
  // the pointers are cleared either way.
  if (lockedHandle_ && filterRecord && filterRecord->handleProcs) filterRecord->handleProcs->unlockProc(lockedHandle_);
  lockedHandle_ = nullptr;
  params = nullptr;
}

void CMFCPlugInApp::setParams(const FilterParams* source) {
  traceWritePointer("KM:setParams()", source);
  // Does nothing while no block is locked.
  if (params && source) std::memcpy(params, source, sizeof(FilterParams));
}

void CMFCPlugInApp::copyParams(const FilterParams* source, FilterParams* destination) {
  traceWritePointer("KM:copyParams()", source);
  // memmove allows the source and destination to overlap.
  if (source && destination) std::memmove(destination, source, sizeof(FilterParams));
}

void CMFCPlugInApp::restoreParams() {
  // Only Prepare sets savedValid_, so a failure before any Prepare leaves the block as it is.
  if (params && savedValid_) setParams(&savedParams);
}

// ---- Selectors --------------------------------------------------------------------------

void CMFCPlugInApp::About() { win::messageBox(kAboutText, appName_, win::kMbOk); }

void CMFCPlugInApp::Parameters() {
  traceWriteInt("KM-Parameters() - begin imageMode", filterRecord->imageMode);
  if (filterRecord->imageMode != kModeRGBColor && filterRecord->imageMode != kModeRGB48) raiseCode(kBadModeErr);
  if (!dataHandle) raiseText("No data word in CMFCPlugInApp::Parameters");
  // A block the host already holds is kept, and only a missing one is created.
  if (*dataHandle) return;
  HandleProcs* procs = filterRecord->handleProcs;
  if (!procs) raiseText("No handle procedures in CMFCPlugInApp::Parameters");
  Handle h = procs->newProc(int32_t(kFilterParamsSize));
  if (!h) raiseText("No handle created in CMFCPlugInApp::Parameters");
  char* p = procs->lockProc(h, true);
  if (!p) {
    // The new handle is disposed before raising, so a failed lock leaves nothing in the data word.
    procs->disposeProc(h);
    raiseText("No pointer to data in CMFCPlugInApp::Parameters");
  }
  // The new block goes into the host's data word and stays locked until Exit or the failure path
  // unlocks it.
  lockedHandle_ = h;
  params = reinterpret_cast<FilterParams*>(p);
  *dataHandle = reinterpret_cast<intptr_t>(h);
  setDefaults(*params);
  traceWriteString("KM-Parameters()", "Default param set");
}

void CMFCPlugInApp::Prepare() {
  traceWriteString("KM-Prepare()", "begin");
  Parameters();
  takeParams("Prepare");
  // This snapshot is taken after clamping, and reportFailure restores it if a later step of this
  // run fails.
  copyParams(params, &savedParams);
  savedValid_ = true;
  // Tells the host how much buffer space the plug-in asks for.
  filterRecord->bufferSpace = kBufferSpace;
  traceWriteInt("KM-Prepare() end - bufferSpace", 0);
}

void CMFCPlugInApp::Start() {
  traceWriteString("KM:Start()", "begin");
  takeParams("Start");
  DoPreProc();
  DoUI();
  // Ends by asking for an empty rectangle, so the host has nothing more to deliver.
  Continue();
}

void CMFCPlugInApp::DoPreProc() {
  traceWriteString("KM:DoPreProc()", "begin");
  traceWriteString("KM:DoPreProc()", "return");
}

void CMFCPlugInApp::DoUI() {
  traceWriteString("KM:DoUI()", "begin");
  bool show = showDialog;
  // The script parameters may change whether the dialog is shown, and a nonzero code raises.
  int16_t rc = ReadScriptParameters(&show);
  if (rc != 0) raiseCode(rc);
  if (show) {
    liveDialog.reset();
    liveDialog = makeDialog(filterRecord, params);
    traceWriteString("KM:DoUI()", "MyMFCDialog created");
    int shown;
    // A UI failure becomes a text error after the dialog is destroyed.
    try {
      shown = liveDialog->DoModal();
    } catch (const ui::UiError& e) {
      liveDialog.reset();
      raiseText(e.what());
    }
    liveDialog.reset();
    traceWriteInt("KM:DoUI() - MyMFCDialog returned", shown);
    // Any result other than OK is reported as a user cancel.
    if (shown != ui::kIdOk) raiseCode(kUserCanceledErr);
  }
  int done = DoProc();
  traceWriteInt("KM:DoUI() - DoProc() returned", done);
  // DoProc returning 0 is also reported as a cancel.
  if (done == 0) raiseCode(kUserCanceledErr);
}

void CMFCPlugInApp::Continue() {
  traceWriteString("KM:Continue()", "begin");
  // Step 0 asks for empty rectangles without asking the host to advance.
  setAllRect(0, 0, 0, 0, 0);
}

void CMFCPlugInApp::Finish() {
  traceWriteString("KM:Finish()", "begin");
  takeParams("Finish");
  // The script parameters are recorded only at Finish, from the block as the run left it.
  int16_t rc = WriteScriptParameters();
  if (rc != 0) raiseCode(rc);
}

}  // namespace plugin
