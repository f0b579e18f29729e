// A small directory search with wildcard masks, as the preset catalogue
// uses it to find the preset files.
#pragma once

#include <string>
#include <vector>

namespace plugin {

// '*' stands for any run of characters, '?' for one. A single forward pass
// without backtracking: a star is satisfied by the first character that
// matches what follows it, so "*.kpp" matches ab.kpp but not a.b.kpp.
// noCase compares ASCII letters ignoring case; other bytes compare exactly.
bool WildcardMatch(const char* pattern, const char* text, bool noCase);

class CFileFinder {
 public:
  // Lists of wildcard patterns separated by ';'. An empty include mask takes
  // everything, an empty exclude mask excludes nothing.
  std::string dirExclude, fileExclude, dirInclude, fileInclude;
  bool recurse = false;          // descend into the directories found
  bool prefixDirectory = false;  // entries as directory + '/' + name instead of the bare name
  bool dirNoCase = false, fileNoCase = false;

  // Fills the two result lists: grouped by directory, parents before their
  // subdirectories, each directory's entries in ascending byte order. Files
  // are regular files (also through a symbolic link); a directory reached
  // through a symbolic link is listed but not descended into. An empty
  // directory text, or one that cannot be read, finds nothing.
  void Find(const std::string& directory);

  const std::vector<std::string>& directories() const { return directories_; }
  const std::vector<std::string>& files() const { return files_; }

  // The patterns of a mask: pieces between ';', runs of ';' giving no empty
  // pattern.
  static std::vector<std::string> SplitMask(const std::string& mask);

  // Bounds of one search.
  static constexpr int kMaxDepth = 32;
  static constexpr size_t kMaxEntries = 100000;

 private:
  void ScanDirectory(const std::string& dir, int depth);
  bool taken(const std::string& name, const std::vector<std::string>& include,
             const std::vector<std::string>& exclude, bool noCase) const;

  std::vector<std::string> directories_, files_;
  std::vector<std::string> dirExcludes_, fileExcludes_, dirIncludes_, fileIncludes_;
};

}  // namespace plugin
