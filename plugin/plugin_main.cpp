// The plug-in's one export and its application object, which it gives the
// main dialog: the one file that puts the application and the dialog together.
#include <cstdint>
#include <memory>

#include "plugin/core/plugin_app.h"
#include "plugin/dialog/dialog_main.h"

namespace plugin {

namespace {

CMFCPlugInApp gApp;

std::unique_ptr<ui::Dialog> makeMainDialog(host::FilterRecord* record, FilterParams* params) {
  auto dialog = std::make_unique<MyMFCDialog>();
  dialog->filterRecord = record;
  dialog->params = params;
  return dialog;
}

// What the window framework's start-up does after the application object is built.
struct Startup {
  Startup() {
    gApp.InitInstance();
    gApp.makeDialog = makeMainDialog;
  }
} gStartup;

}  // namespace

CMFCPlugInApp& theApp() { return gApp; }

}  // namespace plugin

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t* data,
                                                                  int16_t* result) {
  plugin::theApp().PluginMain(selector, record, data, result);
}
