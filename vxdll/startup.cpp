#include "vxdll/startup.h"

#include <dlfcn.h>
#include <omp.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

namespace kl {

void enableFlushToZero() {
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}

bool flushToZeroEnabled() {
  return _MM_GET_FLUSH_ZERO_MODE() == _MM_FLUSH_ZERO_ON && _MM_GET_DENORMALS_ZERO_MODE() == _MM_DENORMALS_ZERO_ON;
}

void pinOpenMpRuntime() {
  // The runtime is found through one of its own functions rather than by a
  // file name, so whichever runtime the linker chose is the one pinned.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&omp_get_max_threads), &info) || !info.dli_fname) return;
  // Already loaded as this library's dependency: the call only adds the
  // never-unload mark, and its extra reference is dropped at once.
  if (void* pin = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(pin);
}

}  // namespace kl
