// The plug-in's resources as a host reads them from the library file, and
// what the library exports.
#include "plugin/core/resources.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/host/filter.h"
#include "platform/win/bytes.h"
#include "platform/win/resource.h"
#include "plugin/core/filter_params.h"
#include "tests/platform/win/temp_dir.h"

namespace {

using host::fourCC;
// Path of the built plug-in library in the test binary directory. Every test in this file reads or
// loads this one file, so the library has to be built before these tests run.
const std::string kPlugin = std::string(KL_TEST_BIN_DIR) + "/kldravel2.8bf";

// Reads the resource table from the library file on each call. A failed read is recorded as a
// non-fatal failure that carries the reason, and an empty table is returned so the caller still
// gets something to search.
std::vector<win::Resource> fileResources() {
  std::string why;
  auto table = win::readModuleResources(kPlugin, &why);
  EXPECT_TRUE(table) << why;
  return table ? *table : std::vector<win::Resource>{};
}

// Compares the table read from the file with the one buildPluginResources makes in memory, entry
// by entry, on type and data. The ids are checked against fixed values instead: the first two
// entries use 16000 and the third uses kVersionResourceId.
TEST(PluginResources, TheLibraryCarriesTheBuiltTable) {
  std::string why;
  auto table = win::readModuleResources(kPlugin, &why);
  ASSERT_TRUE(table) << why;
  std::vector<uint8_t> built = plugin::buildPluginResources();
  auto expect = win::parseResourceTable(built.data(), built.size());
  ASSERT_TRUE(expect);
  // The count is pinned to three before the loop indexes entries 0 to 2 of both tables.
  ASSERT_EQ(table->size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*table)[i].type, (*expect)[i].type);
    EXPECT_EQ((*table)[i].id, i < 2 ? 16000 : plugin::kVersionResourceId);
    EXPECT_EQ((*table)[i].data, (*expect)[i].data);
  }
  // The file version 2.0.3.0.
  EXPECT_EQ((*table)[2].data, (std::vector<uint8_t>{0, 0, 2, 0, 0, 0, 3, 0}));
}

// Finds the property list by its type and id 16000 and parses it into nine entries in a fixed key
// order. It then checks the raw bytes of the small entries and the list header, decodes the
// entries into plug-in info, and checks each decoded field, including which image modes the enable
// expression admits.
TEST(PluginResources, PropertyListParsesBackToItsValues) {
  auto table = fileResources();
  const win::Resource* r = win::findResource(table, plugin::kPiplType, 16000);
  ASSERT_NE(r, nullptr);
  std::string why;
  auto props = win::parsePropertyList(r->data.data(), r->data.size(), &why);
  ASSERT_TRUE(props) << why;
  ASSERT_EQ(props->size(), 9u);
  const char* keys[] = {"kind", "name", "catg", "vers", "wx86", "mode", "hstm", "enbl", "flly"};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ((*props)[i].vendor, fourCC("8BIM"));
    // The cast turns each const char* back into a reference to a five-char array, the type a
    // literal such as "8BIM" has, so fourCC gets the same kind of argument as in the vendor check.
    // The message names the failing key.
    EXPECT_EQ((*props)[i].key, fourCC(*reinterpret_cast<const char(*)[5]>(keys[i]))) << keys[i];
    EXPECT_EQ((*props)[i].id, 0);
  }
  // Raw bytes of the small ones, as the list stores them.
  EXPECT_EQ((*props)[0].data, (std::vector<uint8_t>{'M', 'F', 'B', '8'}));
  // Read as a little-endian 32-bit word, these bytes give 0x00040000, the interfaceVersion that is
  // checked after decoding.
  EXPECT_EQ((*props)[3].data, (std::vector<uint8_t>{0, 0, 4, 0}));
  EXPECT_EQ((*props)[5].data, (std::vector<uint8_t>{0x10, 0, 0, 0}));
  // As a little-endian word this is 0x80, the filterFlags value that is checked after decoding.
  EXPECT_EQ((*props)[8].data, (std::vector<uint8_t>{0x80, 0, 0, 0}));
  // The list starts with version 1.0 and the count.
  EXPECT_EQ(std::vector<uint8_t>(r->data.begin(), r->data.begin() + 10),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 9, 0, 0, 0}));

  // Turns the nine raw entries into named fields. The checks below compare each field with the
  // value the build puts in.
  auto info = win::decodePluginInfo(*props, &why);
  ASSERT_TRUE(info) << why;
  EXPECT_EQ(info->kind, fourCC("8BFM"));
  EXPECT_EQ(info->name, "Kelvane Dravel 2...");
  EXPECT_EQ(info->category, "Kelvane Studio");
  EXPECT_EQ(info->interfaceVersion, 0x00040000u);
  EXPECT_EQ(info->entryPoint, "PluginMain");
  // Of the 32 bit positions only position 3 may be set. The loop checks that every other position
  // is clear and reports the position that fails.
  EXPECT_TRUE(win::modeBitSet(info->modeBits, 3));
  for (int m = 0; m < 32; ++m)
    if (m != 3) {
      EXPECT_FALSE(win::modeBitSet(info->modeBits, m)) << m;
    }
  ASSERT_TRUE(info->hasTerminology);
  EXPECT_EQ(info->terminology.version, 0);
  EXPECT_EQ(info->terminology.classId, fourCC("qv20"));
  EXPECT_EQ(info->terminology.eventId, fourCC("qv20"));
  EXPECT_EQ(info->terminology.terminologyId, 16000);
  const std::string& scope = info->terminology.scope;
  // The scope is checked by shape only: 36 characters, dashes at 8, 13, 18 and 23, and hex digits
  // elsewhere, the usual textual GUID grouping. Any value of that form passes, and the char is
  // widened to unsigned char first because isxdigit is undefined for negative values.
  ASSERT_EQ(scope.size(), 36u);
  for (size_t i = 0; i < 36; ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(scope[i], '-');
    else
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(scope[i]))) << scope;
  }
  EXPECT_EQ(info->enableExpression, "in (PSHOP_ImageMode, RGBMode, RGB48Mode)");
  EXPECT_EQ(info->filterFlags, 0x80u);
  // The enable expression admits 8- and 16-bit RGB and nothing else.
  for (int mode = 0; mode < 16; ++mode) {
    // Modes 0 to 15 are each tried at 8 bits, except mode 11, which is tried at 16 bits. A result
    // must be present, and only modes 3 and 11 may be accepted.
    auto ok = win::pluginAcceptsImage(*info, {mode, mode == 11 ? 16 : 8});
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, mode == 3 || mode == 11) << mode;
  }
}

