// The engine as a caller sees it: the shared library in the build's output
// folder, loaded by full path.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "klidravel20.h"

// Declared with C linkage so the plain name resolves at link time; the test below expects it to
// report 12 descriptor fields.
extern "C" int klHeaderCheckFieldCount(void);

namespace {

TEST(PublicHeader, CompilesAsCWithTheTwelveDescriptorFields) { EXPECT_EQ(klHeaderCheckFieldCount(), 12); }

// KL_TEST_BIN_DIR comes from the build as a string literal, so the path is absolute and dlopen
// does no search.
const std::string kLibrary = std::string(KL_TEST_BIN_DIR) + "/libklidravel20.so";

// Names of the defined dynamic symbols, as `nm -D --defined-only` lists them.
std::set<std::string> exportedNames() {
  std::set<std::string> names;
  // Errors are merged into the same stream so they pass through the parse; a failing nm then shows
  // as a nonzero pclose status below.
  const std::string cmd = "nm -D --defined-only '" + kLibrary + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // A defined-symbol line reads address, type letter, name, so the third field is the name;
    // shorter lines are skipped.
    if (f.size() >= 3) names.insert(f[2]);
  }
  EXPECT_EQ(pclose(p), 0) << cmd;
  return names;
}

TEST(Exports, OnlyTheEngineEntryPointsAreExported) {
  const std::set<std::string> names = exportedNames();
  EXPECT_EQ(names.count("klDravelRGB2"), 1u);
  const std::set<std::string> allowed = {"klDravelRGB2", "klDravelRGB", "klSetupLib", "setDebugTrace"};
  // klDravelRGB2 must be present; the other allowed names may be absent, but any name outside the
  // set fails.
  for (const std::string& n : names) EXPECT_EQ(allowed.count(n), 1u) << "unexpected export " << n;
}

TEST(Exports, LoadingTheLibrarySwitchesFlushToZeroOn) {
  // Both modes are cleared first so the denormal product is still nonzero here, which shows the
  // later zero comes from loading the library.
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_OFF);
  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_OFF);
  volatile float tiny = 1e-39f;  // a denormal
  volatile float one = 1.0f;
  EXPECT_NE(tiny * one, 0.0f);

  void* lib = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  EXPECT_EQ(_MM_GET_FLUSH_ZERO_MODE(), static_cast<unsigned>(_MM_FLUSH_ZERO_ON));
  EXPECT_EQ(_MM_GET_DENORMALS_ZERO_MODE(), static_cast<unsigned>(_MM_DENORMALS_ZERO_ON));
  EXPECT_EQ(tiny * one, 0.0f);
}

TEST(Exports, EntryBoundByNameRefusesABadDescriptorAndRunsASmallImage) {
  void* lib = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto entry = reinterpret_cast<klDravelRGB2Proc>(dlsym(lib, "klDravelRGB2"));
  ASSERT_NE(entry, nullptr);
  // A null descriptor must be refused with KL_ERR_PARAMS even though every other argument is zero.
  EXPECT_EQ(entry(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), KL_ERR_PARAMS);

  std::vector<unsigned char> in(8 * 8 * 3, 100), out(8 * 8 * 3, 0);
  klImageDesc d{};
  d.format = KL_RGB8;
  d.inData = in.data();
  d.inRowBytes = 24;
  d.outData = out.data();
  d.outRowBytes = 24;
  d.width = 8;
  d.height = 8;
  d.scale = 1;
  d.allocProc = [](int32_t size, void*) -> void* { return std::malloc(static_cast<size_t>(size)); };
  d.freeProc = [](void* p, void*) { std::free(p); };
  // An 8-pixel RGB8 row is 8 * 3 = 24 bytes, so these rows carry no padding.
  EXPECT_EQ(entry(&d, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0), KL_DONE);
  d.format = KL_ARGB8;
  // The same buffers labelled ARGB8 are refused with KL_ERR_SETUP instead of being filtered.
  EXPECT_EQ(entry(&d, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0), KL_ERR_SETUP);
}

// Any host may free the library after a run: in a process of its own (so no
// earlier test holds the library), load, filter and unload three times.
TEST(Exports, AHostCanLoadCallAndUnloadTheLibraryRepeatedly) {
  const std::string child = std::string(KL_TEST_BIN_DIR) + "/engine_reload_child";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child replaces itself with the reload host; 127 marks an exec that failed.
  if (pid == 0) {
    execl(child.c_str(), child.c_str(), kLibrary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A crash ends the child by signal and fails here; exit codes 2 to 6 name the step of the child
  // that failed.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
