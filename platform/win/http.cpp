#include "platform/win/http.h"

#include <curl/curl.h>
#include <dlfcn.h>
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

// libcurl is loaded at the first read, not with the program: it and what it
// pulls in (TLS, Kerberos, LDAP) cost a filter run that never fetches
// anything tens of milliseconds of loading.
struct Curl {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  void (*easy_cleanup)(CURL*);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

template <class F>
bool bind(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(library, name));
  return f != nullptr;
}

// The library with every entry found and curl_global_init done once; null
// when it cannot be loaded or started.
const Curl* curlLibrary() {
  static std::once_flag once;
  static Curl curl;
  static bool ready = false;
  std::call_once(once, [] {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    Curl c{};
    const bool found = bind(library, "curl_global_init", c.global_init) && bind(library, "curl_easy_init", c.easy_init) &&
                       bind(library, "curl_easy_setopt", c.easy_setopt) &&
                       bind(library, "curl_easy_perform", c.easy_perform) &&
                       bind(library, "curl_easy_getinfo", c.easy_getinfo) &&
                       bind(library, "curl_easy_strerror", c.easy_strerror) &&
                       bind(library, "curl_easy_cleanup", c.easy_cleanup) &&
                       bind(library, "curl_slist_append", c.slist_append) &&
                       bind(library, "curl_slist_free_all", c.slist_free_all);
    if (!found) {
      dlclose(library);
      return;
    }
    // Kept loaded for the life of the process, as a linked library is (also
    // after a failed start, which may have registered exit handlers).
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
    curl = c;
    ready = true;
  });
  return ready ? &curl : nullptr;
}

struct EasyDeleter {
  void (*cleanup)(CURL*);
  void operator()(CURL* c) const { cleanup(c); }
};
struct ListDeleter {
  void (*freeAll)(curl_slist*);
  void operator()(curl_slist* l) const { freeAll(l); }
};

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
  const Curl* lib = curlLibrary();
  if (!lib) return fail(HttpStatus::OpenFailed, "the HTTP library cannot start");
  std::unique_ptr<CURL, EasyDeleter> curl(lib->easy_init(), EasyDeleter{lib->easy_cleanup});
  if (!curl) return fail(HttpStatus::OpenFailed, "the HTTP library cannot start");

  std::string body;
  Sink sink{&body, request.maxBytes};
  char errorText[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, ListDeleter> headers(nullptr, ListDeleter{lib->slist_free_all});
  auto setopt = lib->easy_setopt;
  if (request.noCache) {
    curl_slist* h = lib->slist_append(nullptr, "Pragma: no-cache");
    if (h) {
      headers.reset(h);
      if (lib->slist_append(h, "Cache-Control: no-cache")) setopt(curl.get(), CURLOPT_HTTPHEADER, h);
    }
  }
  CURL* c = curl.get();
  bool ok = setopt(c, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
            setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  if (!ok) return fail(HttpStatus::OpenFailed, "the link is not accepted");
  setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  setopt(c, CURLOPT_MAXREDIRS, 5L);
  setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  setopt(c, CURLOPT_NOSIGNAL, 1L);  // a host process owns its signals
  setopt(c, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
  setopt(c, CURLOPT_TIMEOUT, request.timeoutSeconds);
  setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_write_callback writer = collect;
  setopt(c, CURLOPT_WRITEFUNCTION, writer);
  setopt(c, CURLOPT_WRITEDATA, static_cast<void*>(&sink));
  if (!request.userAgent.empty()) setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());

  const CURLcode result = lib->easy_perform(c);
  long code = 0;
  lib->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  const std::string error = errorText[0] ? std::string(errorText) : std::string(lib->easy_strerror(result));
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
