// The plug-in's application object: the state kept between host calls, the
// selector steps, the engine binding and host rectangles, and the script
// parameters. Exactly one exists (theApp), created when the plug-in library
// is loaded; everything runs on the host's calling thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/host/filter.h"
#include "platform/win/module.h"
#include "plugin/core/filter_params.h"

namespace ui {
class Dialog;
}

namespace plugin {

// A bottom-up 24-bit bitmap (rows from the last to the first, pixels as
// blue, green, red) that copyOutRect fills.
struct Dib24 {
  uint8_t* pixels;
  int32_t stride;  // bytes from one buffer row to the next
  int32_t width;
  int32_t height;
  bool useOutput;  // copy the host's output buffer instead of its input buffer
};

// 16-bit host sample (0..32768) to 8 bits for display.
inline uint8_t sample16To8(uint16_t v) { return v >= 32768 ? 255 : uint8_t(v >> 7); }

constexpr const char* kEngineLibraryName = "klidravel20.dll";
constexpr const char* kEngineEntryName = "klDravelRGB2";
constexpr const char* kAboutText = "Kelvane Dravel 2 - Reduce image details for paiting drawing effects\n";
constexpr const char* kAppName = "Kelvane Dravel 2";
constexpr int32_t kBufferSpace = 60000000;
constexpr int kMaxSamplingStep = 64;

// Makes the filter's dialog for a run on the host's record and the live
// block; the plug-in's start-up (plugin_main.cpp) gives the main dialog's.
using DialogMaker = std::function<std::unique_ptr<ui::Dialog>(host::FilterRecord*, FilterParams*)>;

// Writes text into a host error string as one length byte and at most 255
// characters: a longer text is cut, not dropped.
void writeErrorString(host::Str255& errorString, const std::string& text);

class CMFCPlugInApp {
 public:
  CMFCPlugInApp();
  ~CMFCPlugInApp();
  CMFCPlugInApp(const CMFCPlugInApp&) = delete;
  CMFCPlugInApp& operator=(const CMFCPlugInApp&) = delete;

  void InitInstance();
  const std::string& appName() const { return appName_; }

  // The whole of one host call, with the error model.
  void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

  // Selector steps.
  void Entry(void* record, intptr_t* data, int16_t selector);
  void About();
  void Parameters();
  void Prepare();
  void Start();
  void Continue();
  void Finish();
  void Exit();
  void DoPreProc();
  void DoUI();
  void restoreParams();
  void setParams(const FilterParams* source);
  static void copyParams(const FilterParams* source, FilterParams* destination);

  // Engine binding and host rectangles.
  void loadDLL();
  void freeDLL();
  void getFilterRect(int& top, int& bottom, int& left, int& right);
  void getInRect(int& top, int& bottom, int& left, int& right);
  int getInRectWidth() const;
  int getInRectHeight() const;
  int hasSamplingSupport() const;
  // False when the request was refused because another one is running.
  bool setAllRect(int top, int bottom, int left, int right, int dec);
  // As setAllRect at step 1, for pixels that are only read: the host
  // delivers the input alone (an empty output rectangle).
  bool requestInput(int top, int bottom, int left, int right);
  bool getRectImage();
  int getInDec();
  int getThumbMaxDec(int width, int height, int scale);
  // -1 when the request was refused (see setAllRect), else the step used.
  int getInRectForThumb(int width, int height, int scale, int dec, int centerX, int centerY);
  int procInRect(bool finalRun);
  // The engine on w x h pixels from `in` into `out` at step `scale`, from
  // any thread: no host callback (the engine's blocks come from the process
  // heap; the host's procedures are for the host's thread), progress only as
  // `keepGoing`, whose false stops the engine before its next tile. The
  // engine's own result. The preview's worker renders this way.
  int renderDetached(const EngineParams& e, bool wide, const void* in, int32_t inRowBytes, void* out,
                     int32_t outRowBytes, int32_t w, int32_t h, int32_t scale, const std::function<bool()>& keepGoing);
  int DoProc();
  int copyOutRect(const Dib24& dib);
  int checkProcRC(int code);

  // Script parameters.
  int16_t ReadScriptParameters(bool* showDialogFlag);
  int16_t WriteScriptParameters();

  // State, as the host calls leave it.
  host::FilterRecord* filterRecord = nullptr;
  intptr_t* dataHandle = nullptr;
  FilterParams* params = nullptr;  // valid only while this call holds the handle's lock
  FilterParams savedParams{};
  FilterParams thumbParams{};
  std::unique_ptr<char[]> settingsText;
  bool rectBusy = false;
  bool imageBusy = false;
  bool showDialog = false;
  DialogMaker makeDialog;
  std::unique_ptr<ui::Dialog> liveDialog;  // the dialog while it exists
  win::ModuleHandle engineModule = nullptr;
  // Set while klDravelRGB2 runs. The process can end from another thread
  // meanwhile (an OpenMP runtime that cannot start a thread calls exit from
  // the worker that asked): the engine then stays mapped, for its workers
  // are still running its code.
  std::atomic<bool> engineCallInFlight{false};
  // Held through every engine call, on whichever thread: the engine runs
  // one render at a time.
  std::mutex engineLane;

  // The folder the engine library is loaded from; the plug-in's own by default.
  std::string engineFolder() const;

 private:
  // Locks the parameter handle for this call (once) and returns the block.
  FilterParams* takeParams(const char* where);
  void releaseParams();
  // setAllRect's request, the output rectangle the input's or empty.
  bool requestRect(int top, int bottom, int left, int right, int dec, bool withOutput);
  void reportFailure(int16_t code, const std::string* text, int16_t* result);

  std::string appName_;
  host::AboutRecord* aboutRecord_ = nullptr;
  host::Handle lockedHandle_ = nullptr;
  bool savedValid_ = false;
};

CMFCPlugInApp& theApp();

}  // namespace plugin
