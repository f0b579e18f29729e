/*
 * Holds an XML document's header and root element, loads them from a file or text and writes them
 * back only when the text reads back exactly the same. Loading leaves a status: loaded, replaced
 * when a declaration or element was missing and a standard one stands in, or stopped on a read or
 * parse error. Only a document loaded as it is keeps its path for writing. Close, which Load and
 * the destructor both call, saves first when saveOnDestroy_ is set and then resets. Saving checks
 * the tree's back-links and depth, renders it, reparses the result and compares the two.
 */
#include "plugin/xml/xml_document.h"

#include <utility>

#include "plugin/xml/xml_file.h"
#include "plugin/xml/xml_reader.h"
#include "plugin/xml/xml_writer.h"

namespace plugin {

namespace {

bool hasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// A node passes when it exists, its parent pointer points back at the element holding it, and its
// text has no NUL.
bool nodeSound(const CXmlNode* n, const CXmlElement* parent) {
  return n && n->GetParent() == parent && !hasNul(n->RawText());
}

// The root first, then the header comments after it.
void render(std::string& out, const CXmlHeader& header, const CXmlElement& root) {
  XmlWriteHeader(out, header, 0);
  XmlWriteElement(out, root, 0);
  XmlWriteHeader(out, header, 1);
}

}  // namespace

CXmlDocument::CXmlDocument() { reset(); }

CXmlDocument::CXmlDocument(const char* path) {
  reset();
  Load(path);
}

CXmlDocument::~CXmlDocument() { Close(); }

// A document always has a root, which is an empty "root" element after a reset.
void CXmlDocument::reset() {
  status_ = kXmlLoaded;
  error_.clear();
  path_.clear();
  hasPath_ = false;
  header_.Clear();
  root_ = std::make_unique<CXmlElement>("root");
}

// Only hasPath_ is cleared, not path_, so a save to the loaded path is refused while the error can
// still tell why.
void CXmlDocument::stop(std::string error) {
  status_ = kXmlStopped;
  error_ = std::move(error);
  hasPath_ = false;
}

void CXmlDocument::Close() {
  // A document marked to save on destroy is written to its own path before everything is cleared.
  if (saveOnDestroy_) Save(nullptr);
  reset();
}

int CXmlDocument::Load(const char* path) {
  Close();
  // With a null path, the result is an empty loaded document. Load always returns 1, so the status
  // tells how it went.
  if (!path) return 1;
  path_ = path;
  hasPath_ = true;
  std::string bytes, error;
  switch (XmlReadFile(path, kXmlMaxFileSize, bytes, error)) {
    case XmlFileRead::Missing:
      break;  // empty, and the path stays so that a save creates the file
    case XmlFileRead::Failed:
      stop(error);
      break;
    case XmlFileRead::Ok:
      loadDecoded(XmlDecodeText(bytes));
      break;
  }
  return 1;
}

int CXmlDocument::LoadText(std::string_view bytes) {
  Close();
  // Text over the size limit stops the load, while empty text leaves an empty loaded document.
  if (bytes.size() > kXmlMaxFileSize)
    stop("text larger than " + std::to_string(kXmlMaxFileSize) + " bytes");
  else if (!bytes.empty())
    loadDecoded(XmlDecodeText(bytes));
  return 1;
}

void CXmlDocument::loadDecoded(std::string_view text) {
  size_t start = 0;
  // The declaration is everything up to the first "?>". For example, in "<?xml
  // version='1.0'?><a/>", parsing starts at "<a/>".
  const size_t declarationEnd = text.find("?>");
  if (declarationEnd != std::string_view::npos) {
    start = declarationEnd + 2;
    header_.SetDeclaration(text.substr(0, start));
  } else {
    status_ = kXmlReplaced;
    error_ = "no XML declaration: the standard one took its place";
    hasPath_ = false;
    header_.SetDeclaration(std::string("\xEF\xBB\xBF") + kXmlStandardDeclaration);
  }
  std::unique_ptr<CXmlElement> root;
  // Anything between the declaration and the first '<' is skipped.
  const size_t lt = text.find('<', start);
  if (lt != std::string_view::npos) {
    XmlParseState state;
    state.base = text.data();
    root = XmlParseContent(state, header_, nullptr, text.substr(lt), 0);
    if (state.stopped) stop(state.error);
  }
  if (root) {
    root_ = std::move(root);
  } else if (status_ != kXmlStopped) {
    status_ = kXmlReplaced;
    error_ = "no element: an empty \"root\" took its place";
    hasPath_ = false;
  }
}

std::unique_ptr<CXmlElement> CXmlDocument::DetachRoot() {
  std::unique_ptr<CXmlElement> root = std::move(root_);
  // The document is left with a fresh empty "root", so root_ is never null.
  root_ = std::make_unique<CXmlElement>("root");
  return root;
}

int CXmlDocument::IsValid() const {
  for (size_t i = 0; i < header_.GetCommentCount(); ++i)
    if (!nodeSound(header_.GetComment(i), nullptr)) return 0;
  if (hasNul(header_.GetDeclaration()) || !root_ || root_->GetParent()) return 0;
  // An explicit stack walks the tree, so deep nesting cannot exhaust the call stack. The root
  // counts as depth 1.
  std::vector<std::pair<const CXmlElement*, int>> pending{{root_.get(), 1}};
  while (!pending.empty()) {
    const auto [e, depth] = pending.back();
    pending.pop_back();
    if (hasNul(e->RawName())) return 0;
    for (size_t i = 0; i < e->GetAttributeCount(); ++i) {
      const CXmlAttribute* a = e->GetAttribute(i);
      if (!a || a->GetParent() != e || hasNul(a->RawName()) || hasNul(a->RawValue())) return 0;
    }
    for (size_t i = 0; i < e->GetCommentCount(); ++i)
      if (!nodeSound(e->GetComment(i), e)) return 0;
    for (size_t i = 0; i < e->GetTextCount(); ++i)
      if (!nodeSound(e->GetText(i), e)) return 0;
    for (size_t i = 0; i < e->GetCDataCount(); ++i)
      if (!nodeSound(e->GetCData(i), e)) return 0;
    for (size_t i = 0; i < e->GetChildCount(); ++i) {
      const CXmlElement* c = e->GetChild(i);
      // Each child must point back to its parent, and a child deeper than kXmlMaxDepth fails the
      // whole tree.
      if (!c || c->GetParent() != e || depth + 1 > kXmlMaxDepth) return 0;
      pending.emplace_back(c, depth + 1);
    }
  }
  return 1;
}

bool CXmlDocument::SaveToString(std::string& out) {
  if (!IsValid()) {
    error_ = "the document's tree is broken or nested deeper than " + std::to_string(kXmlMaxDepth) + " levels";
    return false;
  }
  std::string text;
  render(text, header_, *root_);
  // What is written must read back as it is: names, values and texts
  // handed in through the programming interface are not all writable
  // (a text holding '<', an empty element name, ...).
  CXmlDocument check;
  check.LoadText(text);
  std::string again;
  // A check that does not load leaves again empty, so the comparison below fails.
  if (check.GetStatus() == kXmlLoaded) render(again, check.header_, *check.root_);
  if (again != text) {
    error_ = check.GetStatus() == kXmlStopped ? "the document would not read back: " + check.GetError()
                                              : "the document would not read back as it is";
    return false;
  }
  out = std::move(text);
  return true;
}

bool CXmlDocument::AppendToString(std::string& out) {
  std::string text;
  if (!SaveToString(text)) return false;
  out += text;
  return true;
}

int CXmlDocument::Save(const char* path) { return saveAs(path, false); }

int CXmlDocument::SaveUtf16(const char* path) { return saveAs(path, true); }

int CXmlDocument::saveAs(const char* path, bool utf16) {
  // Without an explicit path, GetPath() decides, and when it gives null, the error is picked from
  // path_ and status_.
  const char* target = path ? path : GetPath();
  if (!target) {
    // A file that was not read as it is keeps its path only for this text.
    if (path_.empty())
      error_ = "the document has no file to write back to";
    else if (status_ == kXmlReplaced)
      error_ = "the file lacks an XML declaration or an element, and such a file is never written back";
    else
      error_ = "the file could not be read whole, and such a file is never written back";
    return 0;
  }
  std::string text;
  if (!SaveToString(text)) return 0;
  if (utf16) {
    // The text starts with the standard declaration; only its encoding changes.
    const std::string from = "encoding=\"UTF-8\"", to = "encoding=\"UTF-16\"";
    // Only the first occurrence of the encoding is replaced before the text is encoded as
    // UTF-16LE.
    text.replace(text.find(from), from.size(), to);
    text = XmlEncodeUtf16le(text);
  }
  if (!XmlWriteFile(target, text, error_)) return 0;
  // After a successful write, the header holds the standard declaration.
  header_.SetDeclaration(kXmlStandardDeclaration);
  return 1;
}

}  // namespace plugin
