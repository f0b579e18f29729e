#include "tools/klhost/metadata/xmp_properties.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

namespace klhost {

namespace {

using std::string_view;

constexpr string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr string_view kTiffNs = "http://ns.adobe.com/tiff/1.0/";
constexpr string_view kExifNs = "http://ns.adobe.com/exif/1.0/";
constexpr string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
constexpr string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";
constexpr size_t kNone = size_t(-1);
// Deepest nesting read: a packet's properties lie a few levels down, and
// the open elements are held while it is read.
constexpr size_t kMaxDepth = 4096;

struct KnownProperty {
  string_view ns, local;
  bool fraction;  // a rational or decimal number is one too
};
// In XmpProperty's order.
constexpr KnownProperty kKnown[] = {
    {kTiffNs, "Orientation", false},     {kExifNs, "PixelXDimension", false}, {kExifNs, "PixelYDimension", false},
    {kTiffNs, "ImageWidth", false},      {kTiffNs, "ImageLength", false},     {kTiffNs, "XResolution", true},
    {kTiffNs, "YResolution", true},      {kTiffNs, "ResolutionUnit", false},
};
static_assert(sizeof kKnown / sizeof kKnown[0] == size_t(XmpProperty::kCount));

size_t knownProperty(string_view ns, string_view local) {
  for (size_t i = 0; i < size_t(XmpProperty::kCount); ++i)
    if (kKnown[i].ns == ns && kKnown[i].local == local) return i;
  return kNone;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The reference `ref` (between its '&' and ';') appended to `out`; false
// for one XML does not define without a DTD, or a character it does not
// allow. A character beyond ASCII is appended as one that is no digit.
bool appendReference(string_view ref, std::string& out) {
  static constexpr std::pair<string_view, char> kEntities[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
  for (const auto& [name, c] : kEntities)
    if (ref == name) return out += c, true;
  if (ref.size() < 2 || ref[0] != '#') return false;
  const bool hex = ref[1] == 'x';
  const string_view digits = ref.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  uint32_t code = 0;
  for (char c : digits) {
    const int d = digit(c) ? c - '0'
                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                : -1;
    if (d < 0) return false;
    code = code * (hex ? 16 : 10) + uint32_t(d);
    if (code > 0x10FFFF) return false;
  }
  const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                       (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
  if (!allowed) return false;
  out += code < 0x80 ? char(code) : '\x80';
  return true;
}

// A value's text as XML reads it, its references replaced, into `out`;
// false for a reference that is not well-formed.
bool xmlText(string_view raw, std::string& out) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const size_t semi = raw.find(';', i);
    if (semi == string_view::npos || !appendReference(raw.substr(i + 1, semi - i - 1), out)) return false;
    i = semi;
  }
  return true;
}

// The number a value's text states, the blanks around it and a leading '+'
// taken off: a whole number, or with `fraction` also a rational or a
// decimal; empty for a text that is none.
string_view numberIn(string_view v, bool fraction) {
  while (!v.empty() && blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && blank(v.back())) v.remove_suffix(1);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  size_t i = 0;
  while (i < v.size() && digit(v[i])) ++i;
  if (i == 0) return {};
  if (i < v.size() && fraction && (v[i] == '/' || v[i] == '.')) {
    const size_t after = ++i;
    while (i < v.size() && digit(v[i])) ++i;
    if (i == after) return {};
  }
  return i == v.size() ? v : string_view();
}

// What an open element is to the RDF around it.
enum class Role : uint8_t {
  kOutside,      // not inside rdf:RDF (x:xmpmeta)
  kRdf,          // rdf:RDF
  kDescription,  // an rdf:Description directly inside rdf:RDF: the picture's
  kProperty,     // a child of that: one of the picture's properties
  kValueNode,    // a property's qualified value: its rdf:Description, or itself with parseType Resource
  kValue,        // that node's rdf:value
  kInside,       // anything else inside rdf:RDF (arrays, structures, other nodes)
};

struct OpenElement {
  string_view name;  // as written, for its end tag
  Role role = Role::kOutside;
  size_t property = kNone;  // of a property, value node or value: which known one
  size_t declarations = 0;  // the namespace log's length before this element's declarations
  size_t textBegin = kNone, textEnd = 0;
  bool onlyText = true;  // one run of text, no child, comment, CDATA or processing instruction
};

struct Attribute {
  string_view name;
  size_t begin, end;  // the value between its quotes
};

class Reader {
 public:
  Reader(const std::string& packet, XmpNumbers& found) : p_(packet), found_(found) {
    prefixes_["xml"].push_back(kXmlNs);
  }

  // Reads the whole packet; only a packet read whole gives its numbers.
  bool read() {
    if (!readAll()) return false;
    found_ = std::move(spans_);
    return true;
  }

 private:
  bool readAll() {
    const size_t n = p_.size();
    bool rootSeen = false;
    // XML has no NUL: a packet holding one (UTF-16, or a stray byte) is
    // not read.
    if (p_.find('\0') != std::string::npos) return false;
    if (starts("\xEF\xBB\xBF")) at_ = 3;  // a byte-order mark
    while (at_ < n) {
      if (p_[at_] != '<') {
        size_t end = p_.find('<', at_);
        if (end == std::string::npos) end = n;
        if (!text(at_, end)) return false;
        at_ = end;
      } else if (starts("<?")) {
        if (!skipPast(2, "?>")) return false;
      } else if (starts("<!--")) {
        if (!skipPast(4, "-->")) return false;
      } else if (starts("<![CDATA[")) {
        if (open_.empty() || !skipPast(9, "]]>")) return false;
      } else if (starts("<!")) {
        return false;  // a DOCTYPE or a declaration XMP does not have
      } else if (starts("</")) {
        if (!endTag()) return false;
      } else {
        if (open_.empty() && rootSeen) return false;
        rootSeen = true;
        if (!startTag()) return false;
      }
    }
    return rootSeen && open_.empty();
  }

  bool starts(const char* s) const { return p_.compare(at_, std::strlen(s), s) == 0; }

  // Past the first `end` after an opening of `opening` bytes (so "<!-->"
  // opens a comment and does not close it); what lies between is no text
  // of the element.
  bool skipPast(size_t opening, const char* end) {
    const size_t at = p_.find(end, at_ + opening);
    if (at == std::string::npos) return false;
    if (!open_.empty()) open_.back().onlyText = false;
    at_ = at + std::strlen(end);
    return true;
  }

  bool text(size_t begin, size_t end) {
    if (open_.empty()) {
      for (size_t i = begin; i < end; ++i)
        if (!blank(p_[i])) return false;
      return true;
    }
    OpenElement& e = open_.back();
    if (e.textBegin == kNone)
      e.textBegin = begin, e.textEnd = end;
    else
      e.onlyText = false;
    return true;
  }

  void skipBlanks() {
    while (at_ < p_.size() && blank(p_[at_])) ++at_;
  }

  // A qualified name: a local name, or a prefix and a local name, neither empty.
  bool name(string_view& out) {
    const size_t begin = at_;
    while (at_ < p_.size() && !blank(p_[at_]) && !std::strchr("/>=<\"'", p_[at_])) ++at_;
    out = string_view(p_).substr(begin, at_ - begin);
    const size_t colon = out.find(':');
    return !out.empty() && colon != 0 && colon + 1 != out.size() && out.find(':', colon + 1) == string_view::npos;
  }

  static string_view prefixOf(string_view name) {
    const size_t colon = name.find(':');
    return colon == string_view::npos ? string_view() : name.substr(0, colon);
  }
  static string_view localOf(string_view name) {
    const size_t colon = name.find(':');
    return colon == string_view::npos ? name : name.substr(colon + 1);
  }

  // The namespace a prefix is bound to here; false when it is bound to none.
  bool namespaceOf(string_view prefix, string_view& ns) const {
    const auto it = prefixes_.find(prefix);
    if (it == prefixes_.end() || it->second.empty()) {
      ns = {};
      return prefix.empty();  // no default namespace: none
    }
    ns = it->second.back();
    return true;
  }

  bool startTag() {
    ++at_;
    OpenElement e;
    if (!name(e.name)) return false;
    attributes_.clear();
    bool selfClosing = false;
    for (;;) {
      const size_t before = at_;
      skipBlanks();
      if (at_ >= p_.size()) return false;
      if (p_[at_] == '>') {
        ++at_;
        break;
      }
      if (p_[at_] == '/') {
        if (at_ + 1 >= p_.size() || p_[at_ + 1] != '>') return false;
        at_ += 2;
        selfClosing = true;
        break;
      }
      Attribute a;
      if (at_ == before || !name(a.name)) return false;
      skipBlanks();
      if (at_ >= p_.size() || p_[at_] != '=') return false;
      ++at_;
      skipBlanks();
      if (at_ >= p_.size() || (p_[at_] != '"' && p_[at_] != '\'')) return false;
      const char quote = p_[at_];
      a.begin = at_ + 1;
      a.end = p_.find(quote, a.begin);
      if (a.end == std::string::npos || std::memchr(p_.data() + a.begin, '<', a.end - a.begin)) return false;
      at_ = a.end + 1;
      attributes_.push_back(a);
    }
    if (!open_.empty()) open_.back().onlyText = false;
    e.declarations = declared_.size();
    for (const Attribute& a : attributes_) {
      const string_view value = string_view(p_).substr(a.begin, a.end - a.begin);
      if (a.name == "xmlns") {
        declare("", value);
      } else if (prefixOf(a.name) == "xmlns") {
        if (value.empty()) return false;  // a prefix cannot be undeclared
        declare(localOf(a.name), value);
      }
    }
    if (!attributesApart()) return false;
    string_view ns;
    if (!namespaceOf(prefixOf(e.name), ns)) return false;
    place(e, ns, localOf(e.name));
    if (!attributesOf(e) || open_.size() >= kMaxDepth) return false;
    open_.push_back(e);
    return !selfClosing || close();
  }

  // No two attributes of an element share a name, as written or as the
  // namespace and local name it stands for.
  bool attributesApart() {
    names_.clear();
    for (const Attribute& a : attributes_) {
      const string_view prefix = prefixOf(a.name);
      string_view ns;
      if (a.name == "xmlns")
        names_.push_back({kXmlnsNs, {}});
      else if (prefix == "xmlns")
        names_.push_back({kXmlnsNs, localOf(a.name)});
      else if (prefix.empty())
        names_.push_back({{}, a.name});  // in no namespace, whatever the default
      else if (!namespaceOf(prefix, ns))
        return false;
      else
        names_.push_back({ns, localOf(a.name)});
    }
    std::sort(names_.begin(), names_.end());
    return std::adjacent_find(names_.begin(), names_.end()) == names_.end();
  }

  void declare(string_view prefix, string_view ns) {
    prefixes_[prefix].push_back(ns);
    declared_.push_back(prefix);
  }

  // The element's role, from its parent's and its name.
  void place(OpenElement& e, string_view ns, string_view local) const {
    const OpenElement* parent = open_.empty() ? nullptr : &open_.back();
    const Role up = parent ? parent->role : Role::kOutside;
    const bool rdf = ns == kRdfNs;
    e.role = Role::kInside;
    switch (up) {
      case Role::kOutside: e.role = rdf && local == "RDF" ? Role::kRdf : Role::kOutside; break;
      case Role::kRdf:
        if (rdf && local == "Description") e.role = Role::kDescription;
        break;
      case Role::kDescription:
        e.role = Role::kProperty;
        e.property = knownProperty(ns, local);
        break;
      case Role::kProperty:
        if (parent->property != kNone && rdf && local == "Description") e.role = Role::kValueNode;
        break;
      case Role::kValueNode:
        if (rdf && local == "value") e.role = Role::kValue;
        break;
      default: break;
    }
    if (e.role == Role::kValueNode || e.role == Role::kValue) e.property = parent->property;
  }

  // The element's attributes: the picture's properties on its
  // rdf:Description, the rdf:value of a property or of its value node.
  bool attributesOf(OpenElement& e) {
    for (const Attribute& a : attributes_) {
      const string_view prefix = prefixOf(a.name);
      if (a.name == "xmlns" || prefix == "xmlns" || prefix.empty()) continue;
      string_view ns;
      if (!namespaceOf(prefix, ns)) return false;
      const string_view local = localOf(a.name);
      const bool rdf = ns == kRdfNs;
      if (e.role == Role::kDescription) {
        if (!record(knownProperty(ns, local), a.begin, a.end)) return false;
      } else if (e.role == Role::kProperty && e.property != kNone && rdf && local == "parseType") {
        // A structure of its own: parseType Resource makes the element its
        // value node; any other parse type holds no plain value.
        const bool resource = string_view(p_).substr(a.begin, a.end - a.begin) == "Resource";
        e.role = resource ? Role::kValueNode : Role::kInside;
      }
    }
    if ((e.role == Role::kProperty || e.role == Role::kValueNode) && e.property != kNone)
      for (const Attribute& a : attributes_) {
        string_view ns;
        if (!prefixOf(a.name).empty() && namespaceOf(prefixOf(a.name), ns) && ns == kRdfNs &&
            localOf(a.name) == "value" && !record(e.property, a.begin, a.end))
          return false;
      }
    return true;
  }

  bool endTag() {
    at_ += 2;
    string_view n;
    if (!name(n)) return false;
    skipBlanks();
    if (at_ >= p_.size() || p_[at_] != '>' || open_.empty() || open_.back().name != n) return false;
    ++at_;
    return close();
  }

  // The innermost element ends: a property's or an rdf:value's plain text
  // is its value; its namespace declarations go out of scope.
  bool close() {
    const OpenElement e = open_.back();
    open_.pop_back();
    if ((e.role == Role::kProperty || e.role == Role::kValue) && e.property != kNone && e.onlyText &&
        e.textBegin != kNone && !record(e.property, e.textBegin, e.textEnd))
      return false;
    while (declared_.size() > e.declarations) {
      prefixes_[declared_.back()].pop_back();
      declared_.pop_back();
    }
    return true;
  }

  // Keeps a value of a known property when it is a number as XML reads it.
  // Its span is the value whole but for the blanks written around it.
  // False for a reference that is not well-formed.
  bool record(size_t property, size_t begin, size_t end) {
    if (property == kNone) return true;
    while (begin < end && blank(p_[begin])) ++begin;
    while (end > begin && blank(p_[end - 1])) --end;
    if (!xmlText(string_view(p_).substr(begin, end - begin), value_)) return false;
    if (!numberIn(value_, kKnown[property].fraction).empty()) spans_[property].push_back({begin, end});
    return true;
  }

  const std::string& p_;
  XmpNumbers& found_;
  XmpNumbers spans_;
  size_t at_ = 0;
  std::map<string_view, std::vector<string_view>> prefixes_;
  std::vector<string_view> declared_;  // the prefixes declared by the open elements, in order
  std::vector<OpenElement> open_;
  std::vector<Attribute> attributes_;
  std::vector<std::pair<string_view, string_view>> names_;  // an element's attributes by namespace and local name
  std::string value_;  // a value as XML reads it
};

}  // namespace

bool findXmpNumbers(const std::string& packet, XmpNumbers& found) {
  found = {};
  return Reader(packet, found).read();
}

std::string xmpNumberText(const std::string& packet, XmpProperty property, XmpSpan span) {
  std::string text;
  if (!xmlText(string_view(packet).substr(span.begin, span.end - span.begin), text)) return {};
  return std::string(numberIn(text, kKnown[size_t(property)].fraction));
}

}  // namespace klhost
