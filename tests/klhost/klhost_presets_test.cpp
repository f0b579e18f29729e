// klhost's presets and its version, as a person uses them: --preset by a
// look's name or a preset file, against the dialog's pick and OK and the
// engine called directly; --version from the plug-in file's version
// resource.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/win/resource.h"
#include "tests/klhost/klhost_runner.h"
#include "tools/presets/shipped_looks.h"

namespace {

// The build's own settings and presets, the user's settings in the test's folder.
std::vector<std::string> buildSettings(const TempDir& dir) {
  return {"XDG_CONFIG_HOME=" + dir.path(), "HOME=" + dir.path(), "!XDG_DOCUMENTS_DIR", "!KL_MACHINE_SETTINGS_DIR"};
}

std::vector<std::string> withDialog(std::vector<std::string> env, const std::string& script) {
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("KL_UI_SCRIPT=" + script);
  return env;
}

const presets::ShippedLook& shippedLook(const std::string& name) {
  for (const presets::ShippedLook& look : presets::shippedLooks())
    if (name == look.name) return look;
  throw std::runtime_error("no shipped look " + name);
}

// The looks in the dialog's list: one file each, named after it, listed in
// the byte order of the file names.
std::vector<std::string> listedLooks() {
  std::vector<std::string> names;
  for (const presets::ShippedLook& look : presets::shippedLooks()) names.push_back(look.name);
  std::sort(names.begin(), names.end());
  return names;
}

// A middle part of the bundled sample, small enough for sixteen runs.
FileImage sampleCrop() {
  const FileImage sample = readImage(kSample);
  return imageFrom(200, 134, 3, 8, [&](int32_t x, int32_t y, int c) { return sample.at(x + 200, y + 133, c); });
}

const host::Rect16 kCropRect{0, 0, 134, 200};

std::string presetDocument(const std::string& elements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<root>\r\n\t<KelvaneStudio>\r\n"
         "\t\t<KelvaneDravel Version=\"2.0.3\">\r\n" +
         elements + "\t\t</KelvaneDravel>\r\n\t</KelvaneStudio>\r\n</root>\r\n";
}

// Each shipped look by a name as a person may type it: the output is the
// one the dialog writes when that look is picked and OK pressed, and the
// engine's on the look's values from the table the files are made from.
TEST(KlhostPresets, EachShippedLookByNameIsTheDialogsPickAndOk) {
  TempDir dir;
  const FileImage src = sampleCrop();
  const std::string in = saved(dir, "in.png", src);
  const struct {
    const char* typed;
    const char* look;
  } cases[] = {
      {"Chalk on Black", "Chalk_on_Black"}, {"comic", "Comic"},           {"INK_LINES", "Ink_Lines"},
      {"oil painting", "Oil_Painting"},     {"Pastel", "Pastel"},         {"pencil Sketch", "Pencil_Sketch"},
      {"POSTER", "Poster"},                 {"watercolor_wash", "Watercolor_Wash"},
  };
  const std::vector<std::string> listed = listedLooks();
  ASSERT_EQ(listed.size(), std::size(cases));
  std::set<std::string> outputs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string index = std::to_string(std::find(listed.begin(), listed.end(), c.look) - listed.begin());
    const Outcome byName = klhost(dir, {"-q", "--preset", c.typed, in, dir / "preset.png"}, buildSettings(dir));
    ASSERT_EQ(byName.status, 0) << byName.err;
    const Outcome picked = klhost(dir, {"-q", "--dialog", in, dir / "dialog.png"},
                                  withDialog(buildSettings(dir), "select 1084 " + index + "; click 1"), {"", false, 0, 60});
    ASSERT_EQ(picked.status, 0) << picked.err;
    const std::string file = slurp(dir / "preset.png");
    EXPECT_TRUE(file == slurp(dir / "dialog.png"));
    EXPECT_EQ(toHostImage(readImage(dir / "preset.png")).data,
              toHostImage(expected(src, presets::valuesOf(shippedLook(c.look)), kCropRect)).data);
    outputs.insert(file);
  }
  EXPECT_EQ(outputs.size(), std::size(cases));  // every look is a look of its own
}

