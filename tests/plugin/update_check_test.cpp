// The update check: reading the reply, choosing the outcome, the messages,
// opening the link, and one whole check against a loopback server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/msgbox.h"
#include "platform/win/settings_store.h"
#include "platform/win/shell_open.h"
#include "plugin/core/product_info.h"
#include "plugin/update/update_check.h"
#include "tests/platform/win/loopback_http.h"
#include "tests/platform/win/temp_dir.h"

namespace {

using kltest::ScopedEnv;

// updateAtol reads like atol. It skips leading whitespace, takes an optional sign followed
// directly by digits, and stops at the first non-digit. No digits gives 0, as in "- 1", and
// out-of-range values saturate at the int32 limits.
TEST(UpdateReply, NumbersAsAtolReadsThem) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {{"12", 12},  {"  7x", 7},        {"-3", -3},          {"+4", 4},
                        {"", 0},     {"x1", 0},          {"\t\n 9", 9},       {"- 1", 0},
                        {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"2147483647", INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(plugin::updateAtol(c.text), c.value) << c.text;
}

// Fields are split at '|' into major, minor, revision and link. Missing fields give 0 or an empty
// link, extra fields are ignored, and the link loses leading spaces and the trailing CRLF. value
// is major*10000 + minor*100 + revision, so "2|0|4" gives 20004.
TEST(UpdateReply, FieldsBetweenBars) {
  struct Case {
    std::string text;
    int32_t major, minor, revision;
    const char* link;
  };
  const Case cases[] = {
      {"2|0|4|http://a.invalid/get", 2, 0, 4, "http://a.invalid/get"},
      {"3|0", 3, 0, 0, ""},
      {"2|1|7|http://a.invalid/get|more", 2, 1, 7, "http://a.invalid/get"},
      {"2|0|4|  http://a.invalid/get\r\n", 2, 0, 4, "http://a.invalid/get"},
      {" 2 | 0 | 5 |x", 2, 0, 5, "x"},
      {"<html>error</html>", 0, 0, 0, ""},
      {std::string("2|0\0|9|link", 11), 2, 0, 0, ""},  // the text ends at its first NUL
      {"", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const plugin::UpdateReply r = plugin::parseUpdateReply(c.text);
    EXPECT_EQ(r.major, c.major);
    EXPECT_EQ(r.minor, c.minor);
    EXPECT_EQ(r.revision, c.revision);
    EXPECT_EQ(r.link, c.link);
    // The expected value is computed in 64 bits so a saturated major of INT32_MAX cannot overflow.
    EXPECT_EQ(r.value, int64_t{c.major} * 10000 + c.minor * 100 + c.revision);
  }
  // A minor version of 100 or more counts into the major.
  EXPECT_EQ(plugin::parseUpdateReply("2|100|0").value, plugin::parseUpdateReply("3|0|0").value);
  // Only the first 511 bytes count.
  const std::string longer = "2|0|" + std::string(507, '0') + "4|link";
  // "2|0|" takes bytes 0 to 3 and the zeros take bytes 4 to 510, so the '4' at byte 511 is cut
  // off. The revision reads as 0 and the value is 20000.
  EXPECT_EQ(plugin::parseUpdateReply(longer).value, 20000);
  EXPECT_EQ(plugin::parseUpdateReply(longer.substr(0, 511) + "|").revision, 0);
  // The first 511 of the 600 nines are all one major field, far past the int32 range, so major
  // saturates at INT32_MAX.
  EXPECT_EQ(plugin::parseUpdateReply(std::string(600, '9')).major, INT32_MAX);
}

// A check that records its outcome instead of showing it.
class RecordingCheck : public plugin::CUpdateCheck {
 public:
  // The fetcher records each request and returns the stored reply. reply_ is only read when the
  // lambda runs, and that happens after construction has set it.
  explicit RecordingCheck(win::HttpReply reply)
      : CUpdateCheck([this](const win::HttpRequest& r) {
          requests.push_back(r);
          return reply_;
        }),
        reply_(std::move(reply)) {}
  // The three report hooks store their outcome instead of showing a message. If none is called,
  // the outcome stays "nothing".
  void OfferUpdate(const std::string& link, int32_t cM, int32_t cm, int32_t cr, int32_t nM, int32_t nm,
                   int32_t nr) override {
    outcome = "offer " + std::to_string(nM) + "." + std::to_string(nm) + "." + std::to_string(nr) + " over " +
              std::to_string(cM) + "." + std::to_string(cm) + "." + std::to_string(cr) + " at [" + link + "]";
  }
  void ReportUpToDate() override { outcome = "up-to-date"; }
  void ReportFailure() override { outcome = "failure"; }

  std::string outcome = "nothing";
  std::vector<win::HttpRequest> requests;

 private:
  win::HttpReply reply_;
};

win::HttpReply ok(const std::string& body) {
  win::HttpReply r;
  r.status = win::HttpStatus::Ok;
  r.code = 200;
  r.body = body;
  return r;
}

// Only the status is set; code and body keep their defaults.
win::HttpReply failed(win::HttpStatus status) {
  win::HttpReply r;
  r.status = status;
  return r;
}

// Checks from version 2.0.3. A newer reply offers the link, a same or older reply is up to date, a
// zero or unparseable value fails, a failed open fails, and a read that broke off reports nothing.
// Every case must send exactly one request with the URL, user agent, 511-byte limit and no-cache
// flag.
TEST(UpdateCheck, OutcomeByTheReply) {
  struct Case {
    const char* what;
    win::HttpReply reply;
    std::string outcome;
  };
  // This reply parses to 20000, older than 2.0.3's 20003, so it counts as up to date.
  const std::string cut = "2|0|" + std::string(507, '0') + "4|link";  // 2.0.0 within the first 511 bytes
  // "2|100|0" gives 30000 and is offered even though it prints as 2.100.0. "-1|0|0" gives -10000,
  // which counts as older rather than failed, since only zero fails.
  const Case cases[] = {
      {"newer", ok("2|0|4|http://a.invalid/dl"), "offer 2.0.4 over 2.0.3 at [http://a.invalid/dl]"},
      {"same", ok("2|0|3|http://a.invalid/dl"), "up-to-date"},
      {"older", ok("1|9|99|http://a.invalid/dl"), "up-to-date"},
      {"zero", ok("0|0|0"), "failure"},
      {"error page", ok("<html>Not here</html>"), "failure"},
      {"empty", ok(""), "failure"},
      {"newer without link", ok("3|0"), "offer 3.0.0 over 2.0.3 at []"},
      {"minor counts into major", ok("2|100|0|l"), "offer 2.100.0 over 2.0.3 at [l]"},
      {"longer than 511 bytes", ok(cut), "up-to-date"},
      {"negative", ok("-1|0|0"), "up-to-date"},
      {"no connection", failed(win::HttpStatus::OpenFailed), "failure"},
      {"read broke off", failed(win::HttpStatus::ReadFailed), "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingCheck check(c.reply);
    check.Check("http://host.invalid/updates/kelvanedravel2.txt", 2, 0, 3);
    EXPECT_EQ(check.outcome, c.outcome);
    ASSERT_EQ(check.requests.size(), 1u);
    EXPECT_EQ(check.requests[0].url, "http://host.invalid/updates/kelvanedravel2.txt");
    EXPECT_EQ(check.requests[0].userAgent, "Kelvane Studio's Software Update Search");
    EXPECT_EQ(check.requests[0].maxBytes, 511u);
    EXPECT_TRUE(check.requests[0].noCache);
  }
}

TEST(UpdateCheck, OpensOnlyPlainWebLinks) {
  std::vector<std::string> opened;
  auto old = win::setShellOpenHandler([&](const std::string& t) {
    opened.push_back(t);
    return true;
  });
  struct Case {
    const char* link;
    bool opens;
  };
  const Case cases[] = {
      {"http://a.invalid/get", true}, {"HTTP://A.INVALID/GET", true}, {"https://a.invalid/get", false},
      {"file:///etc/passwd", false},  {"/usr/bin/xterm", false},      {"http://a b", false},
      {"http://a\x01", false},        {"", false},                    {"http://", true},
  };
  for (const Case& c : cases) EXPECT_EQ(plugin::OpenLink(c.link), c.opens) << c.link;
  // Only the accepted links reach the handler, in the order they were tried.
  EXPECT_EQ(opened, (std::vector<std::string>{"http://a.invalid/get", "HTTP://A.INVALID/GET", "http://"}));
  win::setShellOpenHandler(old);
}

// The messages the check shows itself, and Yes opening the link.
TEST(UpdateCheck, MessagesAndTheAnswer) {
  std::vector<std::string> opened;
  auto oldOpen = win::setShellOpenHandler([&](const std::string& t) {
    opened.push_back(t);
    return true;
  });
  // answer is read by the box handler on every call, so each case sets it before running its
  // check.
  int answer = win::kIdNo;
  auto oldBox = win::setMessageBoxHandler([&](const std::string&, const std::string&, unsigned) { return answer; });
  struct Case {
    const char* body;
    int answer;
    const char* text;
    unsigned type;
    size_t opened;
  };
  const Case cases[] = {
      {"2|0|4|http://a.invalid/dl", win::kIdNo,
       "A new version 2.0.4 is available!\n  (You are using version 2.0.3)\n\n  Do you want to update?",
       win::kMbYesNo | win::kMbIconInformation, 0},
      {"2|1|0|http://a.invalid/dl", win::kIdYes,
       "A new version 2.1.0 is available!\n  (You are using version 2.0.3)\n\n  Do you want to update?",
       win::kMbYesNo | win::kMbIconInformation, 1},
      {"3|0", win::kIdYes,
       "A new version 3.0.0 is available!\n  (You are using version 2.0.3)\n\n  Do you want to update?",
       win::kMbYesNo | win::kMbIconInformation, 1},  // Yes, but the empty link opens nothing
      {"2|0|3|x", win::kIdOk, "Your current version is up-to-date.", win::kMbOk | win::kMbIconInformation, 1},
      {"0|0|0", win::kIdOk, "Check failed. Please try again later.", win::kMbOk | win::kMbIconInformation, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    win::clearMessageBoxHistory();
    answer = c.answer;
    // A plain CUpdateCheck shows its outcome in one message box. Yes on an offer opens the link,
    // and an empty link opens nothing. opened accumulates across cases, so its expected sizes are
    // 0, 1, 1, 1 and 1.
    plugin::CUpdateCheck check([&](const win::HttpRequest&) { return ok(c.body); });
    check.Check("http://host.invalid/u.txt", 2, 0, 3);
    const auto boxes = win::messageBoxHistory();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "Kelvane Dravel 2");
    EXPECT_EQ(boxes[0].type, c.type);
    EXPECT_EQ(opened.size(), c.opened);
  }
  EXPECT_EQ(opened, std::vector<std::string>{"http://a.invalid/dl"});
  win::setMessageBoxHandler(oldBox);
  win::setShellOpenHandler(oldOpen);
}

// Settings are written under the temp config directory. The proxy variables are cleared and
// no_proxy is set to "*" so requests go straight to the loopback server.
class UpdateServer : public testing::Test {
 protected:
  kltest::TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.path().c_str()};
  ScopedEnv a{"http_proxy", nullptr}, b{"HTTP_PROXY", nullptr}, c{"all_proxy", nullptr}, d{"ALL_PROXY", nullptr},
      e{"no_proxy", "*"};
};

// With no setting the default link is used. A host with an optional port replaces the default
// host, but an empty value or one with a path, scheme, user part, query or space falls back to the
// default link.
TEST_F(UpdateServer, TheLinkComesFromTheSetting) {
  EXPECT_EQ(plugin::updateFileLink(), "http://www.kelvanestudio.example/updates/kelvanedravel2.txt");
  const auto set = [](const char* host) {
    ASSERT_TRUE(win::settingsWriteString(win::SettingsHive::CurrentUser, plugin::kProductKey, "UpdateServer", host));
  };
  set("updates.example.org:8080");
  EXPECT_EQ(plugin::updateFileLink(), "http://updates.example.org:8080/updates/kelvanedravel2.txt");
  for (const char* bad : {"", "evil.example/x?", "user@host", "a b", "host/path", "http://host"}) {
    set(bad);
    EXPECT_EQ(plugin::updateFileLink(), "http://www.kelvanestudio.example/updates/kelvanedravel2.txt") << bad;
  }
}

// A whole check against a real socket: the server's reply leads to an offer box answered No. The
// server must get a single GET request for the update file carrying the user agent.
TEST_F(UpdateServer, AWholeCheckAgainstALoopbackServer) {
  kltest::LoopbackHttpServer server({kltest::LoopbackHttpServer::reply(200, "2|0|4|http://a.invalid/dl\r\n")});
  ASSERT_TRUE(win::settingsWriteString(win::SettingsHive::CurrentUser, plugin::kProductKey, "UpdateServer",
                                       server.host()));
  win::clearMessageBoxHistory();
  auto oldBox = win::setMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return win::kIdNo; });
  plugin::OnCheckUpdate();
  win::setMessageBoxHandler(oldBox);
  const auto boxes = win::messageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.substr(0, 33), "A new version 2.0.4 is available!");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfind("GET /updates/kelvanedravel2.txt HTTP/1.1\r\n", 0), 0u) << requests[0];
  EXPECT_NE(requests[0].find("User-Agent: Kelvane Studio's Software Update Search\r\n"), std::string::npos);
}

// The setting names a port where nothing listens, so the connection fails and the failure message
// is shown. Whatever the check prints to stderr is captured and dropped.
TEST_F(UpdateServer, NoServerMeansCheckFailed) {
  ASSERT_TRUE(win::settingsWriteString(win::SettingsHive::CurrentUser, plugin::kProductKey, "UpdateServer",
                                       "127.0.0.1:" + std::to_string(kltest::LoopbackHttpServer::closedPort())));
  win::clearMessageBoxHistory();
  testing::internal::CaptureStderr();
  plugin::OnCheckUpdate();
  testing::internal::GetCapturedStderr();
  const auto boxes = win::messageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Check failed. Please try again later.");
}

}  // namespace
