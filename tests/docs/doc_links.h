// What the project's Markdown documents point at, and which of it is not
// there: a link's file or heading, and a path of the source tree named in
// code (a command or a file name in backquotes or in a fenced block).
#pragma once

#include <set>
#include <string>
#include <vector>

namespace doclinks {

struct Reference {
  enum Kind { Link, CodePath };
  Kind kind;
  int line;            // 1-based
  std::string target;  // a link's target as written, or a path as written in code
};

// The links ([text](target), ![alt](target)) outside code, and the words of
// code that read as a relative path of two or more parts.
std::vector<Reference> referencesOf(const std::string& markdown);

// The anchors GitHub gives the document's headings: lower case, punctuation
// dropped, blanks made '-'; a repeated one gets "-1", "-2", ...
std::set<std::string> anchorsOf(const std::string& markdown);

// Each reference of the document (`relative` to `root`) that does not
// resolve, as "file:line: why". Links are taken from the document's folder,
// code paths from the root and only when their first part is a folder of
// the root (build folders aside, which a build makes). Web links are not
// fetched.
std::vector<std::string> brokenReferences(const std::string& root, const std::string& relative);

// The files the document's links lead to, relative to `root`.
std::set<std::string> linkedFiles(const std::string& root, const std::string& relative);

}  // namespace doclinks
