// The engine library's load and unload hooks (what a Windows DLL does on
// process attach and detach) and its exported entry points.
#include "vxdll/startup.h"

namespace {

__attribute__((constructor)) void engineLibraryLoaded() {
  kl::enableFlushToZero();
  kl::pinOpenMpRuntime();
}

}  // namespace
