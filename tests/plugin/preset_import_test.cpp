// Preset files coming into the presets folder and going out of it: the
// dialogs' checks, import, download and export.
#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin/presets/preset_catalog.h"
#include "plugin/presets/preset_import.h"
#include "tests/platform/win/loopback_http.h"
#include "tests/plugin/xml/xml_testing.h"

namespace {

using plugin::PresetLink;
using plugin::PresetTransfer;
using xmltest::readFile;
using xmltest::writeFile;

// This is a small but complete preset document. The tests store, import, export and download it,
// then compare the bytes, and the catalog test expects its single entry's name to be read as
// "Net".
const std::string kPreset =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<root>\r\n\t<KelvaneStudio>\r\n"
    "\t\t<KelvaneDravel Version=\"2.0.3\">\r\n\t\t\t<Net Mod=\"1\" Disp=\"1\" LB=\"250\"/>\r\n"
    "\t\t</KelvaneDravel>\r\n\t</KelvaneStudio>\r\n</root>\r\n";

// Gives a folder's entries without "." and "..". A folder that cannot be opened gives an empty
// list.
std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  // Sorted, so comparisons with the expected vectors do not depend on the order readdir returns.
  std::sort(names.begin(), names.end());
  return names;
}

// cleanPresetName keeps letters, digits, '_' and '-', turns spaces into '_' and drops everything
// else. " x " becomes "_x_", "a/../b\\c" becomes "abc", and the two UTF-8 bytes of the accent are
// dropped, leaving "caf". A name made only of dropped characters becomes empty.
TEST(PresetImport, SaveNamesAreCleaned) {
  struct Case {
    const char* typed;
    const char* name;
  };
  const Case cases[] = {{"my look!", "my_look"}, {"***", ""},          {"a-b_C9", "a-b_C9"},
                        {" x ", "_x_"},         {"caf\xC3\xA9", "caf"}, {"a/../b\\c", "abc"}};
  for (const Case& c : cases) EXPECT_EQ(plugin::cleanPresetName(c.typed), c.name) << c.typed;
}

TEST(PresetImport, LinksAreCheckedAsTheDialogDoes) {
  struct Case {
    const char* typed;
    bool ok;
    const char* link;
    const char* file;
  };
  const Case cases[] = {
      {"http://www.kelvanestudio.example/presets/example.kpp", true,
       "http://www.kelvanestudio.example/presets/example.kpp", "example.kpp"},
      {" HTTP://host.example/a b.KPP ", true, "HTTP://host.example/ab.KPP", "ab.KPP"},
      {"http://host.example/a.kpp.txt", false, "", ""},
      {"ftp://host.example/a.kpp", false, "", ""},
      {"https://host.example/a.kpp", false, "", ""},
      {"http://host.example/a\\b.kpp", false, "", ""},
      {"http://host.example/c:.kpp", false, "", ""},
      {"http://host.example/a.kpp\n", false, "", ""},
      {"http://host.example/a\tb.kpp", false, "", ""},
      {"http://.kpp", true, "http://.kpp", ".kpp"},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each refused case must leave both fields of the output record as they were.
    PresetLink out{"untouched", "untouched"};
    ASSERT_EQ(plugin::checkPresetLink(c.typed, out), c.ok);
    EXPECT_EQ(out.link, c.ok ? c.link : "untouched");
    EXPECT_EQ(out.fileName, c.ok ? c.file : "untouched");
  }
  // Refused are empty and dot names, either kind of path separator, a drive colon, control
  // characters and any extension other than .kpp.
  for (const char* bad : {"", ".", "..", "a/b.kpp", "a.txt", "a\\b.kpp", "c:.kpp", "a\x01.kpp"})
    EXPECT_FALSE(plugin::isSafePresetFileName(bad)) << bad;
  // The bound is 255 bytes: 251 + 4 passes, and 252 + 4 = 256 is refused.
  EXPECT_FALSE(plugin::isSafePresetFileName(std::string(252, 'n') + ".kpp"));
  EXPECT_TRUE(plugin::isSafePresetFileName(std::string(251, 'n') + ".kpp"));
}

