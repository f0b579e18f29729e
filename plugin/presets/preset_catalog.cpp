/*
 * Lists the displayed presets of the presets folder. Load clears everything, ScanFolder collects
 * preset file names, then ReadEntries opens each file in order and appends its displayed names.
 * names_ and fileIndex_ grow together, so entry i maps to files_[fileIndex_[i]], which
 * GetPresetPath, fileOf and pathOfFile rely on.
 */
#include "plugin/presets/preset_catalog.h"

#include "plugin/presets/preset_address.h"
#include "plugin/presets/preset_file_finder.h"

namespace plugin {

namespace {

// Returned by reference for indices that are not listed, so name and fileOf always hand back a
// reference that stays valid.
const std::string kNone;

}  // namespace

CXmlElement* findProductElement(const CXmlDocument& document, const std::string& productName) {
  CXmlElement* root = document.GetRoot();
  // Each step stops at null: a missing root or studio element gives null.
  CXmlElement* studio = root ? root->FindOrAddChild(kPresetStudioElement, false) : nullptr;
  return studio ? studio->FindOrAddChild(productName, false) : nullptr;
}

std::vector<std::string> listDisplayedPresets(const CXmlDocument& document, const std::string& productName) {
  std::vector<std::string> names;
  if (document.GetStatus() == kXmlStopped || !document.IsValid()) return names;
  const CXmlElement* product = findProductElement(document, productName);
  if (!product) return names;
  for (size_t c = 0; c < product->GetChildCount(); ++c) {
    const CXmlElement* e = product->GetChild(c);
    // Elements without attributes are skipped before Disp is looked up.
    if (e->GetAttributeCount() == 0) continue;
    const int disp = e->FindAttributeIndex("Disp");
    if (disp < 0 || e->GetAttribute(static_cast<size_t>(disp))->GetIntValue() == 0) continue;
    std::string name = e->GetName();
    if (isAddressablePresetName(productName, name)) names.push_back(std::move(name));
  }
  return names;
}

int CPresetCatalog::Load(const char* folder, const char* productName) {
  Clear();
  if (folder) folder_ = folder;
  if (productName) productName_ = productName;
  // When no file is found, the names stay empty from Clear and 0 is returned without reading
  // anything.
  if (ScanFolder() == 0) return 0;
  return ReadEntries();
}

void CPresetCatalog::Clear() {
  files_.clear();
  names_.clear();
  fileIndex_.clear();
}

int CPresetCatalog::ScanFolder() {
  files_.clear();
  if (folder_.empty() || folder_.size() > kMaxFolder) return 0;
  CFileFinder finder;
  finder.fileInclude = "*.kpp";
  finder.dirNoCase = true;
  finder.fileNoCase = true;
  finder.Find(folder_);
  for (const std::string& f : finder.files()) {
    // The cap counts files kept, not files seen; a name longer than kMaxFileName is skipped
    // without using a slot.
    if (files_.size() >= static_cast<size_t>(kMaxFiles)) break;
    if (f.size() <= kMaxFileName) files_.push_back(f);
  }
  return fileCount();
}

int CPresetCatalog::ReadEntries() {
  names_.clear();
  fileIndex_.clear();
  if (productName_.empty() || productName_.size() > kMaxProductName) return 0;
  // Both loops check the cap: with two files of 100 displayed presets each, the first gives 100,
  // the second 50, and then the outer loop ends.
  for (size_t f = 0; f < files_.size() && names_.size() < static_cast<size_t>(kMaxListed); ++f) {
    CXmlDocument doc(pathOfFile(f).c_str());
    for (std::string& name : listDisplayedPresets(doc, productName_)) {
      if (names_.size() >= static_cast<size_t>(kMaxListed)) break;
      names_.push_back(std::move(name));
      fileIndex_.push_back(static_cast<int32_t>(f));
    }
  }
  return listedCount();
}

int CPresetCatalog::FindByName(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<int>(i);
  return -1;
}

int CPresetCatalog::GetPresetPath(int i, std::string& out) const {
  if (!isListed(i)) return 0;
  out = pathOfFile(static_cast<size_t>(fileIndex_[static_cast<size_t>(i)]));
  return 1;
}

std::string CPresetCatalog::pathOfFile(size_t f) const {
  // Adds a slash only when the folder lacks one: "/p" and "/p/" with "a.kpp" both give "/p/a.kpp".
  return folder_ + (folder_.back() == '/' ? "" : "/") + files_[f];
}

const std::string& CPresetCatalog::name(int i) const { return isListed(i) ? names_[static_cast<size_t>(i)] : kNone; }

const std::string& CPresetCatalog::fileOf(int i) const {
  return isListed(i) ? files_[static_cast<size_t>(fileIndex_[static_cast<size_t>(i)])] : kNone;
}

}  // namespace plugin
