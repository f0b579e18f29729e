/*
 * Implements the tree's three kinds of entries, which keep every name, value and text cut at its
 * first NUL and, unless handed in raw, escaped. An element owns its children, attributes,
 * comments, texts and CDATA sections through vectors of unique_ptr, and each Add method sets the
 * back link to the owner. ParseTag turns start-tag text into an element with its attributes, and
 * FindOrAddChild and FindOrAddAttribute first look an entry up by its unescaped name and only then
 * create one.
 */
#include "plugin/xml/xml_element.h"

#include "plugin/xml/xml_escape.h"

namespace plugin {

namespace {

// Cuts at the first NUL, then escapes unless raw; for example "a<b" handed in plain is stored as
// "a&lt;b", while raw keeps it as given.
std::string stored(std::string_view text, bool raw) {
  text = xmlCString(text);
  return raw ? std::string(text) : XmlEscape(text);
}

// Compares each entry's unescaped name with name and skips null entries; the first match wins, so
// a later entry with the same name is never found this way.
template <typename T>
int findByName(const std::vector<std::unique_ptr<T>>& items, std::string_view name) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] && items[i]->GetName() == name) return static_cast<int>(i);
  return -1;
}

// Erasing the unique_ptr destroys the entry; an index at or past the end leaves the vector as it
// is and still returns its size.
template <typename T>
size_t removeAt(std::vector<std::unique_ptr<T>>& items, size_t i) {
  if (i < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
  return items.size();
}

// '=' is not among these, so "a=b" with no blank before the '=' is read entirely as a name; '<' is
// dropped by the caller rather than ending the name.
bool endsName(char c) { return c == ' ' || c == '\t' || c == '"' || c == '/' || c == '>'; }

}  // namespace

CXmlNode::CXmlNode(std::string_view text) : text_(xmlCString(text)) {}

std::string CXmlNode::GetText(bool raw) const { return raw ? text_ : XmlUnescape(text_); }

void CXmlNode::SetText(std::string_view text) { text_ = std::string(xmlCString(text)); }

CXmlAttribute::CXmlAttribute(std::string_view name, std::string_view value, bool raw) {
  SetName(name, raw);
  SetValue(value, raw);
}

std::string CXmlAttribute::GetName(bool raw) const { return raw ? name_ : XmlUnescape(name_); }

std::string CXmlAttribute::GetValue(bool raw) const { return raw ? value_ : XmlUnescape(value_); }

int CXmlAttribute::GetIntValue() const { return xmlAtoi(GetValue()); }

// Trimming runs after escaping, which never adds blanks; it removes the blank that ParseTag keeps
// in a name written as "id = ...".
void CXmlAttribute::SetName(std::string_view text, bool raw) {
  name_ = stored(text, raw);
  while (!name_.empty() && name_.back() == ' ') name_.pop_back();
}

void CXmlAttribute::SetValue(std::string_view text, bool raw) { value_ = stored(text, raw); }

CXmlElement::CXmlElement(std::string_view name, bool raw) : name_(stored(name, raw)) {}

CXmlElement::~CXmlElement() {
  // Taken apart level by level so that a deep tree does not recurse once per
  // level on the way down.
  std::vector<std::unique_ptr<CXmlElement>> pending = std::move(children_);
  while (!pending.empty()) {
    std::unique_ptr<CXmlElement> e = std::move(pending.back());
    pending.pop_back();
    // Moving the grandchildren out before e is destroyed leaves e with no children, so its own
    // destructor finds nothing to walk and the recursion stays one level deep whatever the depth
    // of the tree.
    for (auto& c : e->children_) pending.push_back(std::move(c));
    e->children_.clear();
  }
}