TEST(PresetImport, OnlyPresetDocumentsAreTaken) {
  EXPECT_TRUE(plugin::isPresetDocument(kPreset));
  EXPECT_TRUE(plugin::isPresetDocument("<root><KelvaneStudio/></root>"));  // no declaration reads too
  // The last body is one byte past kXmlMaxFileSize, so its size alone rules it out. The one before
  // it is an unterminated document.
  for (const std::string& bad :
       {std::string(""), std::string("<html><body>Not found</body></html>"), std::string("#!/bin/sh\nrm -rf /\n"),
        std::string("<?xml version=\"1.0\"?><root><KelvaneStudio><Cut>"), std::string(plugin::kXmlMaxFileSize + 1, ' ')})
    EXPECT_FALSE(plugin::isPresetDocument(bad)) << bad.substr(0, 40);
}

// storePresetFile reports Exists rather than overwriting, unless its last argument is true.
TEST(PresetImport, StoringNeverReplacesUnlessAsked) {
  xmltest::Folder dir;
  EXPECT_EQ(plugin::storePresetFile(dir.path(), "a.kpp", "one", false), PresetTransfer::Copied);
  EXPECT_EQ(plugin::storePresetFile(dir.path(), "a.kpp", "two", false), PresetTransfer::Exists);
  EXPECT_EQ(readFile(dir / "a.kpp"), "one");
  EXPECT_EQ(plugin::storePresetFile(dir.path(), "a.kpp", "two", true), PresetTransfer::Copied);
  EXPECT_EQ(readFile(dir / "a.kpp"), "two");
  // A name with a path part is BadName before anything is written.
  EXPECT_EQ(plugin::storePresetFile(dir.path(), "../a.kpp", "x", true), PresetTransfer::BadName);
  // A target folder that does not exist gives WriteFailed.
  EXPECT_EQ(plugin::storePresetFile(dir / "missing", "a.kpp", "x", true), PresetTransfer::WriteFailed);
  // Neither the refused store nor the replacing one leaves its temporary file behind.
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"a.kpp"});  // no temporary file is left
}

// Filesystems without hard links: link() fails and the file is created
// under its own name, still never replacing one that is there.
struct FailingLink {
  // The error lives in a static because the installed function is a plain function pointer and
  // cannot carry state of its own.
  static int error;
  static int link(const char*, const char*) {
    errno = error;
    return -1;
  }
  plugin::PresetLinkFunction old;
  // Keeps the function that setPresetLinkFunction returns, so the destructor can restore it and
  // later tests get the earlier behaviour back.
  explicit FailingLink(int e) : old(plugin::setPresetLinkFunction(&FailingLink::link)) { error = e; }
  ~FailingLink() { plugin::setPresetLinkFunction(old); }
};
int FailingLink::error = 0;

TEST(PresetImport, StoringWithoutHardLinksCreatesTheFileExclusively) {
  // These three errno values are the ones treated as "no hard links here". The store then creates
  // the name exclusively, so a second store without replace still reports Exists and keeps "one".
  for (int error : {EPERM, ENOTSUP, EXDEV}) {
    xmltest::Folder dir;
    FailingLink noLinks(error);
    EXPECT_EQ(plugin::storePresetFile(dir.path(), "a.kpp", "one", false), PresetTransfer::Copied) << error;
    EXPECT_EQ(readFile(dir / "a.kpp"), "one");
    EXPECT_EQ(plugin::storePresetFile(dir.path(), "a.kpp", "two", false), PresetTransfer::Exists) << error;
    EXPECT_EQ(readFile(dir / "a.kpp"), "one");
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"a.kpp"});
  }
  xmltest::Folder dir;
  // EIO ends the store as WriteFailed and leaves nothing in the folder, not even the temporary.
  FailingLink other(EIO);  // any other failure is a failure
  EXPECT_EQ(plugin::storePresetFile(dir.path(), "a.kpp", "one", false), PresetTransfer::WriteFailed);
  EXPECT_TRUE(listing(dir.path()).empty());
}

// A store cut short without hard links, in a child of its own: killed where
// its temporary is written and about to take its name, or held to a
// file-size limit from there on (a write of the name itself would be cut
// there). The name holds the whole preset or nothing; the temporary a
// killed store leaves goes at the folder's next store.
int gFileSizeLimit = 0;
// The child dies by SIGKILL in place of linking, after the temporary is fully written but before
// the name exists.
int killedAtPlacement(const char*, const char*) {
  raise(SIGKILL);
  return -1;
}
// Lowers RLIMIT_FSIZE to gFileSizeLimit and then reports EPERM, so the store takes the path for no
// hard links with every later write held to that size.
int limitedAtPlacement(const char*, const char*) {
  struct rlimit limit {rlim_t(gFileSizeLimit), rlim_t(gFileSizeLimit)};
  setrlimit(RLIMIT_FSIZE, &limit);
  errno = EPERM;
  return -1;
}

