// The update check: one HTTP read of a small text file on the maker's
// update server ("major|minor|revision|download link"), compared with the
// plug-in's own version; the user is told the result and, when a newer
// version exists and the user agrees, the download link is opened in the
// web browser. The reply is outside input: only its first 511 bytes are
// read, the numbers are read as atol reads them, and the link is only ever
// handed to the desktop's opener, and only when it is an http:// link.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/http.h"

namespace plugin {

constexpr size_t kUpdateReplyMax = 511;
constexpr const char* kUpdateAgent = "Kelvane Studio's Software Update Search";

// atol as the C runtime reads a number: leading blanks, an optional sign,
// digits; 0 when there are none. Saturated at the int32 range (the width of
// the runtime's long on the system's platform).
int32_t updateAtol(std::string_view text);

// major x 10000 + minor x 100 + revision, without overflow.
int64_t updateVersionValue(int32_t major, int32_t minor, int32_t revision);

struct UpdateReply {
  int32_t major = 0, minor = 0, revision = 0;
  std::string link;   // field 3, without blanks and line ends around it
  int64_t value = 0;  // updateVersionValue of the three numbers
};

// Reads the fields of a reply: at most kUpdateReplyMax bytes, the text
// ending at its first NUL; fields separated by '|', a missing field empty.
UpdateReply parseUpdateReply(std::string_view text);

// The link of the update file: "http://", the update server's host and
// "/updates/kelvanedravel2.txt". The host is the current user's setting
// kUpdateServerValue under kProductKey when it is a plain host name (with an
// optional port), else kUpdateServerHost.
std::string updateFileLink();

// Opens the link in the browser (the shell's "open") only when it begins
// with "http://" (any case) and holds no blank or control character; when
// the desktop's opener cannot be started, the browser registered for web
// pages (".htm" in the classes root, its "shell\open\command") is started
// with the link as one argument of its own. True when a program was started.
bool OpenLink(const std::string& link);

using UpdateFetch = std::function<win::HttpReply(const win::HttpRequest&)>;

class CUpdateCheck {
 public:
  // fetch: how the update file is read (win::httpGet; tests hand in another).
  explicit CUpdateCheck(UpdateFetch fetch = win::httpGet);
  virtual ~CUpdateCheck() = default;

  // Reads the file at link and reports through one of the three operations
  // below, or not at all when the read broke off after the link was open.
  // The caller shows the wait cursor around it.
  virtual void Check(const std::string& link, int32_t major, int32_t minor, int32_t revision);
  // The same against the plug-in module's file version, for an update file
  // of three fields "major|minor|link" ((major << 16) | minor compared with
  // the version's most significant word). Without a version resource
  // nothing is read and nothing shown.
  virtual void CheckModuleVersion(const std::string& link);
  // CheckModuleVersion with the link held by a string resource.
  virtual void CheckResourceLink(int stringId);

  // "A new version ... is available!" (Yes/No); Yes opens the link.
  virtual void OfferUpdate(const std::string& link, int32_t currentMajor, int32_t currentMinor,
                           int32_t currentRevision, int32_t newMajor, int32_t newMinor, int32_t newRevision);
  // "A new version is available!" (Yes/No); Yes opens the link.
  virtual void OfferModuleUpdate(const std::string& link);
  virtual void ReportUpToDate();  // "Your current version is up-to-date."
  virtual void ReportFailure();   // "Check failed. Please try again later."

  // The module whose version CheckModuleVersion reads (empty: the plug-in's own file).
  std::string modulePath;

 private:
  // The update file's text, or nothing after a report (or a read that broke off).
  std::optional<std::string> fetchReply(const std::string& link);
  UpdateFetch fetch_;
};

// What the dialog's "Check Update..." runs: CUpdateCheck::Check with
// updateFileLink() and the plug-in's version.
void OnCheckUpdate();

}  // namespace plugin
