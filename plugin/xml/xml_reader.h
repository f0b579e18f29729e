// The reading side of the XML store: turning a file's bytes into text and
// the text into a tree. The parser works by the store's own rules (see
// xml_document.h), on a view of the text, never past its end, and stops at
// the limits of xml_document.h.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/xml/xml_element.h"
#include "plugin/xml/xml_header.h"

namespace plugin {

// A file's bytes as text: UTF-16LE with the byte-order mark FF FE becomes
// UTF-8 (the mark becomes EF BB BF; an unpaired surrogate becomes U+FFFD);
// the text ends at its first NUL.
std::string XmlDecodeText(std::string_view bytes);

struct XmlElementEnd {
  size_t endTagStart;  // the '<' of the end tag that closes the element
  size_t after;        // just past that end tag's '>'
};

// From the '<' of a start tag at text[start], scans tag by tag keeping a
// nesting depth and returns where the element ends; nothing when it does
// not end inside text.
std::optional<XmlElementEnd> XmlFindElementEnd(std::string_view text, size_t start);

struct XmlParseState {
  const char* base = nullptr;  // start of the whole text, for the offsets in errors
  bool stopped = false;
  std::string error;
  size_t nodes = 0;
};

// Parses text as the content of parent (null at the top level, whose
// comments go to the header) and returns the top level's element, the root:
// the last element of that level that has content, else its first empty
// element. At depth d the elements found are at depth d + 1.
std::unique_ptr<CXmlElement> XmlParseContent(XmlParseState& state, CXmlHeader& header, CXmlElement* parent,
                                             std::string_view text, int depth);

}  // namespace plugin
