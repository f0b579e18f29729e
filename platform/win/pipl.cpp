/*
 * Writes and reads plug-in property lists and decides from them whether a plug-in takes an image.
 * A list is a 1.0 header and a count, then for each property its vendor and key codes, an id, a
 * byte length and the data zero-padded to a multiple of four. decodePluginInfo gathers the vendor
 * "8BIM" properties into a PluginInfo. pluginAcceptsImage then checks an EnableContext against its
 * enable expression, evaluated by EnableParser, or against its mode bits.
 */
#include "platform/win/pipl.h"

#include <cctype>
#include <cstring>

#include "platform/win/bytes.h"

namespace win {

namespace {

// Packs four characters with the first in the top byte, so code("ABCD") is 0x41424344; being
// constexpr, it can serve as a case label in decodePluginInfo.
constexpr uint32_t code(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// Vendor, key, id and length at four bytes each: the least any property takes.
constexpr size_t kPropertyHeader = 16;

template <class T>
std::optional<T> failWith(std::string* error, const std::string& text) {
  if (error) *error = text;
  return std::nullopt;
}

std::string codeText(uint32_t c) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(c >> (24 - 8 * i));
  return s;
}

}  // namespace

std::vector<uint8_t> buildPropertyList(const std::vector<PiplProperty>& properties) {
  ByteWriter w;
  w.i16(1);
  w.i32(0);
  w.u32(uint32_t(properties.size()));
  for (const PiplProperty& p : properties) {
    w.u32(p.vendor);
    w.u32(p.key);
    w.i32(p.id);
    w.u32(uint32_t(p.data.size()));
    w.bytes(p.data.data(), p.data.size());
    // Zeros up to a multiple of four after the unpadded length: five data bytes get three.
    for (size_t n = p.data.size(); n % 4; ++n) w.u8(0);
  }
  return w.take();
}

std::optional<std::vector<PiplProperty>> parsePropertyList(const uint8_t* data, size_t size, std::string* error) {
  using Out = std::vector<PiplProperty>;
  ByteReader r(data, size);
  int16_t version = r.i16();
  int32_t subVersion = r.i32();
  uint32_t count = r.u32();
  if (r.failed()) return failWith<Out>(error, "property list truncated");
  if (version != 1 || subVersion != 0)
    return failWith<Out>(error, "property list version " + std::to_string(version) + "." +
                                    std::to_string(subVersion) + " is not 1.0");
  // Widened to 64 bits so count times 16 cannot wrap; a list claiming 1,000,000 properties in 100
  // bytes is refused before the reserve.
  if (uint64_t(count) * kPropertyHeader > r.remaining())
    return failWith<Out>(error, "property list: more properties than bytes");
  Out out;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    PiplProperty p;
    p.vendor = r.u32();
    p.key = r.u32();
    p.id = r.i32();
    uint64_t length = r.u32();
    std::string bytes = r.bytes(length);
    if (r.failed()) return failWith<Out>(error, "property " + std::to_string(i) + " runs past the list's end");
    // The last property's padding may be cut off; any other must be there.
    uint64_t pad = (4 - length % 4) % 4;
    // Length 5 gives a pad of 3 and length 8 gives 0; a short last pad is left unread rather than
    // skipped, so the reader does not fail on it.
    if (i + 1 < count || r.remaining() >= pad) r.skip(pad);
    if (r.failed()) return failWith<Out>(error, "property " + std::to_string(i) + " misses its padding");
    p.data.assign(bytes.begin(), bytes.end());
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<uint8_t> piplCode(uint32_t c) {
  ByteWriter w;
  w.u32(c);
  return w.take();
}

std::vector<uint8_t> piplPascal(const std::string& s) {
  ByteWriter w;
  w.pascalString(s);
  return w.take();
}

std::vector<uint8_t> piplCString(const std::string& s) {
  ByteWriter w;
  w.cString(s);
  return w.take();
}

std::vector<uint8_t> piplU32(uint32_t v) { return piplCode(v); }

std::vector<uint8_t> piplText(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> piplTerminology(const TerminologyRef& t) {
  ByteWriter w;
  w.i32(t.version);
  w.u32(t.classId);
  w.u32(t.eventId);
  w.i16(t.terminologyId);
  w.cString(t.scope);
  return w.take();
}

std::optional<PluginInfo> decodePluginInfo(const std::vector<PiplProperty>& properties, std::string* error) {
  PluginInfo info;
  bool haveKind = false;
  for (const PiplProperty& p : properties) {
    // Each property gets its own reader, so a malformed one cannot shift the next; a repeated key
    // overwrites the earlier value.
    if (p.vendor != code("8BIM")) continue;
    ByteReader r(p.data.data(), p.data.size());
    switch (p.key) {
      case code("kind"):
        info.kind = r.u32();
        haveKind = !r.failed();
        break;
      case code("name"):
        info.name = r.pascalString();
        break;
      case code("catg"):
        info.category = r.pascalString();
        break;
      case code("vers"):
        info.interfaceVersion = r.u32();
        break;
      case code("wx86"):
        info.entryPoint = r.cString();
        break;
      case code("mode"):
        info.modeBits = p.data;
        break;
      case code("hstm"):
        info.terminology.version = r.i32();
        info.terminology.classId = r.u32();
        info.terminology.eventId = r.u32();
        info.terminology.terminologyId = r.i16();
        info.terminology.scope = r.cString();
        info.hasTerminology = !r.failed();
        break;
      case code("enbl"): {
        std::string text = r.bytes(p.data.size());
        info.enableExpression = text.substr(0, strnlen(text.c_str(), text.size()));
        break;
      }
      case code("flly"):
        info.filterFlags = r.u32();
        break;
      default:
        break;
    }
    // Any read past a property's data fails the whole decode, naming the property by its key.
    if (r.failed()) return failWith<PluginInfo>(error, "property " + codeText(p.key) + " is malformed");
  }
  // Only a readable kind and a non-empty entry point are required; other fields keep their
  // defaults.
  if (!haveKind) return failWith<PluginInfo>(error, "property list names no plug-in kind");
  if (info.entryPoint.empty()) return failWith<PluginInfo>(error, "property list names no entry point");
  return info;
}

bool modeBitSet(const std::vector<uint8_t>& bits, int mode) {
  if (mode < 0 || size_t(mode / 8) >= bits.size()) return false;
  // Bits run from the top of each byte: mode 3 is byte 0, mask 0x10; mode 9 is byte 1, mask 0x40.
  // A negative mode, or one past the bytes, is false.
  return (bits[size_t(mode / 8)] & (0x80 >> (mode % 8))) != 0;
}

namespace {

// Recursive descent over the expression text; depth and length are capped
// so hostile lists cannot exhaust the stack.
class EnableParser {
 public:
  EnableParser(const std::string& text, const EnableContext& ctx) : s_(text), ctx_(ctx) {}

  std::optional<bool> run(std::string* error) {
    if (s_.size() > kMaxLength) return failWith<bool>(error, "enable expression longer than 4096 characters");
    bool v = orExpr();
    skipSpace();
    // Leftover text is an error: "true false" stops after "true" and fails at position 5.
    if (!failed_ && pos_ != s_.size()) fail("unexpected text at position " + std::to_string(pos_));
    if (failed_) return failWith<bool>(error, "enable expression: " + why_);
    return v;
  }

 private:
  static constexpr size_t kMaxLength = 4096;
  static constexpr int kMaxDepth = 64;

  void fail(const std::string& why) {
    if (!failed_) why_ = why;
    failed_ = true;
  }
  void skipSpace() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool accept(const char* token) {
    skipSpace();
    size_t n = std::strlen(token);
    if (s_.compare(pos_, n, token) != 0) return false;
    pos_ += n;
    return true;
  }
  void expect(const char* token) {
    if (!accept(token)) fail(std::string("expected '") + token + "' at position " + std::to_string(pos_));
  }
  std::string word() {
    skipSpace();
    size_t start = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
    return s_.substr(start, pos_ - start);
  }

  // The right operand is parsed before || v so it is always consumed; with v || andExpr() a true
  // left side would leave the right text unread and run would reject it.
  bool orExpr() {
    bool v = andExpr();
    while (!failed_ && accept("||")) v = andExpr() || v;
    return v;
  }
  bool andExpr() {
    bool v = notExpr();
    while (!failed_ && accept("&&")) v = notExpr() && v;
    return v;
  }
  bool notExpr() {
    if (failed_) return false;
    // Every '!' and '(' passes through here, so an operand inside 64 nested parentheses reaches
    // depth 65 and fails instead of recursing further.
    if (++depth_ > kMaxDepth) {
      fail("nested too deeply");
      return false;
    }
    bool v = notBody();
    --depth_;
    return v;
  }
  bool notBody() {
    if (accept("!")) {
      // A '!' then '=' is a '!=' with no left side, as in "!= 3".
      if (accept("=")) {
        fail("'!=' without a left side");
        return false;
      }
      return !notExpr();
    }
    if (accept("(")) {
      bool v = orExpr();
      expect(")");
      return v;
    }
    size_t mark = pos_;
    std::string w = word();
    if (w == "true") return true;
    if (w == "false") return false;
    // in(first, a, b, ...) is true when any later value equals the first: with imageMode 3,
    // in(PSHOP_ImageMode, GrayScaleMode, RGBMode) compares 3 with 1 and 3 and is true.
    if (w == "in") {
      expect("(");
      long first = value();
      bool found = false;
      int n = 0;
      while (!failed_ && accept(",")) {
        found = (value() == first) || found;
        ++n;
      }
      if (n == 0) fail("'in' needs at least one value to compare with");
      expect(")");
      return found;
    }
    // Rewinds so value() reads the same word as the left operand.
    pos_ = mark;
    long a = value();
    if (accept("==")) return a == value();
    if (accept("!=")) return a != value();
    fail("expected a comparison at position " + std::to_string(pos_));
    return false;
  }
  long value() {
    if (failed_) return 0;
    std::string w = word();
    if (w.empty()) {
      fail("expected a value at position " + std::to_string(pos_));
      return 0;
    }
    if (std::isdigit(static_cast<unsigned char>(w[0]))) {
      // Nine digits at most keep the number below 10^9, inside any long, so stol cannot overflow;
      // "3abc" is refused.
      if (w.size() > 9 || w.find_first_not_of("0123456789") != std::string::npos) {
        fail("bad number '" + w + "'");
        return 0;
      }
      return std::stol(w);
    }
    if (w == "PSHOP_ImageMode") return ctx_.imageMode;
    if (w == "PSHOP_ImageDepth") return ctx_.imageDepth;
    static const char* const kModes[] = {
        "BitmapMode", "GrayScaleMode", "IndexedMode", "RGBMode",   "CMYKMode",  "HSLMode",
        "HSBMode",    "MultichannelMode", "DuotoneMode", "LabMode", "Gray16Mode", "RGB48Mode",
        "Lab48Mode",  "CMYK64Mode", "DeepMultichannelMode", "Duotone16Mode"};
    // A mode name stands for its index here: BitmapMode is 0, RGBMode 3, Gray16Mode 10.
    for (long m = 0; m < long(sizeof kModes / sizeof kModes[0]); ++m)
      if (w == kModes[m]) return m;
    fail("unknown name '" + w + "'");
    return 0;
  }

  // References, so a parser must not outlive its text and context; evaluateEnableExpression uses
  // one only as a temporary.
  const std::string& s_;
  const EnableContext& ctx_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool failed_ = false;
  std::string why_;
};

}  // namespace

std::optional<bool> evaluateEnableExpression(const std::string& expression, const EnableContext& context,
                                             std::string* error) {
  return EnableParser(expression, context).run(error);
}

std::optional<bool> pluginAcceptsImage(const PluginInfo& info, const EnableContext& context, std::string* error) {
  // A non-empty expression decides alone; otherwise the image mode's bit decides, and empty
  // modeBits refuse every mode.
  if (!info.enableExpression.empty()) return evaluateEnableExpression(info.enableExpression, context, error);
  return modeBitSet(info.modeBits, context.imageMode);
}

}  // namespace win
