// The module-version form of the update check, the plug-in's file version,
// default values read as the registry's, and the registered browser that
// opens a link when the desktop's opener cannot.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/win/settings_store.h"
#include "platform/win/shell_open.h"
#include "plugin/update/update_check.h"
#include "plugin/update/update_support.h"
#include "tests/platform/win/temp_dir.h"

namespace {

using kltest::ScopedEnv;
using plugin::RegistryRoot;

const std::string kPlugin = std::string(KL_TEST_BIN_DIR) + "/kldravel2.8bf";

// Replaces the HTTP fetch with a lambda that records every requested URL and returns one fixed
// reply. `outcome` shows which report hook fired; it stays "nothing" when the check calls none of
// them.
class ModuleCheck : public plugin::CUpdateCheck {
 public:
  explicit ModuleCheck(win::HttpReply reply)
      : CUpdateCheck([this](const win::HttpRequest& r) {
          urls.push_back(r.url);
          return reply_;
        }),
        reply_(std::move(reply)) {
    // The check reads its own version from this path. Tests point it at a file without a version
    // resource to see what happens when there is nothing to compare against.
    modulePath = kPlugin;
  }
  void OfferModuleUpdate(const std::string& link) override { outcome = "offer [" + link + "]"; }
  void ReportUpToDate() override { outcome = "up-to-date"; }
  void ReportFailure() override { outcome = "failure"; }
  std::string outcome = "nothing";
  std::vector<std::string> urls;

