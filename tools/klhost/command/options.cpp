/*
 * Turns the command line into Options and turns -p settings and descriptor files into descriptor
 * items for the plug-in. parseOptions walks the arguments once, collecting flags, repeated
 * NAME=VALUE settings and positional names, and checks how they combine only after the loop.
 * itemsOfSettings and readParamsFile resolve keys against the plug-in's parameter table without
 * regard to case and store the table's own key. mergeItems lays later items over earlier ones with
 * the same key. helpText builds its parameter list from the same table that settings are checked
 * against.
 */
#include "tools/klhost/command/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "plugin/core/filter_params.h"
#include "tools/klhost/command/descriptor_file.h"
#include "tools/klhost/command/preset_script.h"
#include "tools/klhost/process/quoted.h"

namespace klhost {

namespace {

// Needs the whole string to be a base-10 integer within lo..hi inclusive. strtoll still accepts
// leading whitespace and a sign, but "12abc" fails.
bool parseInt(const std::string& s, long long lo, long long hi, long long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (*end || errno || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Like parseInt, but for a finite real, so "inf", "nan" and overflowing values fail.
bool parseReal(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (*end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// "extra arguments: 'c.png', 'd.png'" for the arguments from `first` on;
// after the third, only how many more there are (a shell pattern may give
// thousands).
std::string extraArguments(const std::vector<std::string>& positional, size_t first) {
  // With positional c, d, e, f, g and first 0, this gives the first three quoted and then " and 2
  // more". Callers pass first no greater than positional.size().
  constexpr size_t kShown = 3;
  const size_t extra = positional.size() - first;
  std::string s = extra == 1 ? "extra argument: " : "extra arguments: ";
  for (size_t i = 0; i < extra && i < kShown; ++i) s += (i ? ", " : "") + quoted(positional[first + i]);
  if (extra > kShown) s += " and " + std::to_string(extra - kShown) + " more";
  return s;
}

// klhost's long options, for the nearest one to an unknown option.
constexpr const char* kLongOptions[] = {"--param", "--params", "--preset", "--save-params", "--rect",  "--dialog",
                                        "--plugin", "--progress", "--quiet", "--about", "--version", "--help"};

// Edits (a character put in, left out, changed, or two neighbours swapped)
// that turn a into b.
size_t editDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b. Row 0 and
  // column 0 count pure insertions and deletions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // A swap of two neighbours costs one edit, so "pramas" to "params" is 2 (ra/ar, ma/am)
      // rather than 4.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// "unknown option '-preset'; did you mean --preset?": the long option that
// the text before any '=', with one or two dashes, is nearest to, within
// one edit for a short name and two for a longer one.
std::string unknownOption(const std::string& option) {
  // "--pram=3" gives "pram". Stripping every leading dash lets "-preset" and "---preset" compare
  // like "--preset".
  std::string typed = option.substr(0, option.find('='));
  typed.erase(0, typed.find_first_not_of('-'));
  const std::string text = "unknown option " + quoted(option);
  // The 40-character cap keeps the distance table small for a long unknown argument.
  if (typed.empty() || typed.size() > 40) return text;
  std::string nearest;
  // best starts one past the allowed distance and only a strictly smaller one replaces it. "pram"
  // (4 characters) may be at most 1 edit from "param", and on a tie the earlier option in
  // kLongOptions wins.
  size_t best = typed.size() <= 4 ? 2 : 3;
  for (const char* name : kLongOptions) {
    // name + 2 skips the "--" so the bare names are compared.
    const size_t distance = editDistance(typed, name + 2);
    if (distance < best) best = distance, nearest = name;
  }
  return nearest.empty() ? text : text + "; did you mean " + nearest + "?";
}

// The parameter of a scripting key in any case ("DK__" is dk__): keys are
// lower case, a person may type or edit them otherwise.
const plugin::ParamInfo* paramOfKeyInAnyCase(host::DescriptorKey key) {
  host::DescriptorKey lower = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const uint32_t c = (key >> shift) & 0xFF;
    // Only ASCII A to Z are lowered; other bytes pass unchanged.
    lower = lower << 8 | (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return plugin::findParamByKey(lower);
}

std::string formatNumber(double v) {
  char b[32];
  // %g keeps six significant digits and drops trailing zeros: 0.5 prints "0.5" and 1000000 prints
  // "1e+06".
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

}  // namespace

std::string usageText() {
  return "usage: klhost [options] INPUT OUTPUT\n"
         "       klhost --about\n"
         "       klhost --version\n"
         "       klhost --help\n";
}

std::string helpText() {
  std::string s = usageText();
  s +=
      "\nFilters INPUT (PNG with 8 or 16 bits a channel, RGB, RGBA, grey or palette; or JPEG) with the\n"
      "Kelvane Dravel 2 filter plug-in, as a photo host replays a recorded script, and writes OUTPUT\n"
      "(.png, or .jpg/.jpeg at quality 95). INPUT - reads standard input. A picture tagged with an EXIF\n"
      "Orientation is turned upright as it is read; alpha, the ICC profile, the resolution, the EXIF, the\n"
      "XMP and the IPTC are kept (the EXIF without its thumbnail). A read-only OUTPUT, or a link to a\n"
      "read-only file, is refused, not replaced; OUTPUT - (standard output) is not supported.\n"
      "\noptions:\n"
      "  -p, --param NAME=VALUE  set one scripting parameter, by key or by name (repeatable)\n"
      "      --preset NAME|FILE  replay a preset: a look listed below or a .kpp file (-p settings win)\n"
      "      --params FILE       replay a descriptor file saved with --save-params (-p settings win)\n"
      "      --save-params FILE  save the descriptor the plug-in records at Finish\n"
      "      --rect X,Y,W,H      filter only this rectangle of the image, as a selection\n"
      "      --dialog            ask for the filter's dialog instead of replaying without it\n"
      "      --plugin PATH       the plug-in to run (default: kldravel2.8bf beside klhost)\n"
      "      --progress          show progress even when standard error is not a terminal\n"
      "  -q, --quiet             no progress and no summary\n"
      "      --about             show the plug-in's About text\n"
      "      --version           show the plug-in's version\n"
      "  -h, --help              this text\n"
      "\nparameters (key, name, default, range):\n";
  for (const plugin::ParamInfo& p : plugin::kParamTable) {
    char line[160];
    // A line longer than the 160-byte buffer is cut short by snprintf. The name is padded to 18
    // columns and the default right-aligned in 6.
    std::snprintf(line, sizeof line, "  %s  %-18s %6s   %s..%s%s\n", keyText(p.scriptKey).c_str(), p.termName,
                  formatNumber(p.defaultValue).c_str(), formatNumber(p.minValue).c_str(),
                  formatNumber(p.maxValue).c_str(), p.kind == plugin::ParamKind::Integer ? " (integer)" : "");
    s += line;
  }
  s +=
      "\n  Output mode: 0 Combine, 1 Base, 2 Edges. Colorspace: 0 RGB, 1 YCbCr.\n"
      "  Edge Type: 0 Color Edge-normal, 1 Color Edge-fine, 2 Color Line-normal, 3 Color Line-fine,\n"
      "             4 Mono Edge-normal, 5 Mono Edge-fine, 6 Mono Line-normal, 7 Mono Line-fine.\n"
      "  The defaults leave a photograph almost unchanged; for example\n"
      "    klhost -p \"Dravel Size=0.5\" -p \"Details Strength=0.5\" -p \"Edge Strength=1\" in.png out.png\n"
      "\nexit status: 0 done, 1 failed, 2 bad usage, 130 cancelled (Cancel in the dialog).\n"
      "  A Ctrl-C cancels too and ends klhost by SIGINT, which a shell shows as 130 (and stops its loop);\n"
      "  another signal ends it by that signal. Nothing is written either way.\n";
  return s + presetsHelpText();
}

Options parseOptions(const std::vector<std::string>& args) {
  Options o;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only a double-dash option takes an inline "=value". Otherwise the next argument is used,
    // even one starting with '-', and i is advanced past it.
    auto value = [&](const std::string& name) -> std::string {
      size_t eq = a.find('=');
      if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) return a.substr(eq + 1);
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      return args[++i];
    };
    auto nonEmpty = [&](const std::string& name) {
      std::string v = value(name);
      // This catches both "--preset=" and an empty next argument.
      if (v.empty()) throw UsageError(name + " needs a value, not an empty one");
      return v;
    };
    auto is = [&](const char* longName) {
      std::string n = longName;
      // The match must be exact or followed by '=', so "--params" is not taken for "--param".
      return a == n || (a.compare(0, n.size() + 1, n + "=") == 0);
    };
    if (a == "-p" || is("--param")) {
      std::string v = value("--param");
      size_t eq = v.find('=');
      // The split is at the first '=', so VALUE may itself hold '=', while an empty NAME is
      // refused. An empty VALUE gets through here and fails later in parseInt or parseReal.
      if (eq == std::string::npos || eq == 0) throw UsageError("--param wants NAME=VALUE, not " + quoted(v));
      o.sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (is("--params")) {
      o.paramsFile = nonEmpty("--params");
    } else if (is("--preset")) {
      o.preset = nonEmpty("--preset");
    } else if (is("--save-params")) {
      o.saveParams = nonEmpty("--save-params");
    } else if (is("--plugin")) {
      o.plugin = nonEmpty("--plugin");
    } else if (is("--rect")) {
      std::string v = value("--rect");
      long long n[4];
      size_t start = 0;
      for (int k = 0; k < 4; ++k) {
        // The last field is the rest of the string. "1,2,3" leaves an empty fourth field and
        // "1,2,3,4,5" a fourth of "4,5", and both fail parseInt.
        size_t comma = k < 3 ? v.find(',', start) : v.size();
        if (comma == std::string::npos || !parseInt(v.substr(start, comma - start), 0, 32767, &n[k]))
          throw UsageError("--rect wants X,Y,W,H with whole numbers 0 to 32767, not " + quoted(v));
        start = comma + 1;
      }
      // X and Y may be 0, but an empty rectangle is refused.
      if (n[2] < 1 || n[3] < 1) throw UsageError("--rect needs a width and height of at least 1");
      o.hasRect = true;
      o.rectX = int32_t(n[0]), o.rectY = int32_t(n[1]), o.rectW = int32_t(n[2]), o.rectH = int32_t(n[3]);
    } else if (a == "--dialog") {
      o.dialog = true;
    } else if (a == "--about") {
      o.about = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a == "--progress") {
      o.progress = true;
    } else if (a == "--") {
      // Everything after "--" is positional, even arguments that start with '-'.
      positional.insert(positional.end(), args.begin() + long(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError(unknownOption(a));
    } else {
      positional.push_back(a);
    }
  }
  // --help beats --about, which beats --version. The checks that follow, including the clash of
  // --preset and --params, are skipped for them.
  if (o.help || o.about || o.version) {
    const char* which = o.help ? "--help" : o.about ? "--about" : "--version";
    if (!positional.empty()) throw UsageError(std::string(which) + " takes no files; " + extraArguments(positional, 0));
    return o;
  }
  if (!o.preset.empty() && !o.paramsFile.empty())
    throw UsageError("--preset and --params each give a whole script; give one of them (and -p settings over it)");
  if (positional.empty()) throw UsageError("expected INPUT and OUTPUT");
  if (positional.size() == 1) throw UsageError("expected INPUT and OUTPUT; only " + quoted(positional[0]) + " is given");
  if (positional.size() > 2) throw UsageError("expected only INPUT and OUTPUT; " + extraArguments(positional, 2));
  o.input = positional[0];
  o.output = positional[1];
  return o;
}

std::vector<host::DescriptorItem> itemsOfSettings(const std::vector<std::pair<std::string, std::string>>& sets,
                                                  std::vector<std::string>* notes) {
  std::vector<host::DescriptorItem> items;
  for (const auto& s : sets) {
    host::DescriptorKey key = 0;
    // A four-character name is tried first as a key in any case; a name that is not a valid key,
    // or a key with no parameter, is looked up by name.
    const plugin::ParamInfo* info = parseKey(s.first, &key) ? paramOfKeyInAnyCase(key) : nullptr;
    if (!info) info = plugin::findParamByName(s.first);
    if (!info) throw UsageError("unknown parameter " + quoted(s.first) + " (klhost --help lists them)");
    host::DescriptorItem item;
    item.key = info->scriptKey;
    double v = 0;
    if (info->kind == plugin::ParamKind::Integer) {
      long long n;
      // Integer parameters take any int32. The parameter's own range only produces a note below,
      // not an error.
      if (!parseInt(s.second, INT32_MIN, INT32_MAX, &n))
        throw UsageError(std::string(info->termName) + " wants a whole number, not " + quoted(s.second));
      item.type = host::kTypeInteger;
      item.intValue = int32_t(n);
      v = double(n);
    } else {
      if (!parseReal(s.second, &v))
        throw UsageError(std::string(info->termName) + " wants a finite number, not " + quoted(s.second));
      item.type = host::kTypeFloat;
      item.floatValue = v;
    }
    if (notes && (v < info->minValue || v > info->maxValue))
      notes->push_back(std::string(info->termName) + " " + quoted(s.second) + " is outside " + formatNumber(info->minValue) +
                       ".." + formatNumber(info->maxValue) + "; the plug-in uses the nearest value in range");
    // Merging per setting means a repeated -p for one key keeps one item, in the place of the
    // first, with the last value.
    items = mergeItems(items, {item});
  }
  return items;
}

std::vector<host::DescriptorItem> readParamsFile(const std::string& path) {
  std::vector<int> lines;
  std::vector<host::DescriptorItem> items;
  try {
    items = readDescriptorFile(path, &lines);
  } catch (const DescriptorFileError&) {
    // Only a file that holds a listed preset gets the hint; any other failure is rethrown
    // unchanged.
    if (!holdsListedPreset(path)) throw;
    // --preset takes a path as a file when it holds a '/' or ends with .kpp.
    throw DescriptorFileError(path + ": a preset file, not a descriptor file: replay it with --preset " +
                              (namesPresetFile(path) ? path : "./" + path));
  }
  for (size_t i = 0; i < items.size(); ++i) {
    // lines[i] is the line of items[i], which readDescriptorFile fills one entry per item.
    const std::string where = path + " line " + std::to_string(lines[i]) + ": ";
    const plugin::ParamInfo* info = paramOfKeyInAnyCase(items[i].key);
    if (!info) throw DescriptorFileError(where + "unknown key " + quoted(keyText(items[i].key)) + " (klhost --help lists the keys)");
    // Integers widen to reals as the plug-in reads them; reals never narrow.
    if (info->kind == plugin::ParamKind::Integer && items[i].type != host::kTypeInteger)
      throw DescriptorFileError(where + "key " + quoted(keyText(items[i].key)) + " (" + info->termName +
                                ") wants type long, a whole number");
    // The key is replaced by the table's own, so "DRSZ" in a file is stored in the table's
    // lower-case form.
    items[i].key = info->scriptKey;
  }
  return items;
}

std::vector<host::DescriptorItem> mergeItems(std::vector<host::DescriptorItem> base,
                                             const std::vector<host::DescriptorItem>& later) {
  for (const host::DescriptorItem& l : later) {
    bool replaced = false;
    for (host::DescriptorItem& b : base)
      if (b.key == l.key) b = l, replaced = true;
    // A new key is appended, so keys from later stay in their given order after those of base.
    if (!replaced) base.push_back(l);
  }
  return base;
}

}  // namespace klhost
