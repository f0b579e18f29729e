// klhost's manual page against its --help: the same options in the same
// order with the same values, the same parameters with their defaults and
// ranges, and the same exit codes, so the two cannot drift apart.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/platform/win/temp_dir.h"
#include "tools/klhost/command/options.h"

namespace {

using kltest::slurp;

const std::string kPage = std::string(KL_SOURCE_DIR) + "/tools/klhost/klhost.1";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of a section of the page, from its .SH line to the next.
std::vector<std::string> pageSection(const std::string& name) {
  std::vector<std::string> out;
  bool inside = false;
  for (const std::string& line : linesOf(slurp(kPage))) {
    if (line.rfind(".SH ", 0) == 0) inside = line == ".SH " + name;
    else if (inside) out.push_back(line);
  }
  return out;
}

// A line of roff as it reads: font changes dropped, "\-" a hyphen.
std::string roffText(std::string line) {
  line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(line, std::regex(R"(\\-)"), "-");
}

// The tag lines of a section: the line after each .TP.
std::vector<std::string> pageTags(const std::string& name) {
  const std::vector<std::string> lines = pageSection(name);
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == ".TP") out.push_back(roffText(lines[i + 1]));
  return out;
}

// The part of a help line before its description: "-p, --param NAME=VALUE".
std::vector<std::string> helpOptions() {
  std::vector<std::string> out;
  bool inside = false;
  for (const std::string& line : linesOf(klhost::helpText())) {
    if (line == "options:") inside = true;
    else if (line.empty()) inside = false;
    else if (inside) out.push_back(line.substr(line.find('-'), line.find("  ", line.find('-')) - line.find('-')));
  }
  return out;
}

using Parameter = std::tuple<std::string, std::string, std::string, std::string, bool>;  // key, name, default, range, integer

std::vector<Parameter> helpParameters() {
  const std::regex row(R"(^  (\S{4})  (\S.*\S) +(\S+)   (\S+?)( \(integer\))?$)");
  std::vector<Parameter> out;
  std::smatch m;
  for (const std::string& line : linesOf(klhost::helpText()))
    if (std::regex_match(line, m, row)) out.emplace_back(m[1], m[2], m[3], m[4], m[5].matched);
  return out;
}

std::vector<Parameter> pageParameters() {
  const std::vector<std::string> lines = pageSection("PARAMETERS");
  const std::regex tag(R"(^(\S{4}), (\S.*\S)$)"), body(R"(^Default (\S+), range (-?[0-9.]*\.\.-?[0-9.]*[0-9])(, an integer)?[.:].*$)");
  std::vector<Parameter> out;
  std::smatch t, b;
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    const std::string tagLine = roffText(lines[i + 1]), bodyLine = roffText(lines[i + 2]);
    if (lines[i] != ".TP") continue;
    EXPECT_TRUE(std::regex_match(tagLine, t, tag) && std::regex_match(bodyLine, b, body)) << tagLine << " / " << bodyLine;
    if (!t.empty() && !b.empty()) out.emplace_back(t[1], t[2], b[1], b[2], b[3].matched);
  }
  return out;
}

std::vector<std::string> helpExitCodes() {
  const std::string help = klhost::helpText();
  const size_t at = help.find("exit status:");
  const std::string line = help.substr(at, help.find('\n', at) - at);
  std::vector<std::string> out;
  const std::regex code(R"((\d+) [a-z])");
  for (std::sregex_iterator i(line.begin(), line.end(), code), end; i != end; ++i) out.push_back((*i)[1]);
  return out;
}

TEST(ManualPage, HoldsTheOptionsOfHelpInItsOrder) {
  const std::vector<std::string> help = helpOptions();
  ASSERT_GE(help.size(), 12u);
  EXPECT_EQ(help.front(), "-p, --param NAME=VALUE");
  EXPECT_EQ(pageTags("OPTIONS"), help);
}

TEST(ManualPage, HoldsTheParametersOfHelp) {
  const std::vector<Parameter> help = helpParameters();
  ASSERT_EQ(help.size(), 20u);
  EXPECT_EQ(pageParameters(), help);
}

TEST(ManualPage, HoldsTheExitCodesOfHelp) {
  const std::vector<std::string> help = helpExitCodes();
  EXPECT_EQ(help, (std::vector<std::string>{"0", "1", "2", "130"}));
  std::vector<std::string> page;
  for (const std::string& tag : pageTags("EXIT STATUS")) page.push_back(tag.substr(tag.find(' ') + 1));
  EXPECT_EQ(page, help);
}

TEST(ManualPage, ItsSynopsisHasTheUsagesOfHelp) {
  // One usage a line break (.br), its lines joined.
  std::vector<std::string> page{""};
  for (const std::string& line : pageSection("SYNOPSIS")) {
    if (line == ".br") page.emplace_back();
    else page.back() += (page.back().empty() ? "" : " ") + std::regex_replace(roffText(line), std::regex(R"(^\.B )"), "");
  }
  std::vector<std::string> help;
  for (const std::string& line : linesOf(klhost::usageText()))
    help.push_back(line.substr(line.find("klhost")));
  EXPECT_EQ(page, help);
}

}  // namespace
