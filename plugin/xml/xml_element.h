// The tree of the XML store: elements with attributes, comments, content
// texts and CDATA sections. Every name, value and text is held in escaped
// form: as it stands in the file when it was parsed, after XmlEscape when it
// was handed in (unless the caller says it is raw). Readers get the
// unescaped form unless they ask for the raw one.
//
// An element owns its children, attributes and nodes; removing one destroys
// it. A node's position is the number of children its element had when the
// node was added: the writer puts it in front of the child with that index,
// or after all children when there is no such child.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plugin {

class CXmlElement;

// A comment, content text or CDATA section. Its text is written back exactly
// as held, never escaped by the writer.
class CXmlNode {
 public:
  explicit CXmlNode(std::string_view text = {});

  std::string GetText(bool raw = false) const;  // unescaped unless raw
  const std::string& RawText() const { return text_; }
  void SetText(std::string_view text);
  CXmlElement* GetParent() const { return parent_; }
  size_t GetPosition() const { return position_; }

 private:
  friend class CXmlElement;
  friend class CXmlHeader;
  CXmlElement* parent_ = nullptr;
  size_t position_ = 0;
  std::string text_;
};

class CXmlAttribute {
 public:
  CXmlAttribute() = default;
  CXmlAttribute(std::string_view name, std::string_view value, bool raw = false);

  std::string GetName(bool raw = false) const;
  std::string GetValue(bool raw = false) const;
  const std::string& RawName() const { return name_; }
  const std::string& RawValue() const { return value_; }
  // The unescaped value as xmlAtoi reads it.
  int GetIntValue() const;
  // Trailing blanks (only ' ') of a name are removed.
  void SetName(std::string_view text, bool raw = false);
  void SetValue(std::string_view text, bool raw = false);
  CXmlElement* GetParent() const { return parent_; }

 private:
  friend class CXmlElement;
  std::string name_;
  std::string value_;
  CXmlElement* parent_ = nullptr;
};

class CXmlElement {
 public:
  explicit CXmlElement(std::string_view name = {}, bool raw = false);
  ~CXmlElement();
  CXmlElement(const CXmlElement&) = delete;
  CXmlElement& operator=(const CXmlElement&) = delete;

  // Builds an element from the text of a start tag, from its '<' up to (not
  // including) the '>' or the '/' of "/>". The name runs to the first blank,
  // tab, double quote, '/' or '>', with '<' characters left out; attributes
  // name="value" follow (blanks and tabs between them; single quotes are not
  // recognised; a missing '=' or quote ends the list). Names and values are
  // kept as written; only the name of a tag handed in through the
  // programming interface (fromFile false) is escaped.
  static std::unique_ptr<CXmlElement> ParseTag(std::string_view tag, bool fromFile);

  std::string GetName(bool raw = false) const;
  const std::string& RawName() const { return name_; }
  void SetName(std::string_view text, bool raw = false);
  CXmlElement* GetParent() const { return parent_; }
  void SetParent(CXmlElement* parent) { parent_ = parent; }

  size_t GetChildCount() const { return children_.size(); }
  size_t GetAttributeCount() const { return attributes_.size(); }
  size_t GetCommentCount() const { return comments_.size(); }
  size_t GetTextCount() const { return texts_.size(); }
  size_t GetCDataCount() const { return cdata_.size(); }
  // Null for an index at or beyond the count.
  CXmlElement* GetChild(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  CXmlAttribute* GetAttribute(size_t i) const { return i < attributes_.size() ? attributes_[i].get() : nullptr; }
  CXmlNode* GetComment(size_t i) const { return i < comments_.size() ? comments_[i].get() : nullptr; }
  CXmlNode* GetText(size_t i) const { return i < texts_.size() ? texts_[i].get() : nullptr; }
  CXmlNode* GetCData(size_t i) const { return i < cdata_.size() ? cdata_[i].get() : nullptr; }

  // The first child (attribute) whose unescaped name equals name byte for
  // byte, or -1.
  int FindChildIndex(std::string_view name) const;
  int FindAttributeIndex(std::string_view name) const;
  // The first child of that name; else, with create, a new child built with
  // ParseTag from text (from name when text is null) and appended; else null.
  CXmlElement* FindOrAddChild(std::string_view name, bool create, const char* text = nullptr);
  // The first attribute of that name; else, with create, a new one (name and
  // value escaped) appended; else null.
  CXmlAttribute* FindOrAddAttribute(std::string_view name, bool create, std::string_view value = {});
  int IndexOfChild(const CXmlElement* child) const;

  // Append and take ownership; the parent (and a node's position) is set.
  CXmlElement* AddChild(std::unique_ptr<CXmlElement> child);
  CXmlAttribute* AddAttribute(std::unique_ptr<CXmlAttribute> attribute);
  CXmlNode* AddComment(std::unique_ptr<CXmlNode> node, size_t position);
  CXmlNode* AddText(std::unique_ptr<CXmlNode> node, size_t position);
  CXmlNode* AddCData(std::unique_ptr<CXmlNode> node, size_t position);

  // Destroy entry i (a child with its subtree) and move the later ones down;
  // return the new count. An index at or beyond the count changes nothing.
  size_t RemoveChild(size_t i);
  size_t RemoveAttribute(size_t i);

 private:
  static CXmlNode* addNode(std::vector<std::unique_ptr<CXmlNode>>& nodes, std::unique_ptr<CXmlNode> node,
                           CXmlElement* parent, size_t position);
  std::string name_;
  CXmlElement* parent_ = nullptr;
  std::vector<std::unique_ptr<CXmlElement>> children_;
  std::vector<std::unique_ptr<CXmlAttribute>> attributes_;
  std::vector<std::unique_ptr<CXmlNode>> comments_;
  std::vector<std::unique_ptr<CXmlNode>> texts_;
  std::vector<std::unique_ptr<CXmlNode>> cdata_;
};

}  // namespace plugin