// Reads the terminology resource field by field with a ByteReader. Each read advances the cursor,
// so the order of the statements is the layout: one missing or extra field shifts every later
// check. At the end the reader must not have failed and no bytes may be left, so trailing data
// also fails the test.
TEST(PluginResources, TerminologyByteForByte) {
  auto table = fileResources();
  const win::Resource* r = win::findResource(table, plugin::kAeteType, 16000);
  ASSERT_NE(r, nullptr);
  // Walk the bytes in the documented layout.
  win::ByteReader b(r->data.data(), r->data.size());
  EXPECT_EQ(b.i16(), 1);
  EXPECT_EQ(b.u8(), 1);
  EXPECT_EQ(b.u8(), 0);
  EXPECT_EQ(b.i16(), 0);
  EXPECT_EQ(b.i16(), 0);
  EXPECT_EQ(b.i16(), 1);  // suites
  EXPECT_EQ(b.pascalString(), "Kelvane Studio");
  EXPECT_EQ(b.pascalString(), "Kelvane Dravel 2");
  EXPECT_EQ(b.bytes(4), "02vq");  // codes stored reversed
  EXPECT_EQ(b.i16(), 1);
  EXPECT_EQ(b.i16(), 1);
  EXPECT_EQ(b.i16(), 1);  // events
  EXPECT_EQ(b.pascalString(), "Kelvane Dravel 2...");
  EXPECT_EQ(b.pascalString(), "Kelvane Dravel 2");
  EXPECT_EQ(b.bytes(4), "02vq");
  EXPECT_EQ(b.bytes(4), "02vq");
  EXPECT_EQ(b.bytes(4), "llun");
  EXPECT_EQ(b.pascalString(), "");
  EXPECT_EQ(b.i16(), 0);
  EXPECT_EQ(b.bytes(4), "RmI#");
  EXPECT_EQ(b.pascalString(), "");
  // Read unsigned because 0xB000 is above the int16 range and would come back negative from i16.
  EXPECT_EQ(b.u16(), 0xB000);
  // Twenty parameters follow, one for each entry of the names and keys tables below.
  EXPECT_EQ(b.i16(), 20);
  const char* names[] = {"Output mode",   "Colorspace",    "Dravel Size",      "Feature Boost", "Details Strength",
                         "Details Boost", "Details Size",  "Remove Small",     "Remove Weak",   "Brightness",
                         "Contrast",      "Saturation",    "Saturation Boost", "Edge Type",     "Edge on black",
                         "Edge Strength", "Edge Dravel",   "Reduce Weak",      "Reduce Small",  "Fatten Edge"};
  const char* keys[] = {"omd_", "scs_", "drsz", "ftbt", "dtk_", "dtbt", "dtlg", "dtsm", "dtth", "lb__",
                        "lk__", "sat_", "stbt", "dmd_", "dinv", "dk__", "ddrv", "dt__", "ds__", "eftn"};
  // Each parameter is a name, its key stored reversed, a four-byte type code, a description and a
  // 16-bit zero. The trace names the key so a failure shows which parameter broke.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(b.pascalString(), names[i]);
    std::string key = keys[i];
    // The expected bytes are the key reversed, so "omd_" is compared as "_dmo".
    EXPECT_EQ(b.bytes(4), std::string(key.rbegin(), key.rend()));
    // Indices 0, 1, 13 and 14 are output mode, colorspace, edge type and edge on black, the
    // integer parameters; the other sixteen take the other type code.
    bool integer = i == 0 || i == 1 || i == 13 || i == 14;
    EXPECT_EQ(b.bytes(4), integer ? "gnol" : "buod");
    EXPECT_EQ(b.pascalString(), i == 5 ? "Boost weak" : " ");
    EXPECT_EQ(b.i16(), 0);
  }
  // Three trailing 16-bit zeros close the resource before the end-of-data checks.
  EXPECT_EQ(b.i16(), 0);
  EXPECT_EQ(b.i16(), 0);
  EXPECT_EQ(b.i16(), 0);
  EXPECT_FALSE(b.failed());
  EXPECT_EQ(b.remaining(), 0u);
}

