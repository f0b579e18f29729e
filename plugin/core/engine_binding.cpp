// The engine library: loading it from the plug-in's own folder, the call of
// klDravelRGB2 on the rectangle in force, its result, and the callbacks the
// engine uses (progress and abort, the host's buffer suite).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/core/engine_view.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/plugin_errors.h"
#include "plugin/core/request_guard.h"
#include "plugin/core/trace.h"
#include "platform/win/msgbox.h"
#include "vxdll/include/klidravel20.h"

namespace plugin {

using namespace host;

namespace {

// Any address inside the plug-in names its module.
void moduleAnchor() {}

int32_t progProc(int32_t done, int32_t total, void* userData) {
  traceWriteInt("KM:progProc - begin total", total);
  if (!userData) return 1;
  try {
    const FilterRecord* r = static_cast<const FilterRecord*>(userData);
    if (r->progressProc) r->progressProc(done, total);
    if (r->abortProc) return r->abortProc() ? 0 : 1;
  } catch (...) {
  }
  return 1;
}

// The host's buffer suite, acquired for one use and released again.
class BufferSuiteUse {
 public:
  explicit BufferSuiteUse(const FilterRecord* r) : basic_(r ? r->sSPBasic : nullptr) {
    const void* s = nullptr;
    if (basic_ && basic_->AcquireSuite && basic_->AcquireSuite(kBufferSuiteName, kBufferSuiteVersion1, &s) == 0 && s)
      suite_ = static_cast<const BufferSuite1*>(s);
  }
  ~BufferSuiteUse() {
    if (suite_ && basic_->ReleaseSuite) basic_->ReleaseSuite(kBufferSuiteName, kBufferSuiteVersion1);
  }
  const BufferSuite1* suite() const { return suite_; }

