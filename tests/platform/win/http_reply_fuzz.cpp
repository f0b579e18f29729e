// Fuzz target of the reply side of the HTTP reads: the bytes are what a
// server sends back, served by a listener of the target's own on the
// loopback address. Every link, redirects included, goes through that
// listener as the proxy, so nothing leaves the machine. Whatever comes back,
// the read must end, keep within its limit, and report success only with a
// success status.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win/http.h"
#include "tests/fuzz/fuzz_require.h"

namespace {

using kltest::require;

constexpr size_t kLimit = 1000;

// Answers every connection with the current reply, then closes it.
class ReplyServer {
 public:
  ReplyServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    require(listener_ >= 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    require(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 8) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0);
    port_ = ntohs(a.sin_port);
    std::thread([this] { serve(); }).detach();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void setReply(std::string reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = std::move(reply);
  }

 private:
  void serve() {
    for (;;) {
      const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      readHead(c);
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        reply = reply_;
      }
      for (size_t done = 0; done < reply.size();) {
        const ssize_t n = ::send(c, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += size_t(n);
      }
      ::shutdown(c, SHUT_WR);
      ::close(c);
    }
  }
  // Up to the blank line that ends the request head, with a bounded wait.
  static void readHead(int c) {
    std::string head;
    char buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, size_t(n));
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string reply_;
};

ReplyServer& server() {
  static ReplyServer* s = [] {
    auto* created = new ReplyServer;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      setenv(name, created->origin().c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    return created;
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReplyServer& s = server();
  s.setReply(std::string(reinterpret_cast<const char*>(data), size));
  win::HttpRequest request;
  request.url = "http://updates.example/file.txt";
  request.maxBytes = kLimit;
  request.connectTimeoutSeconds = 2;
  request.timeoutSeconds = 5;
  const win::HttpReply reply = win::httpGet(request);
  require(reply.body.size() <= kLimit);
  if (reply.status == win::HttpStatus::Ok) {
    require(reply.code >= 200 && reply.code < 300);
    require(reply.error.empty());
    require(!reply.truncated || reply.body.size() == kLimit);
  } else {
    require(reply.body.empty() && !reply.truncated && !reply.error.empty());
  }
  return 0;
}
