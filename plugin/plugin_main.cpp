// The plug-in's one export and its application object.
#include <cstdint>

#include "plugin/plugin_app.h"

namespace plugin {

namespace {

CMFCPlugInApp gApp;

// What the window framework's start-up does after the application object is built.
struct Startup {
  Startup() { gApp.InitInstance(); }
} gStartup;

}  // namespace

CMFCPlugInApp& theApp() { return gApp; }

}  // namespace plugin

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t* data,
                                                                  int16_t* result) {
  plugin::theApp().PluginMain(selector, record, data, result);
}