// A preset file by its path, -p settings over a preset, and files that
// cannot give one preset: each refused with what is wrong, nothing written.
TEST(KlhostPresets, PresetFilesAndSettingsOverAPreset) {
  TempDir dir;
  const FileImage src = pattern(60, 40, 3, 8);
  const std::string in = saved(dir, "in.png", src), out = dir / "out.png";
  std::ofstream(dir / "Mine.kpp") << presetDocument("\t\t\t<Mine Mod=\"1\" Disp=\"1\" LB=\"250\" SAT=\"1500\"/>\r\n");
  std::ofstream(dir / "Two.kpp") << presetDocument("\t\t\t<Other Mod=\"1\" Disp=\"1\" LB=\"-500\"/>\r\n"
                                                   "\t\t\t<Two Mod=\"1\" Disp=\"1\" SAT=\"2000\"/>\r\n");
  std::ofstream(dir / "Both.kpp") << presetDocument("\t\t\t<A Mod=\"1\" Disp=\"1\"/>\r\n\t\t\t<B Mod=\"1\" Disp=\"1\"/>\r\n");
  std::ofstream(dir / "Hidden.kpp") << presetDocument("\t\t\t<Hidden Mod=\"1\" Disp=\"0\" LB=\"250\"/>\r\n");
  std::ofstream(dir / "Cut.kpp") << "<?xml version=\"1.0\"?><root><KelvaneStudio>";
  mkdir((dir / "Folder.kpp").c_str(), 0700);
  plugin::FilterParams oil = presets::valuesOf(shippedLook("Oil_Painting"));
  plugin::FilterParams oilEdged = oil;
  plugin::setParam(oilEdged, *plugin::findParamByName("Edge Strength"), 2);
  plugin::setParam(oilEdged, *plugin::findParamByName("Output mode"), 1);
  const plugin::FilterParams mine = paramsWith({{"Brightness", 0.25}, {"Saturation", 1.5}});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    plugin::FilterParams want;
    Start start = {};
  };
  const Case runs[] = {
      {"a file by its path", {"--preset", dir / "Mine.kpp"}, mine},
      {"a file in the working folder", {"--preset", "mine.KPP"}, mine, {dir.path()}},
      {"a shipped file", {"--preset", std::string(KL_SOURCE_DIR) + "/plugin/presets/Oil_Painting.kpp"}, oil},
      {"of two presets, the one named after the file", {"--preset", dir / "Two.kpp"}, paramsWith({{"Saturation", 2}})},
      {"-p over a look", {"--preset", "oil painting", "-p", "Edge Strength=2", "-p", "omd_=1"}, oilEdged},
      {"-p before the look", {"-p", "Edge Strength=2", "--preset=Oil_Painting", "-p", "omd_=1"}, oilEdged},
  };
  std::ofstream(dir / "mine.KPP") << slurp(dir / "Mine.kpp");
  for (const Case& c : runs) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {in, out});
    const Outcome r = klhost(dir, args, buildSettings(dir), c.start);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(toHostImage(readImage(out)).data, toHostImage(expected(src, c.want, {0, 0, 40, 60})).data);
    unlink(out.c_str());
  }
  const struct {
    std::string file, message;
  } refused[] = {
      {dir / "None.kpp", dir / "None.kpp: cannot open: No such file or directory"},
      {dir / "Folder.kpp", dir / "Folder.kpp: is a folder, not a preset file"},
      {dir / "Both.kpp", dir / "Both.kpp: holds 2 presets (A, B) and none is named after the file"},
      {dir / "Hidden.kpp", dir / "Hidden.kpp: holds no preset that the dialog would list"},
      {dir / "Cut.kpp", dir / "Cut.kpp: not a preset file: "},
      // A shipped look's file name, in a folder without that file.
      {"Oil_Painting.kpp",
       "Oil_Painting.kpp: cannot open: No such file or directory; the listed look of that name is --preset Oil_Painting"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.file);
    const Outcome r = klhost(dir, {"-q", "--preset", c.file, in, out}, buildSettings(dir), {dir.path()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("klhost: " + c.message), std::string::npos) << r.err;
    EXPECT_FALSE(exists(out));
    EXPECT_EQ(temporariesIn(dir), 0);
  }
}

