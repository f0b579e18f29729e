/*
 * Reads a small '|'-separated version file over HTTP, parses its numbers with atol-style
 * saturation, compares them with a running version and reports the result in message boxes. Check
 * and CheckModuleVersion both go through fetchReply, which reports an empty or failed reply
 * itself, so each check shows at most one outcome message. A read that breaks off is reported by
 * none. An offered link is opened only after the user answers Yes, and only if it passes
 * OpenLink's tests. The report and offer methods are virtual, so a subclass can replace the
 * dialogs.
 */
#include "plugin/update/update_check.h"

#include <strings.h>

#include <cstdio>

#include "platform/ui/resources.h"
#include "platform/win/msgbox.h"
#include "platform/win/settings_store.h"
#include "platform/win/shell_open.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/product_info.h"
#include "plugin/update/update_support.h"

namespace plugin {

namespace {

// These are the same characters that isspace accepts in the C locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Every byte up to and including the space counts, and so does DEL.
bool isControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Fields are counted from zero between '|' bars. For example, field("1|2|3|x", 2) is "3", and
// asking past the last bar gives an empty view.
std::string_view field(std::string_view text, int index) {
  for (int i = 0; i < index; ++i) {
    const size_t bar = text.find('|');
    if (bar == std::string_view::npos) return {};
    text.remove_prefix(bar + 1);
  }
  return text.substr(0, text.find('|'));
}

// A host name or address with an optional port: letters, digits, '.', '-',
// ':' and the brackets of an IPv6 address; nothing that could start a path,
// user part or query.
bool isPlainHost(const std::string& host) {
  // Only a bare host, with an optional port, passes, so a setting cannot add a path, user part or
  // query to the link.
  if (host.empty() || host.size() > 270) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// For example, "  -12ab" gives -12 and "99999999999" gives 2147483647.
int32_t updateAtol(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Capping the magnitude at INT32_MAX + 1 keeps int64 from overflowing on long digit runs, and
    // it still lets a negative value reach INT32_MIN exactly.
    if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int64_t updateVersionValue(int32_t major, int32_t minor, int32_t revision) {
  // For example, 2, 5 and 3 give 20503.
  return int64_t{major} * 10000 + int64_t{minor} * 100 + revision;
}

UpdateReply parseUpdateReply(std::string_view text) {
  text = text.substr(0, kUpdateReplyMax);
  // The reply is cut to kUpdateReplyMax bytes first, then at the first NUL, so fields never read
  // past either limit.
  text = text.substr(0, text.find('\0'));
  UpdateReply r;
  r.major = updateAtol(field(text, 0));
  r.minor = updateAtol(field(text, 1));
  r.revision = updateAtol(field(text, 2));
  r.link = std::string(trim(field(text, 3)));
  // Missing or zero fields give a value of 0, which Check reports as a failure.
  r.value = updateVersionValue(r.major, r.minor, r.revision);
  return r;
}

std::string updateFileLink() {
  std::string host = kUpdateServerHost;
  // The user's setting replaces the built-in host only when it is a plain host name.
  if (auto v = win::settingsReadString(win::SettingsHive::CurrentUser, kProductKey, kUpdateServerValue);
      v && isPlainHost(*v))
    host = *v;
  return "http://" + host + kUpdateFilePath;
}

bool OpenLink(const std::string& link) {
  if (link.size() < 7 || strncasecmp(link.c_str(), "http://", 7) != 0 || link.size() > 4096) return false;
  for (char c : link)
    if (isControlOrBlank(c)) return false;
  // The desktop's opener is tried first, and the registered browser is tried only if it cannot
  // start.
  if (win::shellOpen(link)) return true;
  std::string documentClass, command;
  // The ".htm" key's default value names the document class whose open command starts the browser.
  if (ReadRegistryDefault(RegistryRoot::ClassesRoot, ".htm", documentClass) != 0 || documentClass.empty()) return false;
  if (ReadRegistryDefault(RegistryRoot::ClassesRoot, documentClass + "\\shell\\open\\command", command) != 0)
    return false;
  const std::vector<std::string> args = browserArguments(command, link);
  return !args.empty() && win::spawnProgram(args);
}

CUpdateCheck::CUpdateCheck(UpdateFetch fetch) : fetch_(std::move(fetch)) {}

std::optional<std::string> CUpdateCheck::fetchReply(const std::string& link) {
  win::HttpRequest request;
  request.url = link;
  request.userAgent = kUpdateAgent;
  request.maxBytes = kUpdateReplyMax;
  request.noCache = true;
  // Without a fetch function, an empty reply is used, which is then treated like any other failed
  // read.
  const win::HttpReply reply = fetch_ ? fetch_(request) : win::HttpReply{};
  // A read that broke off ends the check silently, without any message.
  if (reply.status == win::HttpStatus::ReadFailed) return std::nullopt;
  if (reply.status != win::HttpStatus::Ok || reply.body.empty()) {
    ReportFailure();
    return std::nullopt;
  }
  return reply.body;
}

void CUpdateCheck::Check(const std::string& link, int32_t major, int32_t minor, int32_t revision) {
  const std::optional<std::string> body = fetchReply(link);
  if (!body) return;
  const UpdateReply r = parseUpdateReply(*body);
  // A server version that is equal or older counts as up to date.
  if (r.value == 0)
    ReportFailure();
  else if (r.value > updateVersionValue(major, minor, revision))
    OfferUpdate(r.link, major, minor, revision, r.major, r.minor, r.revision);
  else
    ReportUpToDate();
}

void CUpdateCheck::OfferUpdate(const std::string& link, int32_t currentMajor, int32_t currentMinor,
                               int32_t currentRevision, int32_t newMajor, int32_t newMinor, int32_t newRevision) {
  char text[256];
  std::snprintf(text, sizeof text,
                "A new version %d.%d.%d is available!\n  (You are using version %d.%d.%d)\n\n  Do you want to update?",
                newMajor, newMinor, newRevision, currentMajor, currentMinor, currentRevision);
  // snprintf cuts the text to fit the 256-byte buffer.
  if (win::messageBox(text, kAppName, win::kMbYesNo | win::kMbIconInformation) == win::kIdYes) OpenLink(link);
}

void CUpdateCheck::CheckModuleVersion(const std::string& link) {
  uint32_t mostSignificant = 0, leastSignificant = 0;
  // Without a version resource, the file is not read and no message is shown.
  if (!GetModuleFileVersion(mostSignificant, leastSignificant, modulePath)) return;
  const std::optional<std::string> body = fetchReply(link);
  if (!body) return;
  std::string_view text = std::string_view(*body).substr(0, kUpdateReplyMax);
  text = text.substr(0, text.find('\0'));
  // For example, "2|7|..." gives (2 << 16) | 7 = 131079. Minor is masked to 16 bits, and only the
  // most significant word is compared.
  const uint32_t value = uint32_t(updateAtol(field(text, 0))) << 16 | (uint32_t(updateAtol(field(text, 1))) & 0xFFFF);
  if (value == 0)
    ReportFailure();
  else if (value > mostSignificant)
    OfferModuleUpdate(std::string(trim(field(text, 2))));
  else
    ReportUpToDate();
}

// The link comes from a string resource; everything else is CheckModuleVersion.
void CUpdateCheck::CheckResourceLink(int stringId) { CheckModuleVersion(ui::loadString(stringId)); }

void CUpdateCheck::OfferModuleUpdate(const std::string& link) {
  if (win::messageBox("A new version is available!\n  Do you want to update?", kAppName,
                      win::kMbYesNo | win::kMbIconInformation) == win::kIdYes)
    OpenLink(link);
}

void CUpdateCheck::ReportUpToDate() {
  win::messageBox("Your current version is up-to-date.", kAppName, win::kMbOk | win::kMbIconInformation);
}

void CUpdateCheck::ReportFailure() {
  win::messageBox("Check failed. Please try again later.", kAppName, win::kMbOk | win::kMbIconInformation);
}

void OnCheckUpdate() {
  // The default fetch is used, and a newer version is offered against the compiled-in version
  // numbers.
  CUpdateCheck check;
  check.Check(updateFileLink(), kVersionMajorNumber, kVersionMinorNumber, kVersionRevisionNumber);
}

}  // namespace plugin
