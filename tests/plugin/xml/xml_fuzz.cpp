// Fuzz target of the XML store's reader (preset files come from outside:
// imported, downloaded). The bytes are read as a file's bytes; whatever they
// hold, the load must neither crash nor read outside them, the tree must be
// sound, and what the store writes of it must read back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plugin/xml/xml_document.h"
#include "plugin/xml/xml_escape.h"
#include "plugin/xml/xml_profile.h"
#include "plugin/xml/xml_reader.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Touches every name, value and text in its unescaped form.
size_t walk(const plugin::CXmlElement& e, int depth) {
  require(depth <= plugin::kXmlMaxDepth);
  size_t bytes = e.GetName().size();
  for (size_t i = 0; i < e.GetAttributeCount(); ++i)
    bytes += e.GetAttribute(i)->GetName().size() + e.GetAttribute(i)->GetValue().size() +
             static_cast<size_t>(e.GetAttribute(i)->GetIntValue() & 1);
  for (size_t i = 0; i < e.GetTextCount(); ++i) bytes += e.GetText(i)->GetText().size();
  for (size_t i = 0; i < e.GetCommentCount(); ++i) bytes += e.GetComment(i)->GetText().size();
  for (size_t i = 0; i < e.GetCDataCount(); ++i) bytes += e.GetCData(i)->RawText().size();
  for (size_t i = 0; i < e.GetChildCount(); ++i) bytes += walk(*e.GetChild(i), depth + 1);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  plugin::CXmlDocument doc;
  doc.LoadText(bytes);
  require(doc.GetRoot() != nullptr);
  require(doc.IsValid() == 1);
  require(doc.GetStatus() >= 0 && doc.GetStatus() <= 2);
  require(doc.GetStatus() == 0 || !doc.GetError().empty());
  walk(*doc.GetRoot(), 1);

  // The profile reader on the loaded tree, down the first children.
  std::string section;
  char out[64];
  for (const plugin::CXmlElement* e = doc.GetRoot(); e && e->GetChildCount() > 0 && section.size() < 200;) {
    e = e->GetChild(0);
    section += (section.empty() ? "" : "\\") + e->GetName();
    if (e->GetAttributeCount() > 0) {
      const std::string key = e->GetAttribute(0)->GetName();
      plugin::GetXmlProfileString(section.c_str(), key.c_str(), "d", out, sizeof out, nullptr, &doc);
      plugin::GetXmlProfileFloat(section.c_str(), key.c_str(), 0.5f, nullptr, &doc);
    }
  }

  // What is written reads back to the same text.
  std::string first;
  if (doc.SaveToString(first)) {
    plugin::CXmlDocument again;
    again.LoadText(first);
    require(again.GetStatus() == 0);
    std::string second;
    require(again.SaveToString(second));
    require(second == first);
  }

  // Escaping: unescape undoes escape for a text without numeric references.
  const std::string text = plugin::XmlDecodeText(bytes);
  if (text.find("&#") == std::string::npos) require(plugin::XmlUnescape(plugin::XmlEscape(text)) == text);
  return 0;
}