// Names that give no one look are bad usage, with the looks there are;
// --help lists the looks with their descriptions, or says why there are none.
TEST(KlhostPresets, AnUnknownNameListsTheLooksAndHelpListsThemToo) {
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(30, 20, 3, 8)), out = dir / "out.png";
  std::string looks;
  for (const std::string& name : listedLooks()) looks += (looks.empty() ? "" : ", ") + name;
  // A settings folder of the test's own: its install path names a presets
  // folder with two looks whose names differ only in case, and one naming none.
  mkdir((dir / "machine").c_str(), 0700);
  mkdir((dir / "empty").c_str(), 0700);
  mkdir((dir / "install").c_str(), 0700);
  mkdir((dir / "install/Presets").c_str(), 0700);
  std::ofstream(dir / "machine/machine.reg")
      << "[SOFTWARE\\Kelvane Studio\\Kelvane Dravel 2\\InstallPath]\n@=\"" << dir / "install" << "\"\n";
  std::ofstream(dir / "install/Presets/a.kpp") << presetDocument("\t\t\t<Soft Mod=\"1\" Disp=\"1\" LB=\"250\"/>\r\n");
  std::ofstream(dir / "install/Presets/b.kpp") << presetDocument("\t\t\t<soft Mod=\"1\" Disp=\"1\" LB=\"500\"/>\r\n");
  std::vector<std::string> own = buildSettings(dir), none = buildSettings(dir);
  own.back() = "KL_MACHINE_SETTINGS_DIR=" + dir / "machine";
  none.back() = "KL_MACHINE_SETTINGS_DIR=" + dir / "empty";
  const struct {
    const char* name;
    std::vector<std::string> args, env;
    int status;
    std::string message;
  } cases[] = {
      {"unknown", {"--preset", "Sepia", in, out}, buildSettings(dir), 2,
       "klhost: unknown preset 'Sepia'; the presets are " + looks + " (in "},
      {"alike in two looks", {"--preset", "SOFT", in, out}, own, 2,
       "klhost: preset 'SOFT' could be any of Soft, soft; give the name as the list writes it"},
      {"no install path", {"--preset", "Oil_Painting", in, out}, none, 2,
       "klhost: unknown preset 'Oil_Painting'; there are no presets (the machine-wide settings " + dir / "empty" +
           "/machine.reg name no install path)"},
      {"with --params", {"--preset", "Comic", "--params", dir / "p.txt", in, out}, buildSettings(dir), 2,
       "klhost: --preset and --params each give a whole script"},
      {"exactly as listed", {"-q", "--preset", "soft", in, out}, own, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = klhost(dir, c.args, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(exists(out), c.status == 0);
  }

  const Outcome help = klhost(dir, {"--help"}, buildSettings(dir));
  ASSERT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("presets (--preset NAME, from "), std::string::npos) << help.out;
  for (const std::string& name : listedLooks()) {
    const std::string line = "  " + name + std::string(17 - name.size(), ' ') + shippedLook(name).description + "\n";
    EXPECT_NE(help.out.find(line), std::string::npos) << line << help.out;
  }
  const Outcome noPresets = klhost(dir, {"--help"}, none);
  EXPECT_NE(noPresets.out.find("none, the machine-wide settings " + dir / "empty" + "/machine.reg name no install path"),
            std::string::npos)
      << noPresets.out;
}

uint32_t littleEndian32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
  return v;
}

// The resource table's entry of the version resource in a module file:
// the offset of its type field in the file, and of its data.
struct VersionEntry {
  size_t type = 0, data = 0;
};

VersionEntry versionEntryOf(const std::string& module) {
  const auto section = win::elfSection(reinterpret_cast<const uint8_t*>(module.data()), module.size(),
                                       win::kResourceSectionName);
  if (!section || section->size() < 16) return {};
  const size_t table = module.find(std::string(section->begin(), section->end()));
  if (table == std::string::npos) return {};
  const uint32_t count = littleEndian32(module, table + 8);
  for (uint32_t i = 0; i < count && 16 + size_t(i + 1) * 16 <= section->size(); ++i) {
    const size_t entry = table + 16 + size_t(i) * 16;
    if (littleEndian32(module, entry) == 0x56455253)  // 'VERS'
      return {entry, table + littleEndian32(module, entry + 8)};
  }
  return {};
}