 private:
  const BasicSuite* basic_;
  const BufferSuite1* suite_ = nullptr;
};

void* psMemAlloc(int32_t size, void* userData) {
  traceWriteInt("KM:psMemAlloc", size);
  if (!userData || size <= 0) return nullptr;
  try {
    BufferSuiteUse use(static_cast<const FilterRecord*>(userData));
    if (!use.suite() || !use.suite()->New) return nullptr;
    return use.suite()->New(nullptr, uint32_t(size));
  } catch (...) {
    return nullptr;
  }
}

void psMemFree(void* block, void* userData) {
  traceWritePointer("KM:psMemFree - begin", block);
  if (!block || !userData) return;
  try {
    BufferSuiteUse use(static_cast<const FilterRecord*>(userData));
    if (!use.suite() || !use.suite()->Dispose) return;
    char* p = static_cast<char*>(block);
    use.suite()->Dispose(&p);
  } catch (...) {
  }
}

}  // namespace

std::string CMFCPlugInApp::engineFolder() const {
  return win::moduleFolderOf(reinterpret_cast<const void*>(&moduleAnchor));
}

void CMFCPlugInApp::loadDLL() {
  if (engineModule) return;
  std::string why;
  engineModule = win::loadLibraryFrom(engineFolder(), kEngineLibraryName, &why);
  traceWritePointer("KM:loadDLL()", engineModule);
  if (!engineModule) {
    traceWriteString("KM:loadDLL()", why.c_str());
    raiseText("Cannot load klidravel20.dll");
  }
}

void CMFCPlugInApp::freeDLL() {
  traceWritePointer("KM:freeDLL()", engineModule);
  if (!engineModule) return;
  win::freeLibrary(engineModule);
  engineModule = nullptr;
}

namespace {

klPixelFormat formatOf(int16_t imageMode) {
  if (imageMode == kModeRGBColor) return KL_RGB8;
  if (imageMode == kModeRGB48) return KL_RGB16;
  raiseCode(kBadModeErr);
}

klDravelRGB2Proc engineEntry(const CMFCPlugInApp& app) {
  auto entry = reinterpret_cast<klDravelRGB2Proc>(win::getProcAddress(app.engineModule, kEngineEntryName));
  if (!entry) raiseText("Cannot get klDravelRGB2");
  return entry;
}

// The call itself, one at a time whatever the thread.
int callEngine(CMFCPlugInApp& app, const klImageDesc& desc, const EngineParams& e) {
  const klDravelRGB2Proc entry = engineEntry(app);
  const std::lock_guard<std::mutex> lane(app.engineLane);
  // While the engine runs, its code must stay mapped even if the process
  // exits from inside it (the OpenMP runtime does when a thread cannot start).
  app.engineCallInFlight = true;
  const int rc = klCallDravelRGB2(entry, &desc, &e);
  app.engineCallInFlight = false;
  return rc;
}

// The call on the host's record: the parameters for the whole filter
// rectangle, whatever part of it the pixels are.
int callEngine(CMFCPlugInApp& app, const klImageDesc& desc) {
  if (!app.params) raiseText("No parameter block in CMFCPlugInApp::procInRect");
  return callEngine(app, desc, engineParamsForFilter(*app.params, app.filterRecord->filterRect));
}

}  // namespace

int CMFCPlugInApp::procInRect(bool finalRun) {
  traceWriteString("KM: procInRect()-begin", finalRun ? "final" : "preview");
  int rc;
  {
    RequestGuard guard(rectBusy);
    const FilterRecord& r = *filterRecord;
    const int dec = getInDec();
    const klPixelFormat format = formatOf(r.imageMode);
    const EngineView v = EngineView::of(r);
    // Nothing to filter: the engine is not called for an empty rectangle.
    if (v.empty()) {
      traceWriteString("KM: procInRect()-begin", "empty rectangle");
      return 1;
    }
    if (!r.inData || !r.outData) raiseCannotGetImage("procInRect", "the rectangle's buffers not delivered");
    if (r.inRowBytes < v.rowBytes() || r.outRowBytes < v.rowBytes())
      raiseText("procInRect: the host's rows are shorter than the rectangle");
    if (!params) raiseText("No parameter block in CMFCPlugInApp::procInRect");

    v.copy(r.inData, r.inRowBytes, r.outData, r.outRowBytes);  // the output starts as the input
    klImageDesc desc{format,   r.inData, r.inRowBytes,  r.outData, r.outRowBytes,
                     v.width,  v.height, dec,           &psMemAlloc, &psMemFree,
                     finalRun ? &progProc : nullptr, filterRecord};
    rc = callEngine(*this, desc);
    traceWriteInt("KD: procInRect()-done dllproc", rc);
  }
  return checkProcRC(rc);
}

namespace {

// Off the host's thread the engine's blocks come from the process heap.
void* heapAlloc(int32_t size, void*) { return size > 0 ? std::malloc(size_t(size)) : nullptr; }
void heapFree(void* block, void*) { std::free(block); }

int32_t keepGoingProc(int32_t, int32_t, void* userData) {
  try {
    return (*static_cast<const std::function<bool()>*>(userData))() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

int CMFCPlugInApp::renderDetached(const EngineParams& e, bool wide, const void* in, int32_t inRowBytes, void* out,
                                  int32_t outRowBytes, int32_t w, int32_t h, int32_t scale,
                                  const std::function<bool()>& keepGoing) {
  const klImageDesc desc{wide ? KL_RGB16 : KL_RGB8, in, inRowBytes, out, outRowBytes, w, h, scale,
                         &heapAlloc, &heapFree, &keepGoingProc, const_cast<std::function<bool()>*>(&keepGoing)};
  return callEngine(*this, desc, e);
}

int CMFCPlugInApp::DoProc() {
  traceWriteString("KM:DoProc()", "begin");
  int top, bottom, left, right;
  getFilterRect(top, bottom, left, right);
  if (!setAllRect(top, bottom, left, right, 1)) raiseText("DoProc: another rectangle request is running");
  return procInRect(true);
}

int CMFCPlugInApp::checkProcRC(int code) {
  traceWriteInt("KM:checkProcRC", code);
  const char* box;
  const char* raised;
  switch (code) {
    case 1:
    case 0:
      return code;
    case -1:
      box = "procEngine: not enough memory";
      raised = "- procEngine: not enough memory";
      break;
    case -2:
      box = "procEngine: internal error";
      raised = "- procEngine: internal error";
      break;
    case -3:
      box = "procEngine: bad parameters";
      raised = "- procEngine: bad parameters";
      break;
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "procEngine: error code: %d", code);
      win::messageBox(text, appName(), win::kMbOk);
      raiseText("- procEngine: other error");
    }
  }
  win::messageBox(box, appName(), win::kMbOk);
  raiseText(raised);
}

}  // namespace plugin
