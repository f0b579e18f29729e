// Module loading: libraries named as the system names them ("name.dll"),
// loaded by full path from a given folder, never through a search path.
#pragma once

#include <string>

namespace win {

using ModuleHandle = void*;

// "klidravel20.dll" -> "libklidravel20.so"; a name without ".dll" gets only the prefix and ".so".
std::string libraryFileName(const std::string& systemName);

// Folder (without the trailing slash) of the module that holds `address`,
// symbolic links resolved; empty when it cannot be found.
std::string moduleFolderOf(const void* address);
// Full path of that module's file; empty when it cannot be found.
std::string moduleFileOf(const void* address);

// Loads folder/libraryFileName(systemName). After a successful load the
// OpenMP runtime the module uses, if any, is pinned in the process so that
// freeing the module never unloads the runtime while its worker threads live.
// Null on failure, with the loader's text in *error.
ModuleHandle loadLibraryFrom(const std::string& folder, const std::string& systemName, std::string* error = nullptr);

// Null when the module has no such export.
void* getProcAddress(ModuleHandle module, const char* name);

// True when the module was freed (or the handle was null).
bool freeLibrary(ModuleHandle module);

// Whether a module with this path is loaded in the process (does not load it).
bool isModuleLoaded(const std::string& path);

// Path of the OpenMP runtime that `module` is linked with, empty when none.
std::string openMpRuntimeOf(ModuleHandle module);

// The teams of GCC's OpenMP runtime when `module` uses it, as a thread that
// runs the module's code reaches them: the processors the runtime may run
// on, the size of the teams the calling thread starts (and setting it for
// that thread alone), and a team started as a parallel region starts one.
// All null when the module uses no OpenMP runtime or another one.
struct OpenMpTeams {
  int (*processors)() = nullptr;  // omp_get_num_procs
  int (*teamSize)() = nullptr;    // omp_get_max_threads
  void (*setTeamSize)(int) = nullptr;  // omp_set_num_threads
  // fn(data) on each thread of a team of `threads` the calling thread starts.
  void (*runTeam)(void (*fn)(void*), void* data, unsigned threads, unsigned flags) = nullptr;  // GOMP_parallel
  explicit operator bool() const { return processors && teamSize && setTeamSize && runTeam; }
};
OpenMpTeams openMpTeamsOf(ModuleHandle module);

}  // namespace win