// --version shows what the plug-in file's version resource holds: another
// version written there is shown, a file without one is refused.
TEST(KlhostPresets, VersionIsThePluginFilesVersionResource) {
  TempDir dir;
  const std::string plugin = slurp(kBin + "/kldravel2.8bf");
  const VersionEntry entry = versionEntryOf(plugin);
  ASSERT_NE(entry.type, 0u);
  std::string other = plugin, without = plugin;
  const char words[8] = {1, 0, 3, 0, 7, 0, 4, 0};  // 3 << 16 | 1 and 4 << 16 | 7, little-endian: 3.1.4.7
  std::memcpy(&other[entry.data], words, sizeof words);
  without[entry.type] = 'X';
  std::ofstream(dir / "other.8bf", std::ios::binary) << other;
  std::ofstream(dir / "without.8bf", std::ios::binary) << without;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--version"}, 0, "kldravel2.8bf 2.0.3\n", ""},
      {{"--plugin", dir / "other.8bf", "--version"}, 0, "other.8bf 3.1.4.7\n", ""},
      {{"--plugin", dir / "without.8bf", "--version"}, 1, "", "klhost: " + dir / "without.8bf" + ": no version resource\n"},
      {{"--version", "in.png"}, 2, "", "klhost: --version takes no files; extra argument: 'in.png'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome r = klhost(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
  }
}

// A --plugin path that names no regular file is refused at once, whatever
// is asked: a FIFO without a writer (whose plain open would wait for ever),
// a folder and a device. The run has a short time limit of its own: a wait
// ends it by SIGALRM.
TEST(KlhostPresets, APlugInPathThatIsNoRegularFileIsRefusedAtOnce) {
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(20, 10, 3, 8)), out = dir / "out.png";
  ASSERT_EQ(mkfifo((dir / "fifo.8bf").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "folder.8bf").c_str(), 0700), 0);
  const struct {
    std::string plugin, why;
  } paths[] = {{dir / "fifo.8bf", " is not a regular file"},
               {dir / "folder.8bf", " is a folder, not a file"},
               {"/dev/zero", " is not a regular file"}};
  const std::vector<std::vector<std::string>> asks = {{"--version"}, {"--about"}, {"-q", in, out}};
  for (const auto& p : paths)
    for (const auto& ask : asks) {
      SCOPED_TRACE(p.plugin + " " + ask[0]);
      std::vector<std::string> args = {"--plugin", p.plugin};
      args.insert(args.end(), ask.begin(), ask.end());
      const Outcome r = klhost(dir, args, {}, {"", false, 0, 10});
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.err, "klhost: not a filter plug-in: " + p.plugin + p.why + "\n");
      EXPECT_FALSE(exists(out));
      EXPECT_EQ(temporariesIn(dir), 0);
    }
}

// A folder no file can be created in, whoever runs the test: made
// read-only, or, where that does not stop the caller (root), a link to
// /sys. The system's reason goes into *reason.
bool makeUnwritableFolder(const std::string& folder, std::string* reason) {
  mkdir(folder.c_str(), 0700);
  chmod(folder.c_str(), 0555);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string probe = folder + "/probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return *reason = std::strerror(errno), true;
    close(fd);
    unlink(probe.c_str());
    rmdir(folder.c_str());
    symlink("/sys", folder.c_str());
  }
  return false;
}

