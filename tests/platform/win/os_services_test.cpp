// Environment, user folders, message boxes and module loading.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/win/env.h"
#include "platform/win/folders.h"
#include "platform/win/module.h"
#include "platform/win/msgbox.h"
#include "tests/platform/win/temp_dir.h"

namespace {

using kltest::ScopedEnv;
using kltest::TempDir;

TEST(Env, PutGetAndMalformedAssignments) {
  // A null value unsets the variable.
  ScopedEnv clear("KL_TEST_ENV_VALUE", nullptr);
  EXPECT_FALSE(win::hasEnv("KL_TEST_ENV_VALUE"));
  EXPECT_FALSE(win::getEnv("KL_TEST_ENV_VALUE"));
  // The assignment splits at the first '=', so the value keeps its later '=' signs.
  EXPECT_TRUE(win::putEnv("KL_TEST_ENV_VALUE=a=b"));
  EXPECT_EQ(win::getEnv("KL_TEST_ENV_VALUE"), std::optional<std::string>("a=b"));
  EXPECT_TRUE(win::putEnv("KL_TEST_ENV_VALUE="));
  EXPECT_TRUE(win::hasEnv("KL_TEST_ENV_VALUE"));  // present, even when empty
  // Text with no '=', and text with an empty name, are refused.
  EXPECT_FALSE(win::putEnv("no-equals-sign"));
  EXPECT_FALSE(win::putEnv("=value"));
}

// With no XDG variables set, each folder is derived from HOME.
TEST(Folders, FollowTheXdgConventions) {
  TempDir home;
  ScopedEnv h("HOME", home.path().c_str());
  ScopedEnv c("XDG_CONFIG_HOME", nullptr);
  ScopedEnv k("XDG_CACHE_HOME", nullptr);
  ScopedEnv d("XDG_DOCUMENTS_DIR", nullptr);
  EXPECT_EQ(win::homeFolder(), home.path());
  EXPECT_EQ(win::configFolder(), home / ".config");
  EXPECT_EQ(win::cacheFolder(), home / ".cache");
  EXPECT_EQ(win::documentsFolder(), home / "Documents");
  EXPECT_FALSE(win::folderExists(win::documentsFolder()));  // named, not created

  // user-dirs.dirs names the documents folder, relative to $HOME or absolute.
  mkdir((home / ".config").c_str(), 0700);
  // $HOME is expanded and the trailing slash dropped. The comment line and other keys are ignored.
  std::ofstream(home / ".config/user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                                                 << "XDG_DOCUMENTS_DIR=\"$HOME/Papers/\"\n";
  EXPECT_EQ(win::documentsFolder(), home / "Papers");
  // Each new ofstream truncates the file, so this content replaces the earlier lines.
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
  EXPECT_EQ(win::documentsFolder(), "/srv/docs");
  // A relative path in the file is ignored, and the default under HOME comes back.
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"relative\"\n";
  EXPECT_EQ(win::documentsFolder(), home / "Documents");

  ScopedEnv c2("XDG_CONFIG_HOME", (home / "cfg").c_str());
  // Only absolute XDG values are honoured; a relative one falls back to the default.
  ScopedEnv k2("XDG_CACHE_HOME", "not/absolute");  // ignored, as the convention says
  EXPECT_EQ(win::configFolder(), home / "cfg");
  EXPECT_EQ(win::cacheFolder(), home / ".cache");
  // The environment variable takes precedence over user-dirs.dirs.
  ScopedEnv d2("XDG_DOCUMENTS_DIR", (home / "D").c_str());
  EXPECT_EQ(win::documentsFolder(), home / "D");
}

// Without HOME, every folder that depends on it comes back as an empty string rather than a
// guessed path.
TEST(Folders, NoHomeNamesNoFolder) {
  ScopedEnv h("HOME", nullptr);
  ScopedEnv c("XDG_CONFIG_HOME", nullptr);
  ScopedEnv d("XDG_DOCUMENTS_DIR", nullptr);
  EXPECT_EQ(win::homeFolder(), "");
  EXPECT_EQ(win::documentsFolder(), "");
  EXPECT_EQ(win::configFolder(), "");
}

TEST(MessageBox, PrintsAnswersAtOnceAndKeepsAHistory) {
  win::clearMessageBoxHistory();
  testing::internal::CaptureStderr();
  // The default handler answers without waiting: OK for OK and OK/Cancel boxes, and No for a
  // Yes/No box. It prints "caption: text" to stderr.
  EXPECT_EQ(win::messageBox("Hello", "Caption"), win::kIdOk);
  EXPECT_EQ(win::messageBox("Go on?", "Caption", win::kMbOkCancel), win::kIdOk);
  EXPECT_EQ(win::messageBox("Download?", "Caption", win::kMbYesNo | win::kMbIconQuestion), win::kIdNo);
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Caption: Hello\n"), std::string::npos);
  auto h = win::messageBoxHistory();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].text, "Hello");
  EXPECT_EQ(h[2].answer, win::kIdNo);

