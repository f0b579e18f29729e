/*
 * Lists the files and directories under a folder whose names pass ';'-separated include and
 * exclude wildcard masks. Find re-splits the four public mask strings, then ScanDirectory stats
 * each entry, filters it through taken, appends each directory's sorted names to the result lists
 * and recurses into the kept subdirectories. Each Find starts both lists empty.
 */
#include "plugin/presets/preset_file_finder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace plugin {

namespace {

char fold(char c, bool noCase) { return noCase && c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Closes the directory stream on every return of ScanDirectory; it cannot be copied, so the stream
// is closed once.
class DirHandle {
 public:
  explicit DirHandle(const std::string& path) : d_(opendir(path.c_str())) {}
  ~DirHandle() {
    if (d_) closedir(d_);
  }
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  DIR* get() const { return d_; }

 private:
  DIR* d_;
};

}  // namespace

bool WildcardMatch(const char* pattern, const char* text, bool noCase) {
  if (!pattern || !text) return false;
  bool afterStar = false;
  while (*text) {
    if (*pattern == '*') {
      ++pattern;
      if (!*pattern) return true;
      afterStar = true;
    } else if (*pattern == '?') {
      ++pattern;
      ++text;
    } else if (*pattern && fold(*pattern, noCase) == fold(*text, noCase)) {
      ++pattern;
      ++text;
      afterStar = false;
    } else if (afterStar) {
      ++text;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return !*pattern;
}

std::vector<std::string> CFileFinder::SplitMask(const std::string& mask) {
  std::vector<std::string> patterns;
  size_t i = 0;
  while (i < mask.size()) {
    i = mask.find_first_not_of(';', i);
    if (i == std::string::npos) break;
    size_t end = mask.find(';', i);
    if (end == std::string::npos) end = mask.size();
    patterns.push_back(mask.substr(i, end - i));
    i = end;
  }
  return patterns;
}

// An exclude match wins over any include: with include *.kpp and exclude old*, old.kpp is not
// taken.
bool CFileFinder::taken(const std::string& name, const std::vector<std::string>& include,
                        const std::vector<std::string>& exclude, bool noCase) const {
  for (const std::string& p : exclude)
    if (WildcardMatch(p.c_str(), name.c_str(), noCase)) return false;
  if (include.empty()) return true;
  for (const std::string& p : include)
    if (WildcardMatch(p.c_str(), name.c_str(), noCase)) return true;
  return false;
}

void CFileFinder::Find(const std::string& directory) {
  directories_.clear();
  files_.clear();
  if (directory.empty()) return;
  std::string dir = directory;
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  dirExcludes_ = SplitMask(dirExclude);
  fileExcludes_ = SplitMask(fileExclude);
  dirIncludes_ = SplitMask(dirInclude);
  fileIncludes_ = SplitMask(fileInclude);
  ScanDirectory(dir, 0);
}

void CFileFinder::ScanDirectory(const std::string& dir, int depth) {
  DirHandle d(dir);
  if (!d.get()) return;
  const std::string prefix = dir == "/" ? dir : dir + "/";
  std::vector<std::string> dirs, files;
  while (const dirent* e = readdir(d.get())) {
    // The cap counts everything found so far plus this directory's pending names; entries past it
    // are dropped without notice.
    if (directories_.size() + files_.size() + dirs.size() + files.size() >= kMaxEntries) break;
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // stat follows symbolic links, so a linked file counts as a file and a linked directory is
    // listed; entries that stat cannot read are skipped.
    if (stat((prefix + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!taken(name, dirIncludes_, dirExcludes_, dirNoCase)) continue;
      dirs.push_back(name);
    } else if (S_ISREG(st.st_mode)) {
      if (taken(name, fileIncludes_, fileExcludes_, fileNoCase)) files.push_back(name);
    }
  }
  std::sort(dirs.begin(), dirs.end());
  std::sort(files.begin(), files.end());
  for (const std::string& n : dirs) directories_.push_back(prefixDirectory ? prefix + n : n);
  for (const std::string& n : files) files_.push_back(prefixDirectory ? prefix + n : n);
  if (!recurse || depth + 1 >= kMaxDepth) return;
  for (const std::string& n : dirs) {
    struct stat lst {};
    // lstat rejects a directory reached through a link, which keeps a link loop from recursing.
    if (lstat((prefix + n).c_str(), &lst) == 0 && S_ISDIR(lst.st_mode)) ScanDirectory(prefix + n, depth + 1);
  }
}

}  // namespace plugin