// Messages that say what to do: each case with its exit status, its text,
// and nothing written.
TEST(KlhostPresets, MessagesSayWhatIsWrong) {
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(40, 30, 3, 8)), out = dir / "out.png";
  mkdir((dir / "machine").c_str(), 0700);
  mkdir((dir / "install").c_str(), 0700);
  std::ofstream(dir / "machine/machine.reg")
      << "[SOFTWARE\\Kelvane Studio\\Kelvane Dravel 2\\InstallPath]\n@=\"" << dir / "install" << "\"\n";
  const std::string presets = dir / "install/Presets";
  std::string reason;
  ASSERT_TRUE(makeUnwritableFolder(presets, &reason));
  std::vector<std::string> ownInstall = buildSettings(dir);
  ownInstall.back() = "KL_MACHINE_SETTINGS_DIR=" + dir / "machine";
  const std::string comic = std::string(KL_SOURCE_DIR) + "/plugin/presets/Comic.kpp";
  std::ofstream(dir / "look.txt") << "# saved\ndrsz doub 0.5\n";
  // An element name that would turn the terminal red and retitle it.
  std::ofstream(dir / "hostile.kpp") << "<?xml version=\"1.0\"?>\n<\x1b[31mred\x1b]0;title\x07>\n";
  mkdir((dir / "folder").c_str(), 0700);
  const struct {
    const char* name;
    std::vector<std::string> args, env;
    int status;
    std::string message;
    std::string cwd = {};
  } cases[] = {
      {"a preset file given to --params", {"--params", comic, in, out}, {}, 1,
       "klhost: " + comic + ": a preset file, not a descriptor file: replay it with --preset " + comic + "\n"},
      {"a descriptor file given to --preset", {"--preset", dir / "look.txt", in, out}, {}, 1,
       "klhost: " + dir / "look.txt" + ": a descriptor file, not a preset file: replay it with --params " +
           dir / "look.txt" + "\n"},
      {"a descriptor file given to --preset by its bare name", {"--preset", "look.txt", in, out}, buildSettings(dir), 2,
       "; the file look.txt is a descriptor file: replay it with --params look.txt\n", dir.path()},
      {"a preset file whose XML error holds control characters", {"--preset", dir / "hostile.kpp", in, out}, {}, 1,
       "klhost: " + dir / "hostile.kpp" + ": not a preset file: element <?[31mred?]0;title?> at byte"},
      {"a folder as the output", {in, dir / "folder"}, {}, 2,
       "klhost: the output " + dir / "folder" + " is a folder: name a file in it, such as " + dir / "folder" +
           "/NAME.png (or .jpg, .jpeg)\n"},
      {"an option with one dash", {"-preset", "Comic", in, out}, {}, 2,
       "klhost: unknown option '-preset'; did you mean --preset?\n"},
      {"an option with a letter too many", {"--presets=Comic", in, out}, {}, 2,
       "klhost: unknown option '--presets=Comic'; did you mean --preset?\n"},
      {"an option with a letter too few", {"--save-param", dir / "s.txt", in, out}, {}, 2,
       "klhost: unknown option '--save-param'; did you mean --save-params?\n"},
      {"a --plugin file that does not exist", {"--plugin", dir / "none.8bf", in, out}, {}, 1,
       "klhost: the plug-in " + dir / "none.8bf" + " does not exist\n"},
      {"four file arguments", {in, out, "c.png", "d.png"}, {}, 2,
       "klhost: expected only INPUT and OUTPUT; extra arguments: 'c.png', 'd.png'\n"},
      {"an unknown step of the dialog's script", {"--dialog", in, out}, withDialog(buildSettings(dir), "hover 1; click 2"),
       130,
       "ui script: 'hover 1': unknown step 'hover'; the steps are click, type, settext, select, slide, drag, focus, "
       "key, keydown, keyup, choose, answer, file, grab, wait\n"},
      {"a preset saved where the presets folder cannot be written", {"--dialog", in, out},
       withDialog(ownInstall, "wait 300; click 1093; choose 32779; type 1021 MyLook; click 1"), 130,
       "The preset could not be saved: cannot write " + presets + "/MyLook.kpp (cannot create a file in " + presets +
           ": " + reason + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = klhost(dir, c.args, c.env, {c.cwd, false, 0, 60});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Whatever the files hold, the terminal gets only lines of printable text.
    const auto control = [](char ch) { return (static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7F; };
    EXPECT_EQ(std::count_if(r.err.begin(), r.err.end(), control), 0) << r.err;
    EXPECT_FALSE(exists(out));
    EXPECT_EQ(temporariesIn(dir), 0);
  }
  EXPECT_FALSE(exists(dir / "s.txt"));
  EXPECT_FALSE(exists(presets + "/MyLook.kpp"));
}

}  // namespace
