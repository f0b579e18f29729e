/*
 * Holds the declaration and the comments outside the root; Clear restores the standard declaration
 * rather than leaving it empty.
 */
#include "plugin/xml/xml_header.h"

#include <utility>

namespace plugin {

const char kXmlStandardDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>";

void CXmlHeader::SetDeclaration(std::string_view text) { declaration_ = std::string(text); }

CXmlNode* CXmlHeader::AddComment(std::unique_ptr<CXmlNode> node, size_t position) {
  if (!node) return nullptr;
  node->parent_ = nullptr;
  // Any nonzero position becomes 1, so a header comment is either before the root or after it.
  node->position_ = position == 0 ? 0 : 1;
  comments_.push_back(std::move(node));
  return comments_.back().get();
}

void CXmlHeader::Clear() {
  declaration_ = kXmlStandardDeclaration;
  comments_.clear();
}

}  // namespace plugin