TEST(PresetImport, AStoreCutShortLeavesNoPartOfAPreset) {
  // The preset is kPreset plus 64 KiB of spaces, four times the 16 KiB limit set next. The limited
  // case still expects Copied and the whole preset under its name.
  const std::string preset = kPreset + std::string(64 << 10, ' ');
  gFileSizeLimit = 16 << 10;
  const struct {
    const char* name;
    plugin::PresetLinkFunction link;
    bool killed;
  } cases[] = {{"killed before the name", &killedAtPlacement, true}, {"held to a file-size limit", &limitedAtPlacement, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    xmltest::Folder dir;
    // Each case runs in a forked child, so the kill or the lowered limit ends with the child and
    // does not affect the test process.
    const pid_t pid = fork();
    if (pid == 0) {
      // With the default action, a write past the limit kills the child by SIGXFSZ instead of
      // failing quietly, and WIFEXITED below would then be false.
      signal(SIGXFSZ, SIG_DFL);
      plugin::setPresetLinkFunction(c.link);
      // The child reports only through its exit code: 0 for Copied and 1 otherwise. _exit skips
      // the exit handlers the forked copy of the test process would run.
      _exit(plugin::storePresetFile(dir.path(), "a.kpp", preset, false) == PresetTransfer::Copied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::vector<std::string> left = listing(dir.path());
    if (c.killed) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      ASSERT_EQ(left.size(), 1u);
      // The leftover temporary's name starts with "a.kpp.tmp-", the child's PID and a dash, which
      // is the pattern the stale-temporary cleanup matches.
      EXPECT_EQ(left[0].rfind("a.kpp.tmp-" + std::to_string(pid) + "-", 0), 0u) << left[0];
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(left, std::vector<std::string>{"a.kpp"});
      EXPECT_TRUE(readFile(dir / "a.kpp") == preset) << readFile(dir / "a.kpp").size() << " bytes";
    }
    // The killed child's PID is gone, so this store removes its temporary. Afterwards the folder
    // holds only b.kpp in the killed case, and a.kpp and b.kpp in the other.
    EXPECT_EQ(plugin::storePresetFile(dir.path(), "b.kpp", kPreset, false), PresetTransfer::Copied);
    EXPECT_EQ(listing(dir.path()).back(), "b.kpp");
    EXPECT_EQ(listing(dir.path()).size(), c.killed ? 1u : 2u);
  }
}

// Which temporaries of NAME.kpp.tmp-PID-N form a store removes: those of a
// process that is gone, or more than a day old, unless their store still
// holds them locked; never another file.
TEST(PresetImport, OnlyStaleTemporariesAreRemoved) {
  xmltest::Folder dir;
  // A child that exits at once and is reaped gives the PID of a process that has ended.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), alive = std::to_string(getpid());
  // Two days is past the one-day age at which a temporary counts as stale even when its PID is
  // running.
  const time_t twoDays = 2 * 24 * 60 * 60;
  struct Case {
    std::string name;
    time_t age;
    bool locked;
    bool removed;
  };
  // Only NAME.kpp.tmp-PID-N with a numeric PID and a non-empty counter qualifies, and .kpp matches
  // regardless of case (b.KPP). The malformed f and g and the plain h.kpp stay.
  const Case cases[] = {
      {"a.kpp.tmp-" + dead + "-0", 0, false, true},
      {"b.KPP.tmp-" + dead + "-12", 0, false, true},
      {"c.kpp.tmp-" + alive + "-0", 0, false, false},          // a store of a live process
      {"d.kpp.tmp-" + alive + "-1", twoDays, false, true},     // its PID came round again
      {"e.kpp.tmp-" + dead + "-2", twoDays, true, false},      // its store holds it still
      {"notes.txt.tmp-" + dead + "-0", twoDays, false, false},  // no preset's
      {"f.kpp.tmp-" + dead + "-", twoDays, false, false},
      {"g.kpp.tmp-x-0", twoDays, false, false},
      {"h.kpp", twoDays, false, false},
  };
  std::vector<int> locks;
  for (const Case& c : cases) {
    writeFile(dir / c.name, "part of a preset");
    // Both the access time and the modification time are set back by the case's age in seconds.
    const timespec times[2] = {{time(nullptr) - c.age, 0}, {time(nullptr) - c.age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / c.name).c_str(), times, 0), 0);
    if (!c.locked) continue;
    // Held by another open file description, as another process's store holds it.
    locks.push_back(open((dir / c.name).c_str(), O_RDONLY | O_CLOEXEC));
    // An exclusive flock from this process stands for a store in progress. The cleanup must leave
    // e even though its PID is gone and it is two days old.
    ASSERT_EQ(flock(locks.back(), LOCK_EX), 0);
  }
  // Any store runs the cleanup first, and storing new.kpp is just the occasion for it.
  EXPECT_EQ(plugin::storePresetFile(dir.path(), "new.kpp", kPreset, false), PresetTransfer::Copied);
  for (const Case& c : cases) EXPECT_EQ(access((dir / c.name).c_str(), F_OK) != 0, c.removed) << c.name;
  for (int fd : locks) close(fd);
}

// Export must take the same exclusive-create fallback when link fails, into a folder that does not
// have the file yet.
TEST(PresetImport, ExportWithoutHardLinksToAnEmptyFolder) {
  xmltest::Folder presets, stick;
  writeFile(presets / "set.kpp", kPreset);
  FailingLink noLinks(EPERM);
  EXPECT_EQ(plugin::exportPresetFile(presets.path(), "set.kpp", stick.path(), false), PresetTransfer::Copied);
  EXPECT_EQ(readFile(stick / "set.kpp"), kPreset);
}

TEST(PresetImport, CopyingAFileOntoItselfKeepsIt) {
  xmltest::Folder presets;
  writeFile(presets / "set.kpp", kPreset);
  // When the source and the target are the same file, the call is Exists without replace and
  // Copied with it. The content survives whole and no temporary is left beside it. Importing the
  // file into its own folder behaves the same way.
  EXPECT_EQ(plugin::exportPresetFile(presets.path(), "set.kpp", presets.path(), false), PresetTransfer::Exists);
  EXPECT_EQ(plugin::exportPresetFile(presets.path(), "set.kpp", presets.path(), true), PresetTransfer::Copied);
  EXPECT_EQ(plugin::importPresetFile(presets / "set.kpp", presets.path(), true), PresetTransfer::Copied);
  EXPECT_EQ(readFile(presets / "set.kpp"), kPreset);
  EXPECT_EQ(listing(presets.path()), std::vector<std::string>{"set.kpp"});
}

// Import judges a file by its content, not its extension: a .kpp that is HTML is NotAPreset. A
// missing file or a directory is SourceFailed.
TEST(PresetImport, ImportCopiesAChosenPresetFile) {
  xmltest::Folder from, presets;
  writeFile(from / "Look.kpp", kPreset);
  writeFile(from / "page.kpp", "<html>no</html>");
  ASSERT_EQ(mkdir((from / "dir.kpp").c_str(), 0700), 0);
  EXPECT_EQ(plugin::importPresetFile(from / "Look.kpp", presets.path(), false), PresetTransfer::Copied);
  EXPECT_EQ(readFile(presets / "Look.kpp"), kPreset);
  EXPECT_EQ(plugin::importPresetFile(from / "Look.kpp", presets.path(), false), PresetTransfer::Exists);
  EXPECT_EQ(plugin::importPresetFile(from / "Look.kpp", presets.path(), true), PresetTransfer::Copied);
  EXPECT_EQ(plugin::importPresetFile(from / "page.kpp", presets.path(), false), PresetTransfer::NotAPreset);
  EXPECT_EQ(plugin::importPresetFile(from / "none.kpp", presets.path(), false), PresetTransfer::SourceFailed);
  EXPECT_EQ(plugin::importPresetFile(from / "dir.kpp", presets.path(), false), PresetTransfer::SourceFailed);
  EXPECT_EQ(listing(presets.path()), std::vector<std::string>{"Look.kpp"});
}

// The cases run in order against one folder, so "again" finds the net.kpp that "a preset" stored
// and reports Exists.
TEST(PresetImport, DownloadStoresOnlyWhatReadsAsAPreset) {
  xmltest::Folder presets;
  PresetLink link;
  ASSERT_TRUE(plugin::checkPresetLink("http://host.invalid/presets/net.kpp", link));
  struct Case {
    const char* what;
    win::HttpStatus status;
    std::string body;
    bool truncated;
    PresetTransfer result;
  };
  const Case cases[] = {
      {"no connection", win::HttpStatus::OpenFailed, "", false, PresetTransfer::DownloadFailed},
      {"broken off", win::HttpStatus::ReadFailed, "", false, PresetTransfer::DownloadFailed},
      {"too large", win::HttpStatus::Ok, kPreset, true, PresetTransfer::DownloadFailed},
      {"an error page", win::HttpStatus::Ok, "<html>404</html>", false, PresetTransfer::NotAPreset},
      {"a preset", win::HttpStatus::Ok, kPreset, false, PresetTransfer::Copied},
      {"again", win::HttpStatus::Ok, kPreset, false, PresetTransfer::Exists},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<win::HttpRequest> requests;
    const auto fetch = [&](const win::HttpRequest& r) {
      requests.push_back(r);
      win::HttpReply reply;
      reply.status = c.status;
      reply.body = c.status == win::HttpStatus::Ok ? c.body : "";
      reply.truncated = c.truncated;
      return reply;
    };
    EXPECT_EQ(plugin::downloadPreset(link, presets.path(), false, fetch), c.result);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "http://host.invalid/presets/net.kpp");
    // Asking for one byte more than the largest accepted file lets an oversized download show up
    // as truncated, rather than as a cut body that might still parse.
    EXPECT_EQ(requests[0].maxBytes, plugin::kXmlMaxFileSize + 1);
  }
  EXPECT_EQ(listing(presets.path()), std::vector<std::string>{"net.kpp"});
  // A link record whose file name does not follow from its link is refused
  // before anything is fetched.
  int fetched = 0;
  // Counts the calls and returns an empty reply. The two refused records below must never reach
  // it.
  const auto count = [&](const win::HttpRequest&) {
    ++fetched;
    return win::HttpReply{};
  };
  // A file name that is not the end of its link is BadName, and so, at the next call, is a link
  // that is not http.
  EXPECT_EQ(plugin::downloadPreset({"http://host.invalid/a.kpp", "../../b.kpp"}, presets.path(), true, count),
            PresetTransfer::BadName);
  EXPECT_EQ(plugin::downloadPreset({"file:///etc/a.kpp", "a.kpp"}, presets.path(), true, count),
            PresetTransfer::BadName);
  EXPECT_EQ(fetched, 0);
}

