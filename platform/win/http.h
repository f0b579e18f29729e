// HTTP reads (in place of the platform's internet functions), through
// libcurl. Only http:// and https:// links are fetched, redirects only to
// those schemes and at most five of them; certificates are checked; the
// system's proxy settings (the usual proxy environment variables) apply.
// What comes back is bounded: the body is cut at maxBytes.
#pragma once

#include <cstddef>
#include <string>

namespace win {

struct HttpRequest {
  std::string url;
  std::string userAgent;
  size_t maxBytes = size_t{1} << 20;  // the read stops here; not an error
  bool noCache = false;               // ask the server and proxies for a fresh answer
  long connectTimeoutSeconds = 15;
  long timeoutSeconds = 60;
};

enum class HttpStatus {
  Ok,          // a success status (2xx) and the body, whole or cut at maxBytes
  OpenFailed,  // bad link, no connection, refused certificate, or an error status
  ReadFailed,  // the server answered with success, then the transfer broke off
};

struct HttpReply {
  HttpStatus status = HttpStatus::OpenFailed;
  long code = 0;           // the last HTTP status seen, 0 when none
  std::string body;        // Ok only
  bool truncated = false;  // the body was cut at maxBytes
  std::string error;       // in words, when not Ok
};

HttpReply httpGet(const HttpRequest& request);

// True for a link that starts with http:// or https:// (any case).
bool isHttpLink(const std::string& url);

}  // namespace win
