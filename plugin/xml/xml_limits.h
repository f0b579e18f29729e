// The bounds of what the XML store reads (and so of what it writes), kept
// by the document, its reader and the preset transfers.
#pragma once

#include <cstddef>

namespace plugin {

constexpr size_t kXmlMaxFileSize = size_t{2} << 20;
constexpr int kXmlMaxDepth = 32;  // elements, the root counting as 1
constexpr size_t kXmlMaxNodes = 200000;  // elements, attributes, comments, texts, CDATA sections

}  // namespace plugin
