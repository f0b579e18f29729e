// The filter plug-in klhost runs: its property list checked from the file
// before any of its code is loaded, then the library loaded, optionally on
// a thread of its own while the host reads the image.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/host/filter.h"
#include "platform/win/pipl.h"

namespace klhost {

// The plug-in klhost runs unless --plugin names another, beside klhost.
constexpr const char* kPluginFileName = "kldravel2.8bf";

struct Plugin {
  void* library = nullptr;
  host::PluginEntry entry = nullptr;
  win::PluginInfo info;
  std::string version;  // of its version resource ("2.0.3"); empty when it has none
  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  ~Plugin();
};

// Reads and checks the property list (a filter plug-in of interface 4) and
// reads the version; null with a message otherwise (a file that does not
// exist is said so; a folder, a FIFO or a device is refused at once). Nothing
// of the file is run.
std::unique_ptr<Plugin> checkPlugin(const std::string& path, std::string* error);

// Loads the checked plug-in and finds its entry point; false with a message.
bool loadPlugin(Plugin& plugin, const std::string& path, std::string* error);

// Loads a checked plug-in on a thread of its own: the library and the
// libraries it needs take tens of milliseconds to map and relocate, time in
// which the image can be read. `wait` gives the loaded plug-in or null with
// the message; the destructor waits for a load still going on.
class BackgroundLoad {
 public:
  BackgroundLoad(std::unique_ptr<Plugin> plugin, std::string path);
  BackgroundLoad(const BackgroundLoad&) = delete;
  BackgroundLoad& operator=(const BackgroundLoad&) = delete;
  ~BackgroundLoad();
  // Waits for the load to end, keeping its outcome for wait().
  void settle();
  std::unique_ptr<Plugin> wait(std::string* error);

 private:
  std::unique_ptr<Plugin> plugin_;
  std::string path_;
  std::string error_;
  bool loaded_ = false;
  std::thread thread_;
};

}  // namespace klhost
