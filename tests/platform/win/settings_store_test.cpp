// The settings store in place of the registry: keys, values, the file form
// and the file handling.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/win/module.h"
#include "platform/win/settings_store.h"
#include "tests/platform/win/temp_dir.h"

namespace {

using kltest::ScopedEnv;
using kltest::TempDir;
using win::SettingsData;
using win::SettingsHive;
using win::SettingsValue;

constexpr SettingsHive kUser = SettingsHive::CurrentUser;
constexpr SettingsHive kMachine = SettingsHive::LocalMachine;

// Each test's stores live in a folder of its own.
class SettingsStore : public testing::Test {
 protected:
  // Members are built in declaration order, so dir exists before the three ScopedEnv members read
  // its path.
  TempDir dir;
  ScopedEnv home{"HOME", dir.path().c_str()};
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  ScopedEnv machine{"KL_MACHINE_SETTINGS_DIR", (dir / "machine").c_str()};
};

SettingsValue text(const std::string& t) {
  // Leaves kind at its default, which these tests use as text; only number() sets the kind.
  SettingsValue v;
  v.text = t;
  return v;
}

SettingsValue number(uint32_t n) {
  SettingsValue v;
  v.kind = SettingsValue::Kind::Number;
  v.number = n;
  return v;
}

TEST_F(SettingsStore, FilesOfTheTwoStores) {
  // The user store lives under XDG_CONFIG_HOME/klsettings and the machine store directly in
  // KL_MACHINE_SETTINGS_DIR.
  EXPECT_EQ(win::settingsFilePath(kUser), dir / "config/klsettings/user.reg");
  EXPECT_EQ(win::settingsFilePath(kMachine), dir / "machine/machine.reg");
}

TEST_F(SettingsStore, MachineStoreBesideTheBinariesByDefault) {
  ScopedEnv noMachine("KL_MACHINE_SETTINGS_DIR", nullptr);
  EXPECT_EQ(win::settingsFilePath(kMachine),
            win::defaultMachineSettingsFolder(win::moduleFolderOf(reinterpret_cast<const void*>(&win::settingsFilePath))) +
                "/machine.reg");
  // A folder gets klsettings beside it only if that subfolder exists. Otherwise, and for an empty
  // folder, the result is /etc/klsettings, and a trailing slash changes nothing.
  EXPECT_EQ(win::defaultMachineSettingsFolder(dir.path()), "/etc/klsettings");  // no klsettings there
  ASSERT_EQ(mkdir((dir / "klsettings").c_str(), 0755), 0);
  EXPECT_EQ(win::defaultMachineSettingsFolder(dir.path()), dir / "klsettings");
  EXPECT_EQ(win::defaultMachineSettingsFolder(dir.path() + "/"), dir / "klsettings");
  EXPECT_EQ(win::defaultMachineSettingsFolder(""), "/etc/klsettings");
}

TEST_F(SettingsStore, MissingFileHasNoKeysAndAWriteCreatesIt) {
  const char* key = "SOFTWARE\\Maker\\Product";
  EXPECT_FALSE(win::settingsKeyExists(kUser, key));
  EXPECT_FALSE(win::settingsReadString(kUser, key, "Name"));
  // A read of a missing file does not create it.
  EXPECT_FALSE(kltest::exists(win::settingsFilePath(kUser)));

  ASSERT_TRUE(win::settingsWriteString(kUser, key, "Name", "100,50,800,600,1,0"));
  ASSERT_TRUE(win::settingsWriteNumber(kUser, key, "klskin", 42));
  // The empty value name is the key's default value, written as @ in the file.
  ASSERT_TRUE(win::settingsWriteString(kUser, key, "", "default"));
  EXPECT_EQ(win::settingsReadString(kUser, key, "Name"), std::optional<std::string>("100,50,800,600,1,0"));
  EXPECT_EQ(win::settingsReadNumber(kUser, key, "klskin"), std::optional<uint32_t>(42));
  EXPECT_EQ(win::settingsReadString(kUser, key, ""), std::optional<std::string>("default"));
  // The parents exist as the registry has them.
  EXPECT_TRUE(win::settingsKeyExists(kUser, "SOFTWARE"));
  // Writing a deep key creates every parent key as well.
  EXPECT_TRUE(win::settingsKeyExists(kUser, "SOFTWARE\\Maker"));
  EXPECT_FALSE(win::settingsKeyExists(kMachine, key));  // the stores are apart

  // Every key gets its own section, parents included, each after a blank line. A number is written
  // as dword with eight lowercase hex digits, so 42 gives 0000002a.
  EXPECT_EQ(kltest::slurp(win::settingsFilePath(kUser)),
            "# Settings store (in place of the registry). Rewritten whole by the programs that use it.\n"
            "\n[SOFTWARE]\n"
            "\n[SOFTWARE\\Maker]\n"
            "\n[SOFTWARE\\Maker\\Product]\n"
            "\"Name\"=\"100,50,800,600,1,0\"\n"
            "\"klskin\"=dword:0000002a\n"
            "@=\"default\"\n");
  struct stat st {};
  ASSERT_EQ(stat(win::settingsFilePath(kUser).c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsStore, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  ASSERT_TRUE(win::settingsWriteString(kUser, "Software\\A", "Value", "1"));
  ASSERT_TRUE(win::settingsWriteString(kUser, "SOFTWARE\\a", "VALUE", "2"));
  EXPECT_EQ(win::settingsReadString(kUser, "software\\A", "value"), std::optional<std::string>("2"));
  const std::string file = kltest::slurp(win::settingsFilePath(kUser));
  // Keys and value names match without case, but the file keeps the spelling of the first write,
  // Software and Value, while the value itself takes the later 2.
  EXPECT_NE(file.find("[Software\\A]\n\"Value\"=\"2\"\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("SOFTWARE"), std::string::npos);
}

TEST_F(SettingsStore, KindsDoNotMix) {
  ASSERT_TRUE(win::settingsWriteNumber(kUser, "K", "n", 7));
  ASSERT_TRUE(win::settingsWriteString(kUser, "K", "s", "7"));
  // A read asks for one kind, and a value of the other kind reads as absent.
  EXPECT_FALSE(win::settingsReadString(kUser, "K", "n"));
  EXPECT_FALSE(win::settingsReadNumber(kUser, "K", "s"));
  // Writing the other kind replaces the value.
  ASSERT_TRUE(win::settingsWriteString(kUser, "K", "n", "text"));
  EXPECT_EQ(win::settingsReadString(kUser, "K", "n"), std::optional<std::string>("text"));
  EXPECT_FALSE(win::settingsReadNumber(kUser, "K", "n"));
}

TEST_F(SettingsStore, CreateKeyAndDeleteValue) {
  EXPECT_TRUE(win::settingsCreateKey(kUser, "SOFTWARE\\Kelvane Studio\\Kelvane Dravel 2"));
  EXPECT_TRUE(win::settingsKeyExists(kUser, "SOFTWARE\\Kelvane Studio"));
  // Creating a key that already exists still succeeds.
  EXPECT_TRUE(win::settingsCreateKey(kUser, "SOFTWARE\\Kelvane Studio"));  // already there
  ASSERT_TRUE(win::settingsWriteString(kUser, "SOFTWARE", "x", "1"));
  // Deleting matches the name without case; the second delete fails because the value is gone.
  EXPECT_TRUE(win::settingsDeleteValue(kUser, "SOFTWARE", "X"));
  EXPECT_FALSE(win::settingsDeleteValue(kUser, "SOFTWARE", "x"));
  EXPECT_FALSE(win::settingsReadString(kUser, "SOFTWARE", "x"));
  // The key stays after its last value is removed.
  EXPECT_TRUE(win::settingsKeyExists(kUser, "SOFTWARE"));
}

TEST_F(SettingsStore, TextsRoundTripEscaped) {
  const std::string tricky = std::string("a\\b\"c\nd\re\tf\x01g\x7f h\xc3\xa9 [x] =\"") + "\\x41";
  ASSERT_TRUE(win::settingsWriteString(kUser, "K", "odd \"name\" \\ =", tricky));
  EXPECT_EQ(win::settingsReadString(kUser, "K", "odd \"name\" \\ ="), std::optional<std::string>(tricky));
  const std::string file = kltest::slurp(win::settingsFilePath(kUser));
  // Backslash, quote, CR, LF and tab get short escapes, and other control bytes get \x and two hex
  // digits. UTF-8 bytes, brackets and = are written raw. The literal "\\x41" is kept as text and
  // not turned into 'A'.
  EXPECT_NE(file.find("\"odd \\\"name\\\" \\\\ =\"=\"a\\\\b\\\"c\\nd\\re\\tf\\x01g\\x7f h\xc3\xa9 [x] =\\\"\\\\x41\"\n"),
            std::string::npos)
      << file;
}

TEST_F(SettingsStore, InvalidKeysNamesAndValuesAreRefused) {
  // Refused keys are empty, start or end with a backslash, have an empty part, hold a control
  // byte, or exceed 255 characters.
  for (const std::string& key : {std::string(""), std::string("\\A"), std::string("A\\"), std::string("A\\\\B"),
                                std::string("A\nB"), std::string(256, 'k'), std::string("A\x7f")}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(win::isValidSettingsKey(key));
    EXPECT_FALSE(win::settingsWriteString(kUser, key, "n", "v"));
    EXPECT_FALSE(win::settingsCreateKey(kUser, key));
  }
  EXPECT_TRUE(win::isValidSettingsKey(std::string(255, 'k')));
  EXPECT_TRUE(win::isValidSettingsKey("A [x] \"q\""));
  EXPECT_FALSE(win::settingsWriteString(kUser, "K", "bad\nname", "v"));
  EXPECT_FALSE(win::settingsWriteString(kUser, "K", "n", std::string("nul\0inside", 10)));
  // Every refusal happens before the file is touched.
  EXPECT_FALSE(kltest::exists(win::settingsFilePath(kUser)));  // nothing was written
}

TEST_F(SettingsStore, MachineWideStoreIsReadFromItsFolder) {
  mkdir((dir / "machine").c_str(), 0755);
  // An installer-written file with CRLF line ends and a ';' comment must still read.
  std::ofstream(dir / "machine/machine.reg") << "; written by an installer\r\n"
                                             << "[SOFTWARE\\Kelvane Studio\\Kelvane Dravel 2\\InstallPath]\r\n"
                                             << "@=\"/opt/kelvane/dravel2/\"\r\n";
  EXPECT_EQ(win::settingsReadString(kMachine, "SOFTWARE\\Kelvane Studio\\Kelvane Dravel 2\\InstallPath", ""),
            std::optional<std::string>("/opt/kelvane/dravel2/"));
  EXPECT_FALSE(win::settingsKeyExists(kUser, "SOFTWARE"));
}

TEST_F(SettingsStore, AFileThatCannotBeReadIsNeverReplaced) {
  const std::string path = win::settingsFilePath(kUser);
  ASSERT_TRUE(win::settingsWriteString(kUser, "K", "n", "v"));
  // Larger than the store reads: reads give nothing, writes refuse.
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    // The appended comment alone makes the file larger than kSettingsMaxFileSize.
    out << "# " << std::string(win::kSettingsMaxFileSize, 'x') << "\n";
  }
  const std::string before = kltest::slurp(path);
  EXPECT_FALSE(win::settingsReadString(kUser, "K", "n"));
  EXPECT_FALSE(win::settingsWriteString(kUser, "K", "n", "w"));
  // A refused write leaves the oversized file byte for byte as it was.
  EXPECT_EQ(kltest::slurp(path), before);
  // A folder where the file should be.
  ASSERT_EQ(remove(path.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  EXPECT_FALSE(win::settingsWriteString(kUser, "K", "n", "w"));
}

TEST_F(SettingsStore, WithoutHomeThereIsNoUserStore) {
  ScopedEnv h("HOME", nullptr);
  ScopedEnv c("XDG_CONFIG_HOME", nullptr);
  // Without HOME or XDG_CONFIG_HOME there is no user path at all, so every read and write fails.
  EXPECT_EQ(win::settingsFilePath(kUser), "");
  EXPECT_FALSE(win::settingsWriteString(kUser, "K", "n", "v"));
  EXPECT_FALSE(win::settingsReadString(kUser, "K", "n"));
}

TEST_F(SettingsStore, NoTemporaryFileIsLeft) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(win::settingsWriteNumber(kUser, "K", "n", uint32_t(i)));
  int entries = 0;
  // Each write leaves the store file and its lock file, and nothing else.
  for (const char* name : {"user.reg", "user.reg.lock"}) entries += kltest::exists(dir / "config/klsettings/" + name);
  EXPECT_EQ(entries, 2);
  std::string listing;
  if (DIR* d = opendir((dir / "config/klsettings").c_str())) {
    while (dirent* e = readdir(d)) listing += std::string(e->d_name) + " ";
    closedir(d);
  }
  // A write must not leave behind a temporary file, which would contain ".tmp-" in its name.
  EXPECT_EQ(listing.find(".tmp-"), std::string::npos) << listing;
}

TEST(SettingsData, ParsesWhatItCanAndSkipsTheRest) {
  // Lines are skipped one by one. That covers values before any key, dword text with more than 8
  // hex digits or none, unknown escapes, \x00, an unclosed quote, text after the closing quote, an
  // unquoted name, and values under an invalid key. Whitespace around lines is trimmed.
  const SettingsData d = SettingsData::parse(
      "# comment\n"
      "\"orphan\"=\"before any key\"\n"
      "[A]\n"
      "  \"ok\"=\"1\"   \n"
      "\"num\"=dword:FFFFFFFF\n"
      "\"toolong\"=dword:123456789\n"
      "\"nohex\"=dword:\n"
      "\"badescape\"=\"\\q\"\n"
      "\"nul\"=\"\\x00\"\n"
      "\"unclosed\"=\"abc\n"
      "\"trailing\"=\"x\" y\n"
      "noquote=\"x\"\n"
      "[\\bad]\n"
      "\"lost\"=\"under an invalid key\"\n"
      "[B] \n"
      "@=\"d\"\r\n"
      "[a]\n"
      "\"ok\"=\"2\"\n");
  // Only A and B count: [a] merges into A, and [\bad] is dropped with its values.
  EXPECT_EQ(d.keyCount(), 2u);
  ASSERT_TRUE(d.find("A", "ok"));
  EXPECT_EQ(d.find("A", "ok")->text, "2");  // a repeated key merges, the later value wins
  ASSERT_TRUE(d.find("A", "num"));
  EXPECT_EQ(d.find("A", "num")->number, 0xFFFFFFFFu);
  for (const char* name : {"orphan", "toolong", "nohex", "badescape", "nul", "unclosed", "trailing", "noquote", "lost"})
    EXPECT_FALSE(d.find("A", name)) << name;
  ASSERT_TRUE(d.find("B", ""));
  EXPECT_EQ(d.find("B", "")->text, "d");
  // What it writes reads back the same.
  const std::string once = d.format();
  EXPECT_EQ(SettingsData::parse(once).format(), once);
}

TEST(SettingsData, SetAndEraseInMemory) {
  SettingsData d;
  EXPECT_TRUE(d.set("X\\Y", "a", text("1")));
  EXPECT_TRUE(d.set("X\\Y", "b", number(2)));
  // Setting X\Y also creates X, found here without case.
  EXPECT_TRUE(d.hasKey("x"));
  EXPECT_TRUE(d.erase("X\\Y", "A"));
  EXPECT_FALSE(d.find("X\\Y", "a"));
  EXPECT_FALSE(d.set("X\\", "a", text("1")));
  // kSettingsMaxText is an inclusive limit: that many characters are allowed, one more is refused.
  EXPECT_FALSE(d.set("X", "a", text(std::string(win::kSettingsMaxText + 1, 'v'))));
  EXPECT_TRUE(d.set("X", "a", text(std::string(win::kSettingsMaxText, 'v'))));
}

}  // namespace
