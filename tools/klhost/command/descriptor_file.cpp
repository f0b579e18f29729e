/*
 * Reads and writes script descriptors as text, turning lines of key, type and value into items and
 * back. The four-character keys are packed into 32-bit integers by parseKey and unpacked by
 * keyText. formatDescriptorText writes text that parseDescriptorText reads back as the same keys,
 * types and values. readDescriptorFile opens the path without blocking, refuses anything but a
 * regular file, caps the size while reading and prefixes each parse error with the path.
 * writeDescriptorFile formats everything before it hands the bytes to writeFileAtomically and
 * turns its ImageError into a DescriptorFileError.
 */
#include "tools/klhost/command/descriptor_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/unique_fd.h"
#include "tools/klhost/process/image_error.h"
#include "tools/klhost/process/pending_file.h"
#include "tools/klhost/process/quoted.h"

namespace klhost {

bool parseKey(const std::string& text, host::DescriptorKey* key) {
  // A leading '#' would read back as a comment.
  if (text.size() != 4 || text[0] == '#') return false;
  // Packs the characters big-endian, so the first one lands in the top byte: "drsz" becomes
  // 'd'<<24 | 'r'<<16 | 's'<<8 | 'z'.
  uint32_t k = 0;
  for (char c : text) {
    // Only printable, non-space ASCII passes, because a space or tab inside a key would split it
    // into two whitespace-separated fields when the line is read back.
    if (c < 0x21 || c > 0x7E) return false;
    k = (k << 8) | uint8_t(c);
  }
  *key = k;
  return true;
}

std::string keyText(host::DescriptorKey key) {
  std::string s(4, ' ');
  // Reverses parseKey, taking byte i from shift 24 - 8i. Any key gives four characters, even
  // unprintable ones, which is why formatDescriptorText parses the result back to check it.
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(key >> (24 - 8 * i));
  return s;
}

std::vector<host::DescriptorItem> parseDescriptorText(const std::string& text, std::vector<int>* lines) {
  // These limits are checked here too, so text that does not come from readDescriptorFile is also
  // bounded.
  if (text.size() > kMaxDescriptorBytes) throw DescriptorFileError("descriptor file larger than 1 MiB");
  if (text.find('\0') != std::string::npos) throw DescriptorFileError("descriptor file holds a zero byte");
  std::vector<host::DescriptorItem> items;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Every line is counted, including blank and comment lines, so error messages and the `lines`
  // output give the line numbers an editor shows.
  while (std::getline(in, line)) {
    ++number;
    auto fail = [&](const std::string& why) {
      throw DescriptorFileError("descriptor file line " + std::to_string(number) + ": " + why);
    };
    // Drops the '\r' of a CRLF line ending so that the value field does not end in it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t\r\n\v\f");
    // Only a '#' that is the first non-blank character starts a comment; a '#' after the value is
    // extra text and fails.
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    std::string keyField, typeField, valueField, rest;
    // Extraction splits on any whitespace, so indentation and extra spaces between fields are
    // accepted. A line with fewer than three fields leaves valueField empty.
    fields >> keyField >> typeField >> valueField;
    if (valueField.empty()) fail("expected a key, a type and a value");
    if (fields >> rest) fail("unexpected text after the value");
    host::DescriptorItem item;
    if (!parseKey(keyField, &item.key)) fail(quoted(keyField) + " is not a four-character key");
    const char* begin = valueField.c_str();
    char* end = nullptr;
    // Cleared so that an ERANGE left over from an earlier call is not taken for an overflow here.
    errno = 0;
    if (typeField == "long") {
      long long v = std::strtoll(begin, &end, 10);
      // A trailing character ("2x") leaves *end non-zero. A value like "2147483648" parses as a
      // long long but is outside int32_t, so it fails too.
      if (*end || errno || v < INT32_MIN || v > INT32_MAX) fail(quoted(valueField) + " is not a 32-bit integer");
      item.type = host::kTypeInteger;
      item.intValue = int32_t(v);
    } else if (typeField == "doub") {
      double v = std::strtod(begin, &end);
      // An overflowing value such as "1e999" becomes infinity, and "inf" and "nan" parse, but
      // isfinite rejects all of them.
      if (*end || !std::isfinite(v)) fail(quoted(valueField) + " is not a finite number");
      item.type = host::kTypeFloat;
      item.floatValue = v;
    } else {
      fail("type " + quoted(typeField) + " is neither long nor doub");
    }
    // Checked before the push, so the 4097th item fails and at most 4096 are kept.
    if (items.size() == kMaxDescriptorItems) fail("more than 4096 items");
    items.push_back(item);
    // One entry per item, so lines[i] is the line of items[i].
    if (lines) lines->push_back(number);
  }
  return items;
}

std::string formatDescriptorText(const std::vector<host::DescriptorItem>& items) {
  // The header line is a '#' comment, so parsing skips it when the file is read back.
  std::string out = "# klhost script descriptor: key, type, value\n";
  for (const host::DescriptorItem& i : items) {
    host::DescriptorKey check;
    // Parsing the key text again rejects a key whose bytes parseKey would refuse, such as a space
    // or a leading '#'.
    if (!parseKey(keyText(i.key), &check))
      throw DescriptorFileError("key '" + keyText(i.key) + "' cannot be written to a descriptor file");
    // The fewest digits that read back as the same double (0.2, not
    // 0.20000000000000001), in %g's form (1e+21, not 22 digits of an integer).
    char value[32];
    // to_chars writes no terminating zero, so r.ptr marks the end of the text. An int32 needs at
    // most 11 characters.
    const std::to_chars_result r =
        i.type == host::kTypeFloat ? std::to_chars(value, value + sizeof value, i.floatValue, std::chars_format::general)
                                   : std::to_chars(value, value + sizeof value, i.intValue);
    // Any type other than kTypeFloat is written as long with intValue.
    out += keyText(i.key) + (i.type == host::kTypeFloat ? " doub " : " long ") + std::string(value, r.ptr) + "\n";
  }
  return out;
}

std::vector<host::DescriptorItem> readDescriptorFile(const std::string& path, std::vector<int>* lines) {
  // Without waiting: opening a FIFO to read would wait for a writer.
  win::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // UniqueFd closes the descriptor on every throw below.
  if (fd.get() < 0) throw DescriptorFileError(path + ": cannot open: " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) throw DescriptorFileError(path + ": cannot read: " + std::strerror(errno));
  // A folder gets its own message; other kinds such as FIFOs and devices fail on the next check.
  if (S_ISDIR(st.st_mode)) throw DescriptorFileError(path + ": is a folder, not a descriptor file");
  if (!S_ISREG(st.st_mode)) throw DescriptorFileError(path + ": not a regular file");
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    // A read interrupted by a signal is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw DescriptorFileError(path + ": cannot read: " + std::strerror(errno));
    if (n == 0) break;
    text.append(buf, size_t(n));
    // Checked after each 4096-byte chunk, so a file that grows after fstat still stops being read
    // just past the limit.
    if (text.size() > kMaxDescriptorBytes) throw DescriptorFileError(path + ": larger than 1 MiB");
  }
  try {
    // Parse errors come back with the path in front, as "path: descriptor file line N: why".
    return parseDescriptorText(text, lines);
  } catch (const DescriptorFileError& e) {
    throw DescriptorFileError(path + ": " + e.what());
  }
}

void writeDescriptorFile(const std::string& path, const std::vector<host::DescriptorItem>& items) {
  // Formatting happens first, so a bad key throws before any file is touched.
  std::string text = formatDescriptorText(items);
  try {
    writeFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()));
  } catch (const ImageError& e) {
    throw DescriptorFileError(e.what());
  }
}

}  // namespace klhost
