// CPresetCatalog: the presets the main dialog lists. It finds the preset
// files ("*.kpp") of the presets folder, reads each with the XML store and
// lists every preset element marked as displayed, remembering which file
// holds it. A listed preset is addressed by its index 0 .. listedCount - 1,
// which is also its item in the dialog's list and its thumbnail's index;
// indices change with every load.
//
// A preset file's tree: root / KelvaneStudio / <product> / one element per
// preset, named after it (see preset_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/xml/xml_document.h"

namespace plugin {

class CPresetCatalog {
 public:
  // Capacities: files beyond kMaxFiles (in sorted order) and presets beyond
  // kMaxListed are left out.
  static constexpr int kMaxFiles = 150;
  static constexpr int kMaxListed = 150;
  static constexpr size_t kMaxFileName = 255;
  static constexpr size_t kMaxFolder = 4095;
  static constexpr size_t kMaxProductName = 255;

  CPresetCatalog() = default;

  // Non-null arguments replace the folder and the product name; null keeps
  // them (every reload after a preset command). A folder or product name
  // beyond the limits above lists nothing. Returns listedCount (0 when no
  // file was found).
  int Load(const char* folder, const char* productName);
  void Clear();
  int ScanFolder();   // -> fileCount
  int ReadEntries();  // -> listedCount

  // The first listed preset whose name equals name byte for byte; -1 none.
  int FindByName(const char* name) const;
  // 1 with out := folder + '/' + the file of preset i; 0 (out untouched) for
  // an index that is not listed.
  int GetPresetPath(int i, std::string& out) const;

  int listedCount() const { return static_cast<int>(names_.size()); }
  int fileCount() const { return static_cast<int>(files_.size()); }
  bool isListed(int i) const { return i >= 0 && i < listedCount(); }
  // Empty for an index that is not listed.
  const std::string& name(int i) const;
  // The file (name without folder) that holds preset i; empty when not listed.
  const std::string& fileOf(int i) const;
  int fileIndex(int i) const { return isListed(i) ? fileIndex_[static_cast<size_t>(i)] : -1; }
  const std::vector<std::string>& files() const { return files_; }
  const std::string& folder() const { return folder_; }
  const std::string& productName() const { return productName_; }

 private:
  std::string pathOfFile(size_t f) const;  // files_ holds f; folder_ is not empty

  std::string folder_;
  std::string productName_;
  std::vector<std::string> files_;
  std::vector<std::string> names_;
  std::vector<int32_t> fileIndex_;
};

// root / KelvaneStudio / productName of a loaded preset file; null when
// either element is missing.
CXmlElement* findProductElement(const CXmlDocument& document, const std::string& productName);

// The displayed presets of one loaded preset file, in document order: the
// children of root / KelvaneStudio / productName that have an attribute and
// a Disp attribute whose value reads as a number other than 0, and whose
// name can be addressed as a preset section (isAddressablePresetName). A
// document with status 2 or that fails the validity walk lists nothing.
std::vector<std::string> listDisplayedPresets(const CXmlDocument& document, const std::string& productName);

}  // namespace plugin
