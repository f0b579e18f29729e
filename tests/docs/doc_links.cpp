/*
 * Finds the references in a project's Markdown documents and checks them against the source tree.
 * referencesOf reads a document line by line, toggling a fenced state at each fence line: fenced
 * lines are scanned for path-like words, other lines for links and, inside code spans, for paths.
 * brokenReferences resolves each reference on the file system, using anchorsOf for a linked file's
 * headings; linkedFiles resolves links the same way without checking them.
 */
#include "tests/docs/doc_links.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace doclinks {

namespace fs = std::filesystem;

namespace {

bool startsFence(const std::string& line) {
  // At most three spaces, then ``` or ~~~; any fence line toggles the state, whichever kind opened
  // the block.
  const size_t at = line.find_first_not_of(' ');
  return at != std::string::npos && at < 4 && (line.compare(at, 3, "```") == 0 || line.compare(at, 3, "~~~") == 0);
}

// The words of code that read as relative paths: "a/b", "a/b/c.txt", "a/b/".
void addCodePaths(const std::string& code, int line, std::vector<Reference>& out) {
  // Two or more parts of letters, digits and _ . + -: "src/a.cpp;" gives "src/a.cpp", while
  // "/usr/bin" and "a" give nothing.
  static const std::regex path("^[A-Za-z0-9_.+-]+(/[A-Za-z0-9_.+-]+)+/?$");
  std::string word;
  auto flush = [&] {
    if (std::regex_match(word, path)) out.push_back({Reference::CodePath, line, word});
    word.clear();
  };
  for (char c : code) {
    if (std::isspace(static_cast<unsigned char>(c)) || std::string("\"';,=()|").find(c) != std::string::npos)
      flush();
    else
      word.push_back(c);
  }
  flush();
}

// The line with each code span replaced by one 'x', its spans' text apart.
std::string withoutCodeSpans(const std::string& line, std::vector<std::string>& spans) {
  std::string text;
  for (size_t i = 0; i < line.size();) {
    if (line[i] != '`') {
      text.push_back(line[i++]);
      continue;
    }
    // A run of n backquotes closes at the next n backquotes in a row; without one the run stays
    // plain text.
    const size_t run = line.find_first_not_of('`', i) == std::string::npos ? line.size() - i
                                                                            : line.find_first_not_of('`', i) - i;
    const std::string fence(run, '`');
    const size_t close = line.find(fence, i + run);
    if (close == std::string::npos) {  // no closing run on this line: plain text
      text.append(fence);
      i += run;
      continue;
    }
    spans.push_back(line.substr(i + run, close - i - run));
    // The 'x' keeps a link whose text is all code: "[`a`](b.md)" becomes "[x](b.md)".
    text.push_back('x');
    i = close + run;
  }
  return text;
}

void addLinks(const std::string& text, int line, std::vector<Reference>& out) {
  // The target ends at the next ')'; a space ends it earlier and enclosing angle brackets go, so
  // '[a](<b.md> "T")' gives "b.md". An empty target is kept and reported later.
  for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
    const size_t close = text.find(')', at + 2);
    if (close == std::string::npos) break;
    std::string target = text.substr(at + 2, close - at - 2);
    target = target.substr(0, target.find(' '));  // a title after the target
    if (target.size() >= 2 && target.front() == '<' && target.back() == '>') target = target.substr(1, target.size() - 2);
    out.push_back({Reference::Link, line, target});
  }
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string anchorOf(const std::string& heading) {
  std::string a;
  for (char c : heading) {
    const unsigned char u = static_cast<unsigned char>(c);
    // "Build & Run" gives "build--run": each space becomes '-' and the '&' is dropped.
    if (std::isalnum(u) || c == '-' || c == '_' || u >= 0x80)
      a.push_back(char(std::tolower(u)));
    else if (c == ' ')
      a.push_back('-');
  }
  return a;
}

bool isWebLink(const std::string& target) { return std::regex_search(target, std::regex("^[a-zA-Z][a-zA-Z0-9+.-]*:")); }

}  // namespace