// Trace for the tag <preset id="3" k="a b": '<' is skipped, the name "preset" stops at the blank,
// then "id" with "3" and "k" with "a b" are added as raw attributes, and the loop ends when i
// reaches the end.
std::unique_ptr<CXmlElement> CXmlElement::ParseTag(std::string_view tag, bool fromFile) {
  tag = xmlCString(tag);
  auto e = std::make_unique<CXmlElement>();
  const size_t n = tag.size();
  size_t i = 0;
  std::string name;
  for (; i < n && !endsName(tag[i]); ++i)
    if (tag[i] != '<') name += tag[i];
  // Only the name depends on fromFile; attribute names and values are always stored raw, as
  // written in the tag.
  e->name_ = fromFile ? name : XmlEscape(name);
  for (;;) {
    while (i < n && (tag[i] == ' ' || tag[i] == '\t')) ++i;
    if (i >= n || tag[i] == '>' || tag[i] == '/') break;
    const size_t eq = tag.find('=', i);
    if (eq == std::string_view::npos) break;
    const size_t open = tag.find('"', eq + 1);
    if (open == std::string_view::npos) break;
    const size_t close = tag.find('"', open + 1);
    if (close == std::string_view::npos) break;
    // The name runs from i up to the '=', so a blank before it stays in the text and is then cut
    // by SetName.
    e->AddAttribute(
        std::make_unique<CXmlAttribute>(tag.substr(i, eq - i), tag.substr(open + 1, close - open - 1), true));
    i = close + 1;
  }
  return e;
}

std::string CXmlElement::GetName(bool raw) const { return raw ? name_ : XmlUnescape(name_); }

void CXmlElement::SetName(std::string_view text, bool raw) { name_ = stored(text, raw); }

int CXmlElement::FindChildIndex(std::string_view name) const { return findByName(children_, name); }

int CXmlElement::FindAttributeIndex(std::string_view name) const { return findByName(attributes_, name); }

CXmlElement* CXmlElement::FindOrAddChild(std::string_view name, bool create, const char* text) {
  const int i = FindChildIndex(name);
  if (i >= 0) return children_[static_cast<size_t>(i)].get();
  if (!create) return nullptr;
  // The new child is built from text when one is given, so its name and attributes are whatever
  // ParseTag reads there.
  return AddChild(ParseTag(text ? std::string_view(text) : name, false));
}

CXmlAttribute* CXmlElement::FindOrAddAttribute(std::string_view name, bool create, std::string_view value) {
  const int i = FindAttributeIndex(name);
  if (i >= 0) return attributes_[static_cast<size_t>(i)].get();
  if (!create) return nullptr;
  return AddAttribute(std::make_unique<CXmlAttribute>(name, value, false));
}

int CXmlElement::IndexOfChild(const CXmlElement* child) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child) return static_cast<int>(i);
  return -1;
}

CXmlElement* CXmlElement::AddChild(std::unique_ptr<CXmlElement> child) {
  if (!child) return nullptr;
  child->parent_ = this;
  children_.push_back(std::move(child));
  return children_.back().get();
}

CXmlAttribute* CXmlElement::AddAttribute(std::unique_ptr<CXmlAttribute> attribute) {
  if (!attribute) return nullptr;
  attribute->parent_ = this;
  attributes_.push_back(std::move(attribute));
  return attributes_.back().get();
}

// Shared by the three node lists; the position is stored as given and is not checked against the
// child count.
CXmlNode* CXmlElement::addNode(std::vector<std::unique_ptr<CXmlNode>>& nodes, std::unique_ptr<CXmlNode> node,
                               CXmlElement* parent, size_t position) {
  if (!node) return nullptr;
  node->parent_ = parent;
  node->position_ = position;
  nodes.push_back(std::move(node));
  return nodes.back().get();
}

CXmlNode* CXmlElement::AddComment(std::unique_ptr<CXmlNode> node, size_t position) {
  return addNode(comments_, std::move(node), this, position);
}

CXmlNode* CXmlElement::AddText(std::unique_ptr<CXmlNode> node, size_t position) {
  return addNode(texts_, std::move(node), this, position);
}

CXmlNode* CXmlElement::AddCData(std::unique_ptr<CXmlNode> node, size_t position) {
  return addNode(cdata_, std::move(node), this, position);
}

size_t CXmlElement::RemoveChild(size_t i) { return removeAt(children_, i); }

size_t CXmlElement::RemoveAttribute(size_t i) { return removeAt(attributes_, i); }

}  // namespace plugin