// Runs nm -D --defined-only on the library and keeps the third whitespace-separated field of each
// output line; lines with fewer fields are skipped. The defined dynamic symbols must be exactly
// PluginMain, and a non-zero pclose status, for example from a failed nm, fails the test.
TEST(PluginLibrary, ExportsExactlyPluginMain) {
  std::string cmd = "nm -D --defined-only '" + kPlugin + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream in(line);
    std::string addr, kind, name;
    if (in >> addr >> kind >> name) names.push_back(name);
  }
  ASSERT_EQ(pclose(p), 0);
  EXPECT_EQ(names, std::vector<std::string>{"PluginMain"});
}

// Each load of the plug-in library starts a fresh trace file.
TEST(PluginLibrary, EachLoadStartsANewTraceSession) {
  // HOME points at a fresh temp directory and the XDG variables are cleared, so the trace lands in
  // HOME/Documents. KLTRACE turns tracing on, and the Documents folder is created because nothing
  // is written without it.
  kltest::TempDir home;
  kltest::ScopedEnv h("HOME", home.path().c_str());
  kltest::ScopedEnv c("XDG_CONFIG_HOME", nullptr);
  kltest::ScopedEnv d("XDG_DOCUMENTS_DIR", nullptr);
  kltest::ScopedEnv t("KLTRACE", "1");
  mkdir((home / "Documents").c_str(), 0700);
  const std::string file = home / "Documents/kltrace.txt";
  // Counts the lines that contain the text by adding each line's bool result.
  auto count = [&](const std::string& what) {
    std::ifstream in(file);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.find(what) != std::string::npos;
    return n;
  };
  // Two loads, with the counts checked after each one. Seeing exactly one of each line after the
  // second load means the file was started afresh rather than appended to.
  for (int load = 0; load < 2; ++load) {
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here instead of
    // at the call.
    void* lib = dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<host::PluginEntry>(dlsym(lib, "PluginMain"));
    ASSERT_NE(entry, nullptr);
    intptr_t data = 0;
    int16_t result = 0;
    // A null record makes the entry trace its catch line and report kReportErrorStringErr.
    entry(host::kSelectorPrepare, nullptr, &data, &result);  // one traced call
    EXPECT_EQ(result, host::kReportErrorStringErr);
    ASSERT_EQ(dlclose(lib), 0);
    EXPECT_EQ(count("KM-App created new session"), 1);
    EXPECT_EQ(count("Kelvane Dravel - version:  - 2.0.3"), 1);
    EXPECT_EQ(count("KM catch - pFilterRecord == NULL in CMFCPlugInApp::Entry"), 1) << "load " << load;
  }
}

}  // namespace