std::vector<Reference> referencesOf(const std::string& markdown) {
  std::vector<Reference> out;
  std::istringstream in(markdown);
  std::string line;
  bool fenced = false;
  for (int number = 1; std::getline(in, line); ++number) {
    if (startsFence(line)) {
      fenced = !fenced;
      continue;
    }
    if (fenced) {
      addCodePaths(line, number, out);
      continue;
    }
    std::vector<std::string> spans;
    const std::string text = withoutCodeSpans(line, spans);
    addLinks(text, number, out);
    for (const std::string& span : spans) addCodePaths(span, number, out);
  }
  return out;
}

std::set<std::string> anchorsOf(const std::string& markdown) {
  std::set<std::string> anchors;
  std::map<std::string, int> seen;
  std::istringstream in(markdown);
  std::string line;
  bool fenced = false;
  while (std::getline(in, line)) {
    if (startsFence(line)) fenced = !fenced;
    if (fenced || line.empty() || line[0] != '#') continue;
    const size_t text = line.find_first_not_of('#');
    // One to six '#' at the very start, then a space; trailing '#' and spaces are dropped before
    // the anchor is made.
    if (text == std::string::npos || text > 6 || line[text] != ' ') continue;
    std::string heading = line.substr(text + 1);
    while (!heading.empty() && (heading.back() == '#' || heading.back() == ' ')) heading.pop_back();
    const std::string base = anchorOf(heading);
    // Two "Usage" headings give "usage" and "usage-1".
    const int n = seen[base]++;
    anchors.insert(n == 0 ? base : base + "-" + std::to_string(n));
  }
  return anchors;
}

std::vector<std::string> brokenReferences(const std::string& root, const std::string& relative) {
  const fs::path top = fs::path(root).lexically_normal();
  const fs::path document = top / relative;
  const std::string markdown = readFile(document);
  std::vector<std::string> broken;
  for (const Reference& r : referencesOf(markdown)) {
    const std::string where = relative + ":" + std::to_string(r.line) + ": ";
    if (r.kind == Reference::CodePath) {
      const std::string first = r.target.substr(0, r.target.find('/'));
      // A first part ".", "..", one beginning with "build", or one that is no folder of the root
      // leaves the path unchecked.
      if (first == "." || first == ".." || first.rfind("build", 0) == 0 || !fs::is_directory(top / first)) continue;
      if (!fs::exists(top / r.target)) broken.push_back(where + "`" + r.target + "` is not in the source tree");
      continue;
    }
    if (r.target.empty()) {
      broken.push_back(where + "a link with no target");
      continue;
    }
    if (isWebLink(r.target)) continue;
    const size_t hash = r.target.find('#');
    const std::string file = r.target.substr(0, hash), anchor = hash == std::string::npos ? "" : r.target.substr(hash + 1);
    // A bare "#anchor" refers to the document itself; other targets are taken from its folder, so
    // "../x.md" from docs/a.md becomes x.md at the root.
    const fs::path target = file.empty() ? document : (document.parent_path() / file).lexically_normal();
    const fs::path inside = target.lexically_relative(top);
    // lexically_relative gives an empty path when none exists, and one starting with ".." for a
    // target above the root.
    if (inside.empty() || *inside.begin() == "..") {
      broken.push_back(where + r.target + " leads out of the source tree");
      continue;
    }
    if (!fs::exists(target)) {
      broken.push_back(where + r.target + ": no such file");
      continue;
    }
    if (!anchor.empty() && !anchorsOf(readFile(target)).count(anchor))
      broken.push_back(where + r.target + ": " + inside.string() + " has no heading #" + anchor);
  }
  return broken;
}

std::set<std::string> linkedFiles(const std::string& root, const std::string& relative) {
  const fs::path top = fs::path(root).lexically_normal();
  const fs::path document = top / relative;
  std::set<std::string> files;
  for (const Reference& r : referencesOf(readFile(document))) {
    if (r.kind != Reference::Link || r.target.empty() || isWebLink(r.target)) continue;
    const std::string file = r.target.substr(0, r.target.find('#'));
    // Unchecked: a link leading above the root comes out starting with "..".
    if (!file.empty()) files.insert((document.parent_path() / file).lexically_normal().lexically_relative(top).string());
  }
  return files;
}

}  // namespace doclinks