TEST(PresetImport, ADownloadFromALoopbackServerIsListed) {
  // Proxy variables are cleared and no_proxy is set to "*", so the request goes straight to the
  // loopback server.
  kltest::ScopedEnv a("http_proxy", nullptr), b("HTTP_PROXY", nullptr), c("all_proxy", nullptr),
      d("ALL_PROXY", nullptr), e("no_proxy", "*");
  xmltest::Folder presets;
  kltest::LoopbackHttpServer server({kltest::LoopbackHttpServer::reply(200, kPreset)});
  PresetLink link;
  ASSERT_TRUE(plugin::checkPresetLink(server.url("/presets/net.kpp"), link));
  EXPECT_EQ(plugin::downloadPreset(link, presets.path(), false), PresetTransfer::Copied);
  plugin::CPresetCatalog catalog;
  // Load gives the number of presets found for the product element: one, from the downloaded file.
  EXPECT_EQ(catalog.Load(presets.path().c_str(), "KelvaneDravel"), 1);
  EXPECT_EQ(catalog.name(0), "Net");
}

TEST(PresetImport, ExportCopiesTheWholeFile) {
  xmltest::Folder presets, target;
  writeFile(presets / "set.kpp", kPreset);
  EXPECT_EQ(plugin::exportPresetFile(presets.path(), "set.kpp", target.path(), false), PresetTransfer::Copied);
  EXPECT_EQ(readFile(target / "set.kpp"), kPreset);
  // An existing file in the target folder is kept unless replace is asked for.
  writeFile(target / "set.kpp", "older");
  EXPECT_EQ(plugin::exportPresetFile(presets.path(), "set.kpp", target.path(), false), PresetTransfer::Exists);
  EXPECT_EQ(readFile(target / "set.kpp"), "older");
  EXPECT_EQ(plugin::exportPresetFile(presets.path(), "set.kpp", target.path(), true), PresetTransfer::Copied);
  EXPECT_EQ(readFile(target / "set.kpp"), kPreset);
  EXPECT_EQ(plugin::exportPresetFile(presets.path(), "none.kpp", target.path(), true), PresetTransfer::SourceFailed);
  // A source name with a parent step is BadName, just as a missing source above is SourceFailed.
  EXPECT_EQ(plugin::exportPresetFile(presets.path(), "../set.kpp", target.path(), true), PresetTransfer::BadName);
}

}  // namespace
