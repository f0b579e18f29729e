// HTTP reads against a server of the test's own on the loopback address.
#include <gtest/gtest.h>

#include "platform/win/http.h"
#include "tests/platform/win/loopback_http.h"
#include "tests/platform/win/temp_dir.h"

namespace {

using kltest::LoopbackHttpServer;
using kltest::ScopedEnv;

// No proxy from the environment may stand between the test and its server.
class Http : public testing::Test {
 protected:
  // These members unset every proxy variable and set no_proxy to "*", so the client connects
  // straight to the loopback server.
  ScopedEnv a{"http_proxy", nullptr}, b{"HTTP_PROXY", nullptr}, c{"https_proxy", nullptr},
      d{"HTTPS_PROXY", nullptr}, e{"all_proxy", nullptr}, f{"ALL_PROXY", nullptr}, g{"no_proxy", "*"};

  // The default limit of 1 << 20 (1048576 bytes) is far above any body these tests send.
  static win::HttpRequest request(const std::string& url, size_t maxBytes = 1 << 20) {
    win::HttpRequest r;
    r.url = url;
    r.maxBytes = maxBytes;
    r.connectTimeoutSeconds = 5;
    r.timeoutSeconds = 20;
    return r;
  }
};

TEST_F(Http, ReadsTheBodyAndSendsAgentAndNoCacheHeaders) {
  LoopbackHttpServer server({LoopbackHttpServer::reply(200, "2|0|4|http://example.invalid/x")});
  win::HttpRequest r = request(server.url("/updates/file.txt"));
  r.userAgent = "Test Agent";
  r.noCache = true;
  const win::HttpReply reply = win::httpGet(r);
  EXPECT_EQ(reply.status, win::HttpStatus::Ok) << reply.error;
  EXPECT_EQ(reply.code, 200);
  EXPECT_EQ(reply.body, "2|0|4|http://example.invalid/x");
  EXPECT_FALSE(reply.truncated);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // rfind(…, 0) == 0 is a prefix test: the request head must begin with this exact request line.
  EXPECT_EQ(requests[0].rfind("GET /updates/file.txt HTTP/1.1\r\n", 0), 0u) << requests[0];
  EXPECT_NE(requests[0].find("User-Agent: Test Agent\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("Pragma: no-cache\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("Cache-Control: no-cache\r\n"), std::string::npos);
}

TEST_F(Http, CutsTheBodyAtTheLimit) {
  const std::string body(2000, 'x');
  // The limits fall on both sides of the 2000-byte body. At 1999 the reply keeps 1999 bytes and is
  // marked truncated. At 2000 it keeps the whole body, and because 2000 < 2000 is false it is not
  // marked truncated. At 0 the body is empty and marked truncated.
  for (size_t limit : {size_t{0}, size_t{1}, size_t{511}, size_t{1999}, size_t{2000}, size_t{5000}}) {
    SCOPED_TRACE(limit);
    // A new server is made for each limit because each server answers only as many connections as
    // it has replies.
    LoopbackHttpServer server({LoopbackHttpServer::reply(200, body)});
    const win::HttpReply reply = win::httpGet(request(server.url("/"), limit));
    EXPECT_EQ(reply.status, win::HttpStatus::Ok) << reply.error;
    EXPECT_EQ(reply.body, body.substr(0, limit));
    EXPECT_EQ(reply.truncated, limit < body.size());
  }
}

TEST_F(Http, ErrorStatusesAndBrokenTransfers) {
  struct Case {
    const char* what;
    std::string reply;
    win::HttpStatus status;
    long code;
  };
  // For error statuses the code is still reported. The short body announces 100 bytes but sends 5
  // before closing, so the open succeeds with code 200 and the read then fails. A head with no
  // status line gives code 0. An empty 200 reply counts as success.
  const Case cases[] = {
      {"not found", LoopbackHttpServer::reply(404, "2|0|9|page"), win::HttpStatus::OpenFailed, 404},
      {"server error", LoopbackHttpServer::reply(500, ""), win::HttpStatus::OpenFailed, 500},
      {"body shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n2|0|4", win::HttpStatus::ReadFailed,
       200},
      {"no status line", "garbage\r\n\r\n", win::HttpStatus::OpenFailed, 0},
      {"empty success", LoopbackHttpServer::reply(200, ""), win::HttpStatus::Ok, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer server({c.reply});
    const win::HttpReply reply = win::httpGet(request(server.url("/f")));
    EXPECT_EQ(reply.status, c.status) << reply.error;
    EXPECT_EQ(reply.code, c.code);
    // Any failure must leave the body empty and give an error text.
    if (reply.status != win::HttpStatus::Ok) {
      EXPECT_TRUE(reply.body.empty());
      EXPECT_FALSE(reply.error.empty());
    }
  }
}

TEST_F(Http, NothingListeningIsAFailedOpen) {
  // closedPort binds a port and frees it again, so the connection is refused and no HTTP code is
  // ever read.
  const win::HttpReply reply =
      win::httpGet(request("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()) + "/f"));
  EXPECT_EQ(reply.status, win::HttpStatus::OpenFailed);
  EXPECT_EQ(reply.code, 0);
  EXPECT_FALSE(reply.error.empty());
}

TEST_F(Http, FollowsRedirectsOnlyToWebLinks) {
  // The first reply is a 302 with a relative Location. It must be resolved against the same host,
  // which makes the server's second request a GET for /new.
  LoopbackHttpServer first({LoopbackHttpServer::reply(302, "", "Location: /new\r\n"),
                            LoopbackHttpServer::reply(200, "there")});
  win::HttpReply reply = win::httpGet(request(first.url("/old")));
  EXPECT_EQ(reply.status, win::HttpStatus::Ok) << reply.error;
  EXPECT_EQ(reply.body, "there");
  ASSERT_EQ(first.requests().size(), 2u);
  EXPECT_EQ(first.requests()[1].rfind("GET /new ", 0), 0u);

  // A redirect to a file: link must not be followed; the read fails at the open and returns no
  // body.
  LoopbackHttpServer toFile({LoopbackHttpServer::reply(302, "", "Location: file:///etc/passwd\r\n")});
  reply = win::httpGet(request(toFile.url("/old")));
  EXPECT_EQ(reply.status, win::HttpStatus::OpenFailed);
  EXPECT_TRUE(reply.body.empty());
}

TEST_F(Http, RefusesLinksThatAreNotWebLinks) {
  // Refused links: an empty string, non-web schemes, a link with no scheme, an unknown scheme, and
  // a link whose CR LF would add a header line to the request.
  for (const char* url : {"", "file:///etc/passwd", "ftp://127.0.0.1/x", "127.0.0.1/x", "httpx://a",
                          "http://127.0.0.1/a\r\nHost: b"}) {
    SCOPED_TRACE(url);
    const win::HttpReply reply = win::httpGet(request(url));
    EXPECT_EQ(reply.status, win::HttpStatus::OpenFailed);
    EXPECT_FALSE(reply.error.empty());
  }
  // The scheme is matched without regard to case, https counts as a web link, and "http:/a" with
  // one slash does not.
  EXPECT_TRUE(win::isHttpLink("HTTP://A"));
  EXPECT_TRUE(win::isHttpLink("https://a"));
  EXPECT_FALSE(win::isHttpLink("http:/a"));
}

TEST_F(Http, TlsToAPlainServerFails) {
  LoopbackHttpServer server({LoopbackHttpServer::reply(200, "plain")});
  // The TLS hello does not start with a letter, so the server answers at once with plain HTTP and
  // the handshake fails.
  const win::HttpReply reply = win::httpGet(request("https://" + server.host() + "/f"));
  EXPECT_EQ(reply.status, win::HttpStatus::OpenFailed);
  EXPECT_TRUE(reply.body.empty());
}

}  // namespace
