#include "tools/klhost/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/win/module.h"
#include "tools/klhost/host_run.h"

namespace klhost {

namespace {
// An address of the program itself: the plug-in is found beside it.
void anchor() {}
}  // namespace

int runCommandLine(int argc, char** argv, const RunHooks& hooks) {
  Options options;
  try {
    options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "klhost: %s\n%s(klhost --help tells more)\n", e.what(), usageText().c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(helpText().c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "klhost: cannot write the help text: %s\n", std::strerror(errno));
      return kExitFailed;
    }
    return kExitDone;
  }
  try {
    return runKlhost(options, win::moduleFolderOf(reinterpret_cast<const void*>(&anchor)), hooks);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "klhost: %s\n", e.what());
    return kExitFailed;
  }
}

}  // namespace klhost
