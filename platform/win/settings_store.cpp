/*
 * Keeps registry-like settings in one text file per hive and offers operations to read and write
 * values, create keys and delete values. SettingsData holds an ordered list of keys, each with an
 * ordered list of name/value pairs, and matches both with ASCII case folding. parse reads the text
 * form leniently, skipping lines it cannot use, and format writes the whole store back. Every read
 * loads the file again. Every change goes through changeHive: it takes an exclusive flock on a
 * companion .lock file, rereads the file, applies the change and replaces the file through a
 * temporary file and a rename.
 */
#include "platform/win/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/win/env.h"
#include "platform/win/folders.h"
#include "platform/win/module.h"
#include "platform/win/unique_fd.h"

namespace win {

namespace {

// ASCII only, so bytes outside A-Z, including UTF-8 letters, compare exactly.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// Covers bytes 0x00-0x1F and DEL; after the unsigned cast, bytes 0x80 and above do not count as
// controls.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A number is always valid. Text must fit kSettingsMaxText and hold no NUL, because readQuoted
// refuses \x00 and the store could not be read back.
bool validValue(const SettingsValue& v) {
  return v.kind == SettingsValue::Kind::Number ||
         (v.text.size() <= kSettingsMaxText && v.text.find('\0') == std::string::npos);
}

// ---- The text form -------------------------------------------------------------------

void appendQuoted(std::string& out, std::string_view text) {
  // Backslash, quote and three common controls get named escapes; other controls become \x plus
  // two lowercase hex digits, so 0x01 becomes \x01. readQuoted reverses each form, and bytes from
  // 0x80 up pass through unchanged.
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (isControl(c)) {
          out += "\\x";
          out += hex[static_cast<unsigned char>(c) >> 4];
          out += hex[static_cast<unsigned char>(c) & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Returns -1 for a non-hex character, so callers can use it both to test and to convert.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a quoted text at line[pos] (the opening quote); pos ends past the
// closing quote. Nothing for a malformed or over-long text.
std::optional<std::string> readQuoted(std::string_view line, size_t& pos, size_t maxSize) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::string out;
  for (size_t i = pos + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      pos = i + 1;
      return out;
    }
    if (c == '\\') {
      if (++i >= line.size()) return std::nullopt;
      switch (line[i]) {
        case '\\': c = '\\'; break;
        case '"': c = '"'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'x': {
          // Two more characters must follow the x inside the line.
          if (i + 2 >= line.size()) return std::nullopt;
          const int hi = hexDigit(line[i + 1]), lo = hexDigit(line[i + 2]);
          // \x00 is refused, so parsed text never contains a NUL.
          if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
          c = char(hi * 16 + lo);
          i += 2;
          break;
        }
        default: return std::nullopt;
      }
    }
    // The cap counts decoded characters, so each escape counts once.
    if (out.size() >= maxSize) return std::nullopt;
    out += c;
  }
  // Reaching the end of the line without a closing quote fails; a text never spans lines, because
  // newlines are written as \n.
  return std::nullopt;
}

bool onlyBlanks(std::string_view rest) { return rest.find_first_not_of(" \t") == std::string_view::npos; }

// A value line: @=... or "name"=..., then "text" or dword:hex.
bool parseValueLine(std::string_view line, std::string& name, SettingsValue& value) {
  // Called only with a non-empty line that starts with @ or a quote.
  size_t pos = 0;
  // @ stands for the default value, which is stored under the empty name.
  if (line[0] == '@') {
    name.clear();
    pos = 1;
  } else {
    auto n = readQuoted(line, pos, kSettingsMaxValueName);
    if (!n || !isValidSettingsName(*n)) return false;
    name = std::move(*n);
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  // When fewer than 6 characters remain, compare uses what is left, so a short line simply does
  // not match.
  if (line.compare(pos, 6, "dword:") == 0) {
    pos += 6;
    uint64_t v = 0;
    size_t digits = 0;
    // The 64-bit accumulator cannot wrap while the digits are counted; more than 8 digits are
    // refused afterwards. For example, dword:0000002a gives 42.
    for (; pos < line.size() && hexDigit(line[pos]) >= 0; ++pos, ++digits) v = v * 16 + uint64_t(hexDigit(line[pos]));
    if (digits == 0 || digits > 8 || !onlyBlanks(line.substr(pos))) return false;
    value.kind = SettingsValue::Kind::Number;
    value.number = static_cast<uint32_t>(v);
    value.text.clear();
    return true;
  }
  auto text = readQuoted(line, pos, kSettingsMaxText);
  if (!text || !onlyBlanks(line.substr(pos))) return false;
  value.kind = SettingsValue::Kind::Text;
  value.text = std::move(*text);
  return true;
}

// ---- Files ---------------------------------------------------------------------------

using Fd = win::UniqueFd;

enum class FileRead { Ok, Missing, Failed };

// A missing file (ENOENT) is kept apart from any other failure, so a writer may start an empty
// store but never overwrites a file it could not read.
FileRead readWhole(const std::string& path, std::string& bytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
  struct stat st {};
  // The size limit is checked against fstat and again while reading, because the file can grow
  // between the two.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > kSettingsMaxFileSize)
    return FileRead::Failed;
  bytes.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileRead::Failed;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > kSettingsMaxFileSize) return FileRead::Failed;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return FileRead::Ok;
}

bool makeFolders(const std::string& folder, mode_t mode) {
  if (folder.empty()) return false;
  // Creates each prefix that ends before a '/' and then the whole path: /a/b gives /a, then /a/b.
  // Starting at 1 skips the empty prefix.
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  // EEXIST was ignored, so this confirms the path is really a folder.
  return folderExists(folder);
}

// Loops because write may accept fewer bytes than asked, and retries after EINTR.
bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces the file whole: temporary file in the same folder, flushed, renamed.
bool replaceFile(const std::string& path, const std::string& bytes, mode_t mode) {
  // The process id together with this counter makes temporary names distinct, and O_EXCL refuses a
  // name that already exists.
  static unsigned serial = 0;
  std::string target = path;
  // realpath fails while the file does not exist yet; target then stays as given.
  if (char* real = ::realpath(path.c_str(), nullptr)) {  // keep a symbolic link, write where it points
    target = real;
    std::free(real);
  }
  // The temporary lies in the target's folder, so rename replaces the target in one step and
  // readers see either the old file or the new one whole.
  const std::string temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  bool ok;
  {
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    // fsync runs before the rename, so the new contents are on disk before they replace the old.
    // The descriptor closes at the end of the block, before the rename.
    ok = fd.get() >= 0 && writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

struct HiveFile {
  std::string path;
  std::string folder;
  mode_t folderMode;
  mode_t fileMode;
};

// With no config folder the result has an empty path, which every caller treats as failure. User
// files are private (0700/0600); machine files are readable by all (0755/0644).
HiveFile hiveFile(SettingsHive hive) {
  if (hive == SettingsHive::CurrentUser) {
    const std::string config = configFolder();
    if (config.empty()) return {};
    return {config + "/klsettings/user.reg", config + "/klsettings", 0700, 0600};
  }
  std::string folder;
  // The environment variable takes precedence; otherwise the folder is found from the module that
  // contains settingsFilePath.
  if (auto v = getEnv("KL_MACHINE_SETTINGS_DIR"); v && !v->empty())
    folder = *v;
  else
    folder = defaultMachineSettingsFolder(moduleFolderOf(reinterpret_cast<const void*>(&settingsFilePath)));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return {folder + "/machine.reg", folder, 0755, 0644};
}

SettingsData loadHive(SettingsHive hive) {
  const HiveFile f = hiveFile(hive);
  std::string bytes;
  // A missing or unreadable file, or a hive with no location, reads as an empty store. Reads take
  // no lock; they rely on writers replacing the file through a rename.
  if (f.path.empty() || readWhole(f.path, bytes) != FileRead::Ok) return {};
  return SettingsData::parse(bytes);
}

// One read-change-write cycle under the store's lock. change returns
// whether anything changed; an unchanged store is not written. A file that
// exists but cannot be read is never replaced.
bool changeHive(SettingsHive hive, const std::function<bool(SettingsData&)>& change) {
  const HiveFile f = hiveFile(hive);
  if (f.path.empty() || !makeFolders(f.folder, f.folderMode)) return false;
  // The lock lives on a separate file because the store itself is replaced by rename, and a lock
  // held on it would stay with the old file. The lock is held until this descriptor closes on
  // return, which covers the rename.
  Fd lock(::open((f.path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, f.fileMode));
  if (lock.get() < 0) return false;
  // flock is retried only after EINTR.
  while (::flock(lock.get(), LOCK_EX) != 0)
    if (errno != EINTR) return false;
  std::string bytes;
  const FileRead r = readWhole(f.path, bytes);
  if (r == FileRead::Failed) return false;
  SettingsData data = r == FileRead::Ok ? SettingsData::parse(bytes) : SettingsData();
  // A false return from change also means nothing is written.
  if (!change(data)) return false;
  return replaceFile(f.path, data.format(), f.fileMode);
}

}  // namespace

bool isValidSettingsKey(std::string_view key) {
  if (key.empty() || key.size() > kSettingsMaxKeyPath) return false;
  size_t partLength = 0;
  for (char c : key) {
    if (isControl(c)) return false;
    if (c == '\\') {
      if (partLength == 0) return false;
      partLength = 0;
    } else if (++partLength > kSettingsMaxKeyPart) {
      return false;
    }
  }
  return partLength > 0;
}

// An empty name is valid: it is the default value.
bool isValidSettingsName(std::string_view name) {
  if (name.size() > kSettingsMaxValueName) return false;
  for (char c : name)
    if (isControl(c)) return false;
  return true;
}

// ---- SettingsData --------------------------------------------------------------------

SettingsData SettingsData::parse(std::string_view text) {
  SettingsData data;
  // current is null after any unusable section header, so value lines are dropped until the next
  // valid header.
  Key* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      // rfind is used, so a key may itself contain ']'.
      const size_t close = line.rfind(']');
      current = nullptr;
      if (close == std::string_view::npos || !onlyBlanks(line.substr(close + 1))) continue;
      const std::string_view key = line.substr(1, close - 1);
      if (!isValidSettingsKey(key)) continue;
      data.createKey(key);
      // createKey may have matched an existing key case-insensitively, so the key is looked up
      // again. Because all of its parents exist, later set calls on it add no keys, and this
      // pointer into keys_ stays valid.
      current = data.findKey(key);
      continue;
    }
    std::string name;
    SettingsValue value;
    // Lines that do not parse are skipped; a later line with the same name replaces the earlier
    // value through set.
    if (current && (line[0] == '@' || line[0] == '"') && parseValueLine(line, name, value))
      data.set(current->path, name, std::move(value));
  }
  return data;
}

// Keys come out in keys_ order, and values in insertion order.
std::string SettingsData::format() const {
  std::string out = "# Settings store (in place of the registry). Rewritten whole by the programs that use it.\n";
  for (const Key& k : keys_) {
    out += "\n[" + k.path + "]\n";
    for (const auto& [name, value] : k.values) {
      if (name.empty())
        out += '@';
      else
        appendQuoted(out, name);
      out += '=';
      if (value.kind == SettingsValue::Kind::Number) {
        char hex[16];
        // "dword:", 8 digits and the NUL take 15 bytes. 42 prints as dword:0000002a, which
        // parseValueLine reads back.
        std::snprintf(hex, sizeof hex, "dword:%08x", unsigned(value.number));
        out += hex;
      } else {
        appendQuoted(out, value.text);
      }
      out += '\n';
    }
  }
  return out;
}

SettingsData::Key* SettingsData::findKey(std::string_view key) {
  for (Key& k : keys_)
    if (sameNoCase(k.path, key)) return &k;
  return nullptr;
}

const SettingsData::Key* SettingsData::findKey(std::string_view key) const {
  // The non-const findKey only searches, so the cast changes nothing.
  return const_cast<SettingsData*>(this)->findKey(key);
}

// Adds without looking for duplicates; callers first check with findKey.
SettingsData::Key& SettingsData::addKey(std::string_view key) {
  keys_.push_back(Key{std::string(key), {}});
  return keys_.back();
}

bool SettingsData::hasKey(std::string_view key) const { return isValidSettingsKey(key) && findKey(key); }

bool SettingsData::createKey(std::string_view key) {
  if (!isValidSettingsKey(key)) return false;
  // Parents first, as the registry has them: every prefix up to a backslash.
  for (size_t i = 0; i <= key.size(); ++i) {
    if (i < key.size() && key[i] != '\\') continue;
    const std::string_view prefix = key.substr(0, i);
    if (!findKey(prefix)) addKey(prefix);
  }
  return true;
}

const SettingsValue* SettingsData::find(std::string_view key, std::string_view name) const {
  const Key* k = isValidSettingsKey(key) ? findKey(key) : nullptr;
  if (!k) return nullptr;
  for (const auto& [n, v] : k->values)
    if (sameNoCase(n, name)) return &v;
  return nullptr;
}

bool SettingsData::set(std::string_view key, std::string_view name, SettingsValue value) {
  // Validating first means createKey succeeds, so findKey below cannot return null.
  if (!isValidSettingsKey(key) || !isValidSettingsName(name) || !validValue(value)) return false;
  createKey(key);
  Key* k = findKey(key);
  // A case-insensitive match is overwritten in place and keeps its original spelling and position.
  for (auto& [n, v] : k->values)
    if (sameNoCase(n, name)) {
      v = std::move(value);
      return true;
    }
  k->values.emplace_back(std::string(name), std::move(value));
  return true;
}

// Returns false when nothing was removed, so changeHive leaves the file alone. Keys themselves are
// never removed.
bool SettingsData::erase(std::string_view key, std::string_view name) {
  Key* k = isValidSettingsKey(key) ? findKey(key) : nullptr;
  if (!k) return false;
  for (auto it = k->values.begin(); it != k->values.end(); ++it)
    if (sameNoCase(it->first, name)) {
      k->values.erase(it);
      return true;
    }
  return false;
}

// ---- The stores ----------------------------------------------------------------------

std::string defaultMachineSettingsFolder(const std::string& moduleFolder) {
  // Prefers a klsettings folder beside the module when one exists there.
  if (!moduleFolder.empty()) {
    const std::string beside = moduleFolder + (moduleFolder.back() == '/' ? "" : "/") + "klsettings";
    if (folderExists(beside)) return beside;
  }
  return "/etc/klsettings";
}

std::string settingsFilePath(SettingsHive hive) { return hiveFile(hive).path; }

bool settingsKeyExists(SettingsHive hive, std::string_view key) { return loadHive(hive).hasKey(key); }

bool settingsCreateKey(SettingsHive hive, std::string_view key) {
  if (!isValidSettingsKey(key)) return false;
  if (settingsKeyExists(hive, key)) return true;
  // If another process created the key after the first check, the lambda returns false and nothing
  // is written; the final check then reports success.
  return changeHive(hive, [&](SettingsData& d) { return !d.hasKey(key) && d.createKey(key); }) ||
         settingsKeyExists(hive, key);
}

// Each call loads and parses the whole file.
std::optional<std::string> settingsReadString(SettingsHive hive, std::string_view key, std::string_view name) {
  const SettingsData data = loadHive(hive);
  const SettingsValue* v = data.find(key, name);
  if (!v || v->kind != SettingsValue::Kind::Text) return std::nullopt;
  return v->text;
}

std::optional<uint32_t> settingsReadNumber(SettingsHive hive, std::string_view key, std::string_view name) {
  const SettingsData data = loadHive(hive);
  const SettingsValue* v = data.find(key, name);
  if (!v || v->kind != SettingsValue::Kind::Number) return std::nullopt;
  return v->number;
}

bool settingsWriteString(SettingsHive hive, std::string_view key, std::string_view name, std::string_view value) {
  SettingsValue v;
  v.text = std::string(value);
  // set returns true even when the value is already the same, so each write replaces the file.
  return changeHive(hive, [&](SettingsData& d) { return d.set(key, name, std::move(v)); });
}

bool settingsWriteNumber(SettingsHive hive, std::string_view key, std::string_view name, uint32_t value) {
  SettingsValue v;
  v.kind = SettingsValue::Kind::Number;
  v.number = value;
  return changeHive(hive, [&](SettingsData& d) { return d.set(key, name, std::move(v)); });
}

bool settingsDeleteValue(SettingsHive hive, std::string_view key, std::string_view name) {
  // Deleting a name that is not present writes nothing and returns false.
  return changeHive(hive, [&](SettingsData& d) { return d.erase(key, name); });
}

}  // namespace win
