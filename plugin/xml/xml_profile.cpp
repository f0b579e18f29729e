#include "plugin/xml/xml_profile.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <locale.h>

#include "plugin/xml/xml_escape.h"

namespace plugin {

namespace {

std::vector<std::string_view> sectionParts(const char* section) {
  std::vector<std::string_view> parts;
  if (!section || !*section) return parts;
  std::string_view rest(section);
  for (;;) {
    const size_t sep = rest.find('\\');
    parts.push_back(rest.substr(0, sep));
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }
  return parts;
}

const CXmlAttribute* findValue(const CXmlDocument& doc, const char* section, const char* key) {
  if (!key) return nullptr;
  const CXmlElement* e = doc.GetRoot();
  for (std::string_view part : sectionParts(section)) {
    const int i = e->FindChildIndex(part);
    if (i < 0) return nullptr;
    e = e->GetChild(static_cast<size_t>(i));
  }
  const int i = e->FindAttributeIndex(key);
  return i < 0 ? nullptr : e->GetAttribute(static_cast<size_t>(i));
}

// A section part becomes an element built from it as a start tag; that
// element must be found again by the same part, or every later write would
// add another one (a blank, quote, '/' or '>' would cut the name, '<' would
// vanish, a numeric reference would read back as its character). A leading
// '!' or '?' would read back as markup.
bool storablePart(std::string_view part) {
  if (part.empty() || part.front() == '!' || part.front() == '?') return false;
  const auto e = CXmlElement::ParseTag(part, false);
  return e->GetAttributeCount() == 0 && e->GetName() == part;
}

// Likewise for a key: trailing blanks are cut from attribute names, leading
// ones are skipped by the parser, and '=' or '/' would break the start tag.
bool storableKey(std::string_view key) {
  if (key.empty() || key.front() == ' ' || key.front() == '\t' || key.find_first_of("=/") != std::string_view::npos)
    return false;
  return CXmlAttribute(key, "", false).GetName() == key;
}

int lengthOf(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

// Copies text with its terminator when it fits; its length either way.
int copyIfFits(std::string_view text, char* out, size_t outSize) {
  if (out && text.size() < outSize) {
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
  }
  return lengthOf(text.size());
}

// atof in the C locale (the plug-in runs inside a host whose locale may use
// a decimal comma), rounded to float. A text that is not a number reads as
// 0; beyond the float range gives an infinity, which callers clamp.
float parseFloat(const char* text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const double d = cLocale ? strtod_l(text, nullptr, cLocale) : std::strtod(text, nullptr);
  if (std::isnan(d)) return 0.0f;
  if (d > FLT_MAX) return HUGE_VALF;
  if (d < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(d);
}

class DocumentFor {
 public:
  DocumentFor(const char* file, CXmlDocument* given) : doc_(given ? given : &local_) {
    if (!given) local_.Load(file);
  }
  CXmlDocument* operator->() { return doc_; }
  bool own() const { return doc_ == &local_; }

 private:
  CXmlDocument local_;
  CXmlDocument* doc_;
};

}  // namespace

int CXmlDocument::ReadProfileValue(const char* section, const char* key, char* out, size_t outSize) const {
  const CXmlAttribute* a = findValue(*this, section, key);
  return a ? copyIfFits(a->GetValue(), out, outSize) : 0;
}

bool CXmlDocument::WriteProfileValue(const char* section, const char* key, const char* value) {
  const std::vector<std::string_view> parts = sectionParts(section);
  if (!key && parts.empty()) return false;  // the root itself is never removed
  for (std::string_view part : parts)
    if (!storablePart(part)) return false;
  if (key && !storableKey(key)) return false;
  CXmlElement* e = root_.get();
  for (std::string_view part : parts) {
    const int i = e->FindChildIndex(part);
    e = i >= 0 ? e->GetChild(static_cast<size_t>(i)) : e->AddChild(CXmlElement::ParseTag(part, false));
  }
  if (!key) {
    CXmlElement* parent = e->GetParent();
    parent->RemoveChild(static_cast<size_t>(parent->IndexOfChild(e)));
    return true;
  }
  const int i = e->FindAttributeIndex(key);
  if (value) {
    if (i < 0)
      e->AddAttribute(std::make_unique<CXmlAttribute>(key, value, false));
    else
      e->GetAttribute(static_cast<size_t>(i))->SetValue(value, false);
  } else if (i >= 0) {
    e->RemoveAttribute(static_cast<size_t>(i));
  }
  return true;
}

int GetXmlProfileString(const char* section, const char* key, const char* defaultText, char* out, size_t outSize,
                        const char* file, CXmlDocument* document) {
  DocumentFor doc(file, document);
  const int length = doc->ReadProfileValue(section, key, out, outSize);
  if (length != 0) return length;
  return copyIfFits(defaultText ? defaultText : "", out, outSize);
}

int WriteXmlProfileString(const char* section, const char* key, const char* value, const char* file,
                          CXmlDocument* document) {
  DocumentFor doc(file, document);
  if (doc->WriteProfileValue(section, key, value) && doc.own()) doc->Save(nullptr);
  return 1;
}

int GetXmlProfileInt(const char* section, const char* key, int defaultValue, const char* file,
                     CXmlDocument* document) {
  char defaultText[100];
  std::snprintf(defaultText, sizeof defaultText, "%d", defaultValue);
  char buffer[100] = {};
  GetXmlProfileString(section, key, defaultText, buffer, sizeof buffer, file, document);
  return xmlAtoi(buffer);
}

float GetXmlProfileFloat(const char* section, const char* key, float defaultValue, const char* file,
                         CXmlDocument* document) {
  DocumentFor doc(file, document);
  char buffer[30] = {};
  if (doc->ReadProfileValue(section, key, buffer, sizeof buffer) != 0) return parseFloat(buffer);
  // "%f" of any float fits here (at most 39 integer digits, a sign, the
  // point and six decimals).
  char defaultText[64] = {};
  std::to_chars(defaultText, defaultText + sizeof defaultText - 1, static_cast<double>(defaultValue),
                std::chars_format::fixed, 6);
  return parseFloat(defaultText);
}

int WriteXmlProfileInt(const char* section, const char* key, int value, const char* file, CXmlDocument* document) {
  char text[20];
  std::snprintf(text, sizeof text, "%d", value);
  return WriteXmlProfileString(section, key, text, file, document);
}

}  // namespace plugin
