// klhost: the photo-host stand-in that runs the filter plug-in on image files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/win/module.h"
#include "tools/klhost/host_run.h"

namespace {
void anchor() {}
}  // namespace

int main(int argc, char** argv) {
  klhost::Options options;
  try {
    options = klhost::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const klhost::UsageError& e) {
    std::fprintf(stderr, "klhost: %s\n%s(klhost --help tells more)\n", e.what(), klhost::usageText().c_str());
    return klhost::kExitUsage;
  }
  if (options.help) {
    std::fputs(klhost::helpText().c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "klhost: cannot write the help text: %s\n", std::strerror(errno));
      return klhost::kExitFailed;
    }
    return klhost::kExitDone;
  }
  try {
    return klhost::runKlhost(options, win::moduleFolderOf(reinterpret_cast<const void*>(&anchor)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "klhost: %s\n", e.what());
    return klhost::kExitFailed;
  }
}
