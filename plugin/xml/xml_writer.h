// The writing side of the XML store: the one layout it produces (one tab per
// level, CR LF after every line, names, values and texts as stored).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "plugin/xml/xml_element.h"
#include "plugin/xml/xml_header.h"

namespace plugin {

// Appends the element and its subtree at the given depth. Recursive: the
// caller keeps the tree within kXmlMaxDepth (CXmlDocument::IsValid).
void XmlWriteElement(std::string& out, const CXmlElement& element, int depth);

// Position 0: the standard declaration (whatever declaration was read) and
// the comments before the root; position 1: the comments after it.
void XmlWriteHeader(std::string& out, const CXmlHeader& header, size_t position);

// UTF-8 text as UTF-16LE behind the byte-order mark FF FE; a byte that
// starts no well-formed sequence becomes U+FFFD, a code point beyond
// U+FFFF a surrogate pair.
std::string XmlEncodeUtf16le(std::string_view utf8);

}  // namespace plugin
