// CXmlHeader: what stands outside a document's root element, the
// declaration and the comments, as the document holds it and its reader and
// writer fill and write it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/xml/xml_element.h"

namespace plugin {

// "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>"
extern const char kXmlStandardDeclaration[];

// The declaration and the comments outside the root element: position 0
// before it, 1 after it.
class CXmlHeader {
 public:
  const std::string& GetDeclaration() const { return declaration_; }
  void SetDeclaration(std::string_view text);
  size_t GetCommentCount() const { return comments_.size(); }
  CXmlNode* GetComment(size_t i) const { return i < comments_.size() ? comments_[i].get() : nullptr; }
  CXmlNode* AddComment(std::unique_ptr<CXmlNode> node, size_t position);
  void Clear();

 private:
  std::string declaration_;
  std::vector<std::unique_ptr<CXmlNode>> comments_;
};

}  // namespace plugin
