#include "tools/klhost/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/win/module.h"
#include "tools/klhost/process/quoted.h"
#include "tools/klhost/run/host_run.h"
#include "tools/klhost/run/plugin_file.h"

namespace klhost {

namespace {

// An address of the program itself: the plug-in is found beside it.
void anchor() {}

// Writes text on standard output; false with a message naming `what` when it cannot.
bool writeOut(const std::string& text, const char* what) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "klhost: cannot write the %s: %s\n", what, std::strerror(errno));
  return false;
}

// --version: the version resource of the plug-in klhost runs, read from its
// file as its property list is.
int showVersion(const std::string& pluginPath) {
  std::string why;
  std::unique_ptr<Plugin> plugin = checkPlugin(pluginPath, &why);
  if (plugin && plugin->version.empty()) why = pluginPath + ": no version resource";
  if (!plugin || plugin->version.empty()) {
    std::fprintf(stderr, "klhost: %s\n", printable(why).c_str());
    return kExitFailed;
  }
  const size_t slash = pluginPath.rfind('/');
  const std::string file = slash == std::string::npos ? pluginPath : pluginPath.substr(slash + 1);
  return writeOut(file + " " + plugin->version + "\n", "version") ? kExitDone : kExitFailed;
}

}  // namespace

int runCommandLine(int argc, char** argv, const RunHooks& hooks) {
  Options options;
  try {
    options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "klhost: %s\n%s(klhost --help tells more)\n", printable(e.what()).c_str(), usageText().c_str());
    return kExitUsage;
  }
  if (options.help) return writeOut(helpText(), "help text") ? kExitDone : kExitFailed;
  const std::string selfFolder = win::moduleFolderOf(reinterpret_cast<const void*>(&anchor));
  if (options.version) return showVersion(options.plugin.empty() ? selfFolder + "/" + kPluginFileName : options.plugin);
  try {
    return runKlhost(options, selfFolder, hooks);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "klhost: %s\n", printable(e.what()).c_str());
    return kExitFailed;
  }
}

}  // namespace klhost
