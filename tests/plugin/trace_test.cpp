/*
 * Tests the trace writer, which records only while KLTRACE is set, to Documents/kltrace.txt under
 * HOME. Each session start truncates the file, and each write appends a "label - value" line ended
 * by a newline. The fixture points HOME at a fresh temp directory and clears both XDG variables,
 * so only HOME decides the path.
 */
#include "plugin/core/trace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/platform/win/temp_dir.h"

namespace {

using kltest::ScopedEnv;
using kltest::TempDir;
using kltest::exists;
using kltest::slurp;


class TraceTest : public testing::Test {
 protected:
  TempDir home;
  ScopedEnv h{"HOME", home.path().c_str()};
  ScopedEnv c{"XDG_CONFIG_HOME", nullptr};
  ScopedEnv d{"XDG_DOCUMENTS_DIR", nullptr};
  std::string file = home / "Documents/kltrace.txt";
};

TEST_F(TraceTest, RecordsOnlyWithKltrace) {
  mkdir((home / "Documents").c_str(), 0700);
  {
    ScopedEnv off("KLTRACE", nullptr);
    plugin::traceStartSession("KM-App created");
    plugin::traceWriteInt("KM Selector", 3);
    EXPECT_FALSE(exists(file));
  }
  ScopedEnv on("KLTRACE", "");  // presence is what counts, not the value
  EXPECT_EQ(plugin::traceFilePath(), file);
  plugin::traceStartSession("KM-App created");
  plugin::traceWriteInt("KM Selector", -30904);
  plugin::traceWriteString("KM:Start()", "begin");
  plugin::traceWritePointer("KM:loadDLL()", nullptr);
  plugin::traceWriteDouble("KM value", 0.5);
  // A 5000-character value must be written whole, with no cut at some fixed line length.
  plugin::traceWriteString("KM long", std::string(5000, 'y').c_str());
  std::string expect = "KM-App created new session\nKM Selector - -30904\nKM:Start() - begin\nKM:loadDLL() - (nil)\n"
                       "KM value - 5.000000e-01\nKM long - " + std::string(5000, 'y') + "\n";
  EXPECT_EQ(slurp(file), expect);
  plugin::traceStartSession("again");  // a new session truncates
  EXPECT_EQ(slurp(file), "again new session\n");
}

// Without a Documents folder nothing is written, and the folder is not created either. Without
// HOME the path is empty, and a write then must simply return.
TEST_F(TraceTest, NothingIsWrittenWithoutADocumentsFolder) {
  ScopedEnv on("KLTRACE", "1");
  plugin::traceStartSession("KM-App created");
  plugin::traceWriteInt("KM Selector", 1);
  EXPECT_FALSE(exists(file));
  EXPECT_FALSE(exists(home / "Documents"));
  ScopedEnv noHome("HOME", nullptr);
  EXPECT_EQ(plugin::traceFilePath(), "");
  plugin::traceWriteInt("KM Selector", 1);
}

}  // namespace
