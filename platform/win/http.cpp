#include "platform/win/http.h"

#include <curl/curl.h>
#include <strings.h>

#include <memory>
#include <mutex>

namespace win {

namespace {

struct Sink {
  std::string* body;
  size_t maxBytes;
  bool truncated = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  Sink& sink = *static_cast<Sink*>(user);
  const size_t n = size * count;  // libcurl hands at most CURL_MAX_WRITE_SIZE at once
  const size_t room = sink.maxBytes - sink.body->size();
  if (n > room) {
    sink.body->append(data, room);
    sink.truncated = true;
    return 0;  // stops the transfer: enough has been read
  }
  sink.body->append(data, n);
  return n;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool globalInit() {
  static std::once_flag once;
  static CURLcode result = CURLE_FAILED_INIT;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result == CURLE_OK;
}

HttpReply fail(HttpStatus status, std::string error, long code = 0) {
  HttpReply r;
  r.status = status;
  r.code = code;
  r.error = std::move(error);
  return r;
}

}  // namespace

bool isHttpLink(const std::string& url) {
  return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

HttpReply httpGet(const HttpRequest& request) {
  if (!isHttpLink(request.url)) return fail(HttpStatus::OpenFailed, "not an http:// or https:// link");
  if (request.url.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
    return fail(HttpStatus::OpenFailed, "control character in the link");
  if (!globalInit()) return fail(HttpStatus::OpenFailed, "the HTTP library cannot start");
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return fail(HttpStatus::OpenFailed, "the HTTP library cannot start");

  std::string body;
  Sink sink{&body, request.maxBytes};
  char errorText[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, ListDeleter> headers;
  if (request.noCache) {
    curl_slist* h = curl_slist_append(nullptr, "Pragma: no-cache");
    if (h) {
      headers.reset(h);
      if (curl_slist_append(h, "Cache-Control: no-cache")) curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, h);
    }
  }
  CURL* c = curl.get();
  bool ok = curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  if (!ok) return fail(HttpStatus::OpenFailed, "the link is not accepted");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // a host process owns its signals
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, request.timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (!request.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());

  const CURLcode result = curl_easy_perform(c);
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  const std::string error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(result));
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && sink.truncated)) {
    // Past a success status line the link was open and the read broke off.
    if (code >= 200 && code < 300) return fail(HttpStatus::ReadFailed, error, code);
    return fail(HttpStatus::OpenFailed, error, code);
  }
  if (code < 200 || code >= 300) return fail(HttpStatus::OpenFailed, "HTTP status " + std::to_string(code), code);
  HttpReply reply;
  reply.status = HttpStatus::Ok;
  reply.code = code;
  reply.body = std::move(body);
  reply.truncated = sink.truncated;
  return reply;
}

}  // namespace win
