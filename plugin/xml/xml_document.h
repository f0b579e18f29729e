// CXmlDocument: one XML file of the store (a preset file), loaded whole,
// changed in memory and saved in one fixed layout: UTF-8, the standard
// declaration, one tab of indentation per level, CR LF after every line.
// The store is no general XML processor: it reads what its own rules
// describe (no DTD, no entities beyond the five named ones and numeric
// references), and what it writes it reads back the same.
//
// Loading never fails as such; the status tells what was found:
//   0  loaded as found (a missing file loads as an empty document and keeps
//      its path, so that the first save creates it);
//   1  no declaration, or no element: a standard declaration or an empty
//      "root" took its place, and the path is dropped (the document never
//      writes back to that file);
//   2  the text could not be read whole: an element without end tag,
//      elements nested deeper than kXmlMaxDepth, more than kXmlMaxNodes
//      nodes, a file larger than kXmlMaxFileSize, or a file that exists but
//      cannot be read. The tree holds what was parsed before the stop; the
//      path is dropped, so the file is never overwritten with part of it.
// GetError() says in words what went wrong (empty after a clean load).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/xml/xml_element.h"
#include "plugin/xml/xml_header.h"
#include "plugin/xml/xml_limits.h"

namespace plugin {

enum : int32_t { kXmlLoaded = 0, kXmlReplaced = 1, kXmlStopped = 2 };

class CXmlDocument {
 public:
  // Without a path: the standard declaration, an empty "root", no path.
  CXmlDocument();
  explicit CXmlDocument(const char* path);
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // Replace the content with the file's (Close first). A null path gives the
  // empty document without path. Always 1; see the status.
  int Load(const char* path);
  // The same from bytes in memory as a file would hold them (UTF-16LE with
  // FF FE is converted); no path. An empty text gives the empty document.
  int LoadText(std::string_view bytes);

  // Write the document to path (its own path when null): 1 when written, 0
  // when not (no path, the file cannot be written or is read-only, or the
  // tree would not read back as it is). The file is replaced whole through a
  // temporary file beside it, so a failed save leaves the old file intact.
  int Save(const char* path = nullptr);
  // The text Save writes; false (out untouched) when the tree would not read
  // back as it is.
  bool SaveToString(std::string& out);
  // The same text appended to out (out untouched when false): the store's
  // form of writing into a caller's memory.
  bool AppendToString(std::string& out);
  // Like Save, the text as UTF-16LE after the byte-order mark FF FE, its
  // declaration naming "UTF-16"; Load reads such a file back.
  int SaveUtf16(const char* path = nullptr);
  // Save first when saveOnDestroy is set; then the empty document, no path.
  void Close();

  // Forms of the store that this system leaves out:
  // * a save that writes nothing and reports 0: there is nothing to build;
  // * loading from a UTF-16 file name: file names here are byte strings, and
  //   Load takes every one of them;
  // * the registry form of the writer (elements as keys "E<index><name>",
  //   attributes, comments and texts as values): no save reaches it, and
  //   presets are never kept in the settings store;
  // * swap files for empty child slots (read from and deleted in the
  //   current folder): a child slot of this tree is never empty, so there is
  //   no slot to fill, and a document must not read or delete files it was
  //   not given.

  int32_t GetStatus() const { return status_; }
  const std::string& GetError() const { return error_; }
  const char* GetPath() const { return hasPath_ ? path_.c_str() : nullptr; }
  CXmlHeader& GetHeader() { return header_; }
  const CXmlHeader& GetHeader() const { return header_; }
  CXmlElement* GetRoot() const { return root_.get(); }
  // The root, now the caller's; an empty "root" takes its place.
  std::unique_ptr<CXmlElement> DetachRoot();
  // 1 when the header and the whole tree are structurally sound: no null
  // entries, parent links that point back, no NUL inside a text, no deeper
  // than kXmlMaxDepth; else 0.
  int IsValid() const;

  bool GetSaveOnDestroy() const { return saveOnDestroy_; }
  void SetSaveOnDestroy(bool on) { saveOnDestroy_ = on; }

  // Profile access (see xml_profile.h): section is a '\'-separated path of
  // element names below the root, key an attribute of its last element.
  // Reading returns the unescaped value's length and copies it with its
  // terminator into out only when it is shorter than outSize; 0 when the
  // section or key is missing.
  int ReadProfileValue(const char* section, const char* key, char* out, size_t outSize) const;
  // Creates the section path as needed; a value sets the attribute, a null
  // value removes it, a null key removes the last element of the path. A
  // section part or key that could not be stored so that it is found again
  // by the same text changes nothing (and then false).
  bool WriteProfileValue(const char* section, const char* key, const char* value);

 private:
  void reset();
  int saveAs(const char* path, bool utf16);
  void loadDecoded(std::string_view text);
  void stop(std::string error);

  int32_t status_ = kXmlLoaded;
  std::string error_;
  std::string path_;
  bool hasPath_ = false;
  bool saveOnDestroy_ = false;
  CXmlHeader header_;
  std::unique_ptr<CXmlElement> root_;
};

}  // namespace plugin
