#include "platform/win/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>

namespace win {

std::string libraryFileName(const std::string& systemName) {
  std::string base = systemName;
  const std::string dll = ".dll";
  if (base.size() > dll.size()) {
    std::string tail = base.substr(base.size() - dll.size());
    for (char& c : tail) c = char(c | 0x20);
    if (tail == dll) base.resize(base.size() - dll.size());
  }
  return "lib" + base + ".so";
}

std::string moduleFileOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  if (path.empty() || path[0] != '/') {
    // Only the main program is named as it was started; libraries are
    // always named by their full path.
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    path.assign(exe, size_t(n));
  }
  return path;
}

std::string moduleFolderOf(const void* address) {
  std::string path = moduleFileOf(address);
  // A module started or loaded through a symbolic link (an installed
  // bin/klhost) lives in the folder of the file the link names, beside
  // the modules it belongs with.
  if (char* real = path.empty() ? nullptr : ::realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string openMpRuntimeOf(ModuleHandle module) {
  if (!module) return {};
  // Symbols every OpenMP runtime provides; dlsym searches the module's own
  // dependencies, so the runtime found is the one the module uses.
  static const char* const kProbes[] = {"omp_get_max_threads", "GOMP_parallel", "__kmpc_fork_call"};
  std::string ownPath;
  struct link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) ownPath = map->l_name;
  for (const char* probe : kProbes) {
    void* sym = dlsym(module, probe);
    Dl_info info{};
    if (!sym || !dladdr(sym, &info) || !info.dli_fname) continue;
    if (!ownPath.empty() && ownPath == info.dli_fname) continue;
    return info.dli_fname;
  }
  return {};
}

OpenMpTeams openMpTeamsOf(ModuleHandle module) {
  OpenMpTeams t;
  if (!module) return t;
  // Found as openMpRuntimeOf finds the runtime: through the module's own
  // dependencies, so these are the functions of the runtime its code calls.
  t.processors = reinterpret_cast<int (*)()>(dlsym(module, "omp_get_num_procs"));
  t.teamSize = reinterpret_cast<int (*)()>(dlsym(module, "omp_get_max_threads"));
  t.setTeamSize = reinterpret_cast<void (*)(int)>(dlsym(module, "omp_set_num_threads"));
  // LLVM's runtime has GCC's entry too, for code GCC compiled: not its own.
  if (!dlsym(module, "__kmpc_fork_call"))
    t.runTeam = reinterpret_cast<void (*)(void (*)(void*), void*, unsigned, unsigned)>(dlsym(module, "GOMP_parallel"));
  if (!t) t = OpenMpTeams{};
  return t;
}

ModuleHandle loadLibraryFrom(const std::string& folder, const std::string& systemName, std::string* error) {
  if (folder.empty()) {
    if (error) *error = "no folder to load " + systemName + " from";
    return nullptr;
  }
  std::string path = folder + (folder.back() == '/' ? "" : "/") + libraryFileName(systemName);
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    if (error) *error = why ? why : ("cannot load " + path);
    return nullptr;
  }
  std::string runtime = openMpRuntimeOf(handle);
  if (!runtime.empty()) {
    // Already loaded as the module's dependency: this only marks it
    // never-to-be-unloaded. The extra reference is dropped at once.
    if (void* pin = dlopen(runtime.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(pin);
  }
  return handle;
}

void* getProcAddress(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}

bool freeLibrary(ModuleHandle module) { return !module || dlclose(module) == 0; }

bool isModuleLoaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);
  return true;
}

}  // namespace win