  // setMessageBoxHandler returns the previous handler, and the test restores it two lines down.
  // The history also records answers given by a custom handler.
  auto old = win::setMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return win::kIdYes; });
  EXPECT_EQ(win::messageBox("Q", "C", win::kMbYesNo), win::kIdYes);
  win::setMessageBoxHandler(old);
  EXPECT_EQ(win::messageBoxHistory().back().answer, win::kIdYes);
  win::clearMessageBoxHistory();
  EXPECT_TRUE(win::messageBoxHistory().empty());
}

TEST(Module, SystemNamesMapToLibraryFiles) {
  // A ".dll" ending is dropped whatever its case, and "lib" and ".so" are added. A bare ".dll" has
  // no stem, so it is kept whole.
  EXPECT_EQ(win::libraryFileName("klidravel20.dll"), "libklidravel20.so");
  EXPECT_EQ(win::libraryFileName("KLIDRAVEL20.DLL"), "libKLIDRAVEL20.so");
  EXPECT_EQ(win::libraryFileName("plain"), "libplain.so");
  EXPECT_EQ(win::libraryFileName(".dll"), "lib.dll.so");
}

TEST(Module, FolderOfAnAddressIsItsModulesFolder) {
  static int anchor;
  // KL_TEST_BIN_DIR comes from the build. A static variable lives in the test binary, so its
  // folder is the binary's folder.
  EXPECT_EQ(win::moduleFolderOf(&anchor), std::string(KL_TEST_BIN_DIR));
}

TEST(Module, LoadsByFullPathOnly) {
  TempDir empty;
  std::string why;
  // The failure reason names the folder that was searched.
  EXPECT_EQ(win::loadLibraryFrom(empty.path(), "klidravel20.dll", &why), nullptr);
  EXPECT_NE(why.find(empty.path()), std::string::npos) << why;
  EXPECT_EQ(win::loadLibraryFrom("", "klidravel20.dll", &why), nullptr);
  // A bare name is never looked up through a search path: "libc.so.6" is
  // loaded in every process, yet is not found in an empty folder.
  EXPECT_EQ(win::loadLibraryFrom(empty.path(), "c", &why), nullptr);
}

TEST(Module, EngineLoadsAndItsOpenMpRuntimeOutlivesIt) {
  const std::string engine = std::string(KL_TEST_BIN_DIR) + "/libklidravel20.so";
  std::string why;
  win::ModuleHandle m = win::loadLibraryFrom(KL_TEST_BIN_DIR, "klidravel20.dll", &why);
  ASSERT_NE(m, nullptr) << why;
  EXPECT_NE(win::getProcAddress(m, "klDravelRGB2"), nullptr);
  EXPECT_EQ(win::getProcAddress(m, "noSuchExport"), nullptr);
  // The engine's OpenMP runtime is a separate file from the engine itself.
  std::string runtime = win::openMpRuntimeOf(m);
  ASSERT_FALSE(runtime.empty());
  EXPECT_NE(runtime, engine);
  // Its teams as the engine's code reaches them (built by GCC's runtime
  // here); none without a module.
  const win::OpenMpTeams teams = win::openMpTeamsOf(m);
  ASSERT_TRUE(teams);
  EXPECT_GE(teams.processors(), 1);
  EXPECT_GE(teams.teamSize(), 1);
  // A team size set holds for the thread that sets it, not for the others.
  const int own = teams.teamSize();
  int onAnother = 0;
  // The team size is set on another thread. That thread sees the new size, while this thread keeps
  // its own.
  std::thread([&] {
    teams.setTeamSize(own + 1);
    onAnother = teams.teamSize();
  }).join();
  EXPECT_EQ(onAnother, own + 1);
  EXPECT_EQ(teams.teamSize(), own);
  EXPECT_FALSE(win::openMpTeamsOf(nullptr));
  EXPECT_TRUE(win::isModuleLoaded(engine));
  // Freeing the engine unloads it, but its OpenMP runtime stays loaded. Freeing a null handle
  // reports success.
  EXPECT_TRUE(win::freeLibrary(m));
  EXPECT_FALSE(win::isModuleLoaded(engine));
  EXPECT_TRUE(win::isModuleLoaded(runtime));  // pinned
  EXPECT_TRUE(win::freeLibrary(nullptr));
}

}  // namespace