 private:
  win::HttpReply reply_;
};

// Only `Ok` gets HTTP code 200; every other status carries 0. The body defaults to empty.
win::HttpReply reply(win::HttpStatus status, const std::string& body = {}) {
  win::HttpReply r;
  r.status = status;
  r.code = status == win::HttpStatus::Ok ? 200 : 0;
  r.body = body;
  return r;
}

// The two words hold the version in 16-bit halves: 0x00020000 is 2.0 and 0x00030000 is .3.0.
TEST(UpdateModule, ThePluginCarriesItsFileVersion) {
  uint32_t ms = 0, ls = 0;
  ASSERT_TRUE(plugin::GetModuleFileVersion(ms, ls, kPlugin));
  EXPECT_EQ(ms, 0x00020000u);  // 2.0
  EXPECT_EQ(ls, 0x00030000u);  // .3.0
  // A file without the resource, and no file at all.
  EXPECT_FALSE(plugin::GetModuleFileVersion(ms, ls, "/proc/self/exe"));
  EXPECT_FALSE(plugin::GetModuleFileVersion(ms, ls, "/nonexistent/kldravel2.8bf"));
}

// Replies are compared with the module's 2.0. For "2|65536|x", 65536 kept to 16 bits is 0, giving
// 2.0, which is no newer, so it reports up to date. Zero, empty or unreachable replies report
// failure. A broken-off read reports nothing at all.
TEST(UpdateModule, OutcomeByTheThreeFieldReply) {
  using S = win::HttpStatus;
  struct Case {
    const char* what;
    win::HttpReply reply;
    std::string outcome;
  };
  const Case cases[] = {
      {"newer minor", reply(S::Ok, "2|1|http://a.invalid/dl"), "offer [http://a.invalid/dl]"},
      {"newer major, no link", reply(S::Ok, "3"), "offer []"},
      {"same", reply(S::Ok, "2|0|http://a.invalid/dl"), "up-to-date"},
      {"older", reply(S::Ok, "1|99|http://a.invalid/dl"), "up-to-date"},
      {"minor kept to 16 bits", reply(S::Ok, "2|65536|x"), "up-to-date"},
      {"zero", reply(S::Ok, "0|0"), "failure"},
      {"empty", reply(S::Ok, ""), "failure"},
      {"no connection", reply(S::OpenFailed), "failure"},
      {"read broke off", reply(S::ReadFailed), "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleCheck check(c.reply);
    check.CheckModuleVersion("http://host.invalid/v.txt");
    EXPECT_EQ(check.outcome, c.outcome);
    // Whatever the outcome, each case makes exactly one request, to the URL it was given.
    EXPECT_EQ(check.urls, std::vector<std::string>{"http://host.invalid/v.txt"});
  }
  // Without a version resource nothing is read and nothing shown.
  ModuleCheck none(reply(S::Ok, "9|9|x"));
  none.modulePath = "/proc/self/exe";
  none.CheckModuleVersion("http://host.invalid/v.txt");
  EXPECT_EQ(none.outcome, "nothing");
  EXPECT_TRUE(none.urls.empty());
  // The link from the string table.
  ui::addStringResource(9871, "http://host.invalid/from-table.txt");
  ModuleCheck table(reply(S::Ok, "2|7|l"));
  table.CheckResourceLink(9871);
  EXPECT_EQ(table.urls, std::vector<std::string>{"http://host.invalid/from-table.txt"});
  EXPECT_EQ(table.outcome, "offer [l]");
}

// The first token is the program; quotes keep the spaces in a path. `%1`, quoted or not, becomes
// the link as one argument, and anything after it is dropped. Without `%1`, the link is appended.
// The `&` and `$(id)` in the link pass through untouched.
TEST(UpdateModule, BrowserCommandLinesBecomeArguments) {
  const std::string link = "http://a.invalid/x?a=1&b=$(id)";
  struct Case {
    std::string line;
    std::vector<std::string> args;
  };
  // An empty program or a blank line yields no arguments. So does the long case: 13 + 490 bytes of
  // line plus the 30-byte link is 533, beyond 512.
  const Case cases[] = {
      {"\"/opt/web browser/run\" -new \"%1\"", {"/opt/web browser/run", "-new", link}},
      {"/usr/bin/web %1 --later", {"/usr/bin/web", link}},
      {"/usr/bin/web", {"/usr/bin/web", link}},
      {"  /usr/bin/web   -a  ", {"/usr/bin/web", "-a", link}},
      {"\"\" %1", {}},
      {"   ", {}},
      {"/usr/bin/web " + std::string(490, 'x'), {}},  // line and link beyond 512 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(plugin::browserArguments(c.line, link), c.args) << c.line;
}

// Both the machine and the user settings live in the temporary folder. `registerBrowser` maps
// `.htm` to `kltest.web` and gives that class the open command.
class RegisteredBrowser : public testing::Test {
 protected:
  kltest::TempDir dir;
  ScopedEnv machine{"KL_MACHINE_SETTINGS_DIR", dir.path().c_str()};
  ScopedEnv config{"XDG_CONFIG_HOME", dir.path().c_str()};
  void registerBrowser(const std::string& command) {
    ASSERT_TRUE(win::settingsWriteString(win::SettingsHive::LocalMachine, "SOFTWARE\\Classes\\.htm", "", "kltest.web"));
    ASSERT_TRUE(win::settingsWriteString(win::SettingsHive::LocalMachine,
                                         "SOFTWARE\\Classes\\kltest.web\\shell\\open\\command", "", command));
  }
};

// A missing key returns `kRegistryKeyMissing` and leaves `out` as it was. A present key returns 0.
// The 300-character command reads back cut to 259 characters.
TEST_F(RegisteredBrowser, DefaultValuesAreReadAsTheRegistrysAre) {
  std::string out = "untouched";
  EXPECT_EQ(plugin::ReadRegistryDefault(RegistryRoot::ClassesRoot, ".htm", out), plugin::kRegistryKeyMissing);
  EXPECT_EQ(out, "untouched");
  registerBrowser(std::string(300, 'c'));
  EXPECT_EQ(plugin::ReadRegistryDefault(RegistryRoot::ClassesRoot, ".htm", out), 0);
  EXPECT_EQ(out, "kltest.web");
  EXPECT_EQ(plugin::ReadRegistryDefault(RegistryRoot::ClassesRoot, "kltest.web\\shell\\open\\command", out), 0);
  EXPECT_EQ(out.size(), 259u);
  // A key without a default value reads as empty.
  ASSERT_TRUE(win::settingsWriteString(win::SettingsHive::CurrentUser, "SOFTWARE\\K", "named", "v"));
  EXPECT_EQ(plugin::ReadRegistryDefault(RegistryRoot::CurrentUser, "SOFTWARE\\K", out), 0);
  EXPECT_EQ(out, "");
}

// The shell handler always fails, so `OpenLink` has to use the registered browser. If the link
// ever reached a shell, `;touch${IFS}` would create "ran".
TEST_F(RegisteredBrowser, OpensTheLinkWhenTheDesktopCannot) {
  auto old = win::setShellOpenHandler([](const std::string&) { return false; });
  const std::string link = "http://a.invalid/x?q=1;touch${IFS}" + dir / "ran";
  // Nothing registered: nothing opens it.
  EXPECT_FALSE(plugin::OpenLink(link));
  // A program that writes the arguments it was given.
  const std::string program = dir / "web browser", record = dir / "args.txt";
  {
    // The script writes to `.part` and then renames it, so the record appears only once it is
    // complete.
    std::ofstream f(program);
    f << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << record << ".part\" && mv \"" << record << ".part\" \"" << record
      << "\"\n";
  }
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);
  registerBrowser("\"" + program + "\" --new-window \"%1\"");
  ASSERT_TRUE(plugin::OpenLink(link));
  // Polls every 10 ms, up to 500 times, for at most 5 seconds while the launched program runs.
  for (int i = 0; i < 500 && access(record.c_str(), F_OK) != 0; ++i) usleep(10000);
  EXPECT_EQ(kltest::slurp(record), "--new-window\n" + link + "\n");
  EXPECT_NE(access((dir / "ran").c_str(), F_OK), 0);  // the link reached no command interpreter
  // Links that are no plain web links are still refused.
  EXPECT_FALSE(plugin::OpenLink("file:///etc/passwd"));
  // Puts back the handler that was in place before the test.
  win::setShellOpenHandler(old);
}

}  // namespace
