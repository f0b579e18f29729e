// klhost as a person runs it: the program on image files, its exit status,
// its messages and what it writes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <jpeglib.h>
#include <zlib.h>

#include "plugin/core/filter_params.h"
#include "tests/klhost/hostile_images.h"
#include "tests/klhost/image_fixtures.h"
#include "tests/klhost/klhost_runner.h"
#include "tests/platform/win/temp_dir.h"
#include "tests/plugin/engine_reference.h"
#include "tools/klhost/command/descriptor_file.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/run/exit_guard.h"
#include "tools/klhost/run/host_run.h"

namespace {

TEST(Klhost, RunEqualsADirectEngineCallFor8And16Bits) {
  TempDir dir;
  for (int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    FileImage src = pattern(160, 96, 3, depth);
    std::string in = saved(dir, "in" + std::to_string(depth) + ".png", src);
    std::string out = dir / "out.png";
    Outcome r = klhost(dir, {"-q", "-p", "Dravel Size=0.5", "-p", "dtk_=0.5", "-p", "Edge Strength=1", in, out});
    ASSERT_EQ(r.status, 0) << r.err;
    FileImage got = readImage(out);
    FileImage want = expected(src, paramsWith({{"Dravel Size", 0.5}, {"Details Strength", 0.5}, {"Edge Strength", 1}}),
                              {0, 0, 96, 160});
    EXPECT_EQ(got.depth, depth);
    // Compared in the host's range, where the engine works.
    EXPECT_EQ(toHostImage(got).data, toHostImage(want).data);
  }
}

TEST(Klhost, AlphaIsKeptAndGreyIsFilteredAsRgb) {
  TempDir dir;
  FileImage src = pattern(40, 30, 4, 8);
  std::string in = saved(dir, "rgba.png", src), out = dir / "out.png";
  Outcome r = klhost(dir, {"-q", "-p", "lb__=0.2", in, out});
  ASSERT_EQ(r.status, 0) << r.err;
  FileImage got = readImage(out);
  ASSERT_EQ(got.channels, 4);
  EXPECT_EQ(toHostImage(got).data, toHostImage(expected(src, paramsWith({{"Brightness", 0.2}}), {0, 0, 30, 40})).data);
  for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(got.at(x, 3, 3), src.at(x, 3, 3));
}

TEST(Klhost, SavedDescriptorReplaysToTheSameImage) {
  TempDir dir;
  std::string in = saved(dir, "in.png", pattern(64, 48, 3, 8));
  Outcome a = klhost(dir, {"-q", "-p", "drsz=0.1", "-p", "Saturation=1.3", "-p", "omd_=1", "--save-params",
                           dir / "script.txt", in, dir / "a.png"});
  ASSERT_EQ(a.status, 0) << a.err;
  auto items = readDescriptorFile(dir / "script.txt");
  ASSERT_EQ(items.size(), 20u);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(items[i].key, plugin::kScriptWriteOrder[i]) << i;
  EXPECT_EQ(items[2].floatValue, 0.1);  // exactly the double given
  EXPECT_NE(slurp(dir / "script.txt").find("drsz doub 0.1\n"), std::string::npos);
  Outcome b = klhost(dir, {"-q", "--params", dir / "script.txt", in, dir / "b.png"});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(slurp(dir / "a.png"), slurp(dir / "b.png"));
  // The keys in upper case, as a person may type them, replay the same.
  std::string upper = slurp(dir / "script.txt");
  for (size_t i = 0, column = 0; i < upper.size(); ++i, ++column) {
    if (upper[i] == '\n') column = size_t(-1);
    if (column < 4) upper[i] = char(std::toupper(static_cast<unsigned char>(upper[i])));
  }
  ASSERT_NE(upper.find("\nDRSZ doub 0.1\n"), std::string::npos) << upper;
  std::ofstream(dir / "upper.txt") << upper;
  Outcome u = klhost(dir, {"-q", "--params", dir / "upper.txt", in, dir / "u.png"});
  ASSERT_EQ(u.status, 0) << u.err;
  EXPECT_EQ(slurp(dir / "a.png"), slurp(dir / "u.png"));
  // -p given with --params wins over the file.
  Outcome c = klhost(dir, {"-q", "--params", dir / "script.txt", "-p", "omd_=0", in, dir / "c.png"});
  ASSERT_EQ(c.status, 0) << c.err;
}

// A value outside its range, from -p or a --params file, runs at the
// nearest end of the range, and that end is what --save-params records.
TEST(Klhost, AValueOutOfRangeRunsAndIsSavedAtTheNearestEnd) {
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(48, 32, 3, 8));
  std::ofstream(dir / "far.txt") << "drsz doub 7\ndmd_ long 9\nlb__ doub -3\ndk__ doub 1\n";
  const std::vector<std::vector<std::string>> far = {
      {"-p", "drsz=7", "-p", "Edge Type=9", "-p", "lb__=-3", "-p", "dk__=1"},
      {"--params", dir / "far.txt"},
  };
  Outcome ends = klhost(dir, {"-q", "-p", "drsz=1", "-p", "Edge Type=7", "-p", "lb__=-1", "-p", "dk__=1", in,
                              dir / "ends.png"});
  ASSERT_EQ(ends.status, 0) << ends.err;
  for (const auto& settings : far) {
    SCOPED_TRACE(settings[0]);
    std::vector<std::string> args = settings;
    args.insert(args.end(), {"--save-params", dir / "saved.txt", in, dir / "far.png"});
    const Outcome r = klhost(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir / "far.png"), slurp(dir / "ends.png"));
    const std::string saved = slurp(dir / "saved.txt");
    for (const char* line : {"\ndrsz doub 1\n", "\ndmd_ long 7\n", "\nlb__ doub -1\n"})
      EXPECT_NE(saved.find(line), std::string::npos) << line << saved;
  }
}

TEST(Klhost, TheDialogListsTheShippedPresetsWithoutSetUp) {
  // Nothing set by hand: the machine settings beside the binaries name the
  // build tree's presets, which the list shows as thumbnails.
  TempDir dir;
  std::string in = saved(dir, "in.png", pattern(40, 30, 3, 8));
  ASSERT_EQ(mkdir((dir / "Documents").c_str(), 0755), 0);
  Outcome r = klhost(dir, {"-q", "--dialog", in, dir / "a.png"},
                     {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path(), "HOME=" + dir.path(),
                      "!XDG_DOCUMENTS_DIR", "!KL_MACHINE_SETTINGS_DIR", "KLTRACE=1", "KL_UI_SCRIPT=click 2"});
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err.find("registry"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("regitry"), std::string::npos) << r.err;
  const std::string trace = slurp(dir / "Documents/kltrace.txt");
  size_t thumbnails = 0;
  for (size_t at = trace.find("KM:loadThumbNails() - end for"); at != std::string::npos;
       at = trace.find("KM:loadThumbNails() - end for", at + 1))
    ++thumbnails;
  EXPECT_EQ(thumbnails, 8u) << trace.substr(0, 2000);
}

// A value under 1 typed key by key into either boost box of the dialog is
// what --save-params records, as typed.
TEST(Klhost, TheBoostBoxesSaveAValueUnderOneAsTyped) {
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(40, 30, 3, 8));
  const struct {
    const char* script;
    const char* line;
  } cases[] = {
      {"type 1004/1064 0.25; click 1", "\ndtbt doub 0.25\n"},
      {"type 1004/1064 0.75; click 1", "\ndtbt doub 0.75\n"},
      {"select 1014 1; type 1006/1050 0.25; click 1", "\nstbt doub 0.25\n"},
      {"select 1014 1; type 1006/1050 0.75; click 1", "\nstbt doub 0.75\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome r = klhost(dir, {"-q", "--dialog", "--save-params", dir / "saved.txt", in, dir / "out.png"},
                             {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path(),
                              "KL_MACHINE_SETTINGS_DIR=" + dir.path(), std::string("KL_UI_SCRIPT=") + c.script});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string saved = slurp(dir / "saved.txt");
    EXPECT_NE(saved.find(c.line), std::string::npos) << saved;
  }
}

TEST(Klhost, DialogRunsWithTheOptionAndOkStartsTheRun) {
  TempDir dir;
  FileImage src = pattern(40, 30, 3, 8);
  std::string in = saved(dir, "in.png", src);
  // Windows without a screen, settings of this test's own, and a script of
  // the window layer in place of a person.
  auto driven = [&](const std::string& script) {
    return std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path(),
                                    "KL_MACHINE_SETTINGS_DIR=" + dir.path(), "KL_UI_SCRIPT=" + script};
  };
  const host::Rect16 all{0, 0, 30, 40};
  // Without the option there is no dialog for the script to drive.
  Outcome r = klhost(dir, {"-q", in, dir / "a.png"}, driven("click 1021; click 1"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(toHostImage(readImage(dir / "a.png")).data, toHostImage(expected(src, paramsWith({}), all)).data);
  // With it: "Edges" chosen in the dialog, then OK; the run uses both the
  // script's value and the dialog's.
  r = klhost(dir, {"-q", "--dialog", "-p", "Edge Strength=1", in, dir / "b.png"}, driven("click 1021; click 1"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(toHostImage(readImage(dir / "b.png")).data,
            toHostImage(expected(src, paramsWith({{"Edge Strength", 1}, {"Output mode", 2}}), all)).data);
  // Cancel gives the host's cancel result and no output.
  r = klhost(dir, {"-q", "--dialog", in, dir / "c.png"}, driven("click 1018; click 2"));
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.signal, 0);  // an exit: Cancel is no Ctrl-C
  EXPECT_NE(r.err.find("cancelled; no output written"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(dir / "c.png"));
  // A script that leaves the dialog open ends it as Cancel instead of waiting.
  r = klhost(dir, {"-q", "--dialog", in, dir / "d.png"}, driven("grab " + dir / "shot.png"));
  EXPECT_EQ(r.status, 130) << r.err;
  FileImage shot = readImage(dir / "shot.png");
  EXPECT_EQ(shot.width, 967);  // the dialog's 645 x 347 dialog units
  EXPECT_EQ(shot.height, 563);
  // No display at all: a clear error, no output.
  r = klhost(dir, {"-q", "--dialog", in, dir / "e.png"},
             {"!QT_QPA_PLATFORM", "!DISPLAY", "!WAYLAND_DISPLAY", "XDG_CONFIG_HOME=" + dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(dir / "e.png"));
}

// A dialog without a screen is answered by its script or not shown at all:
// without a script klhost refuses it at once; a script that ends while a
// message box, the save dialog or the settings text is open, or that aims a
// step at the dialog while a message box or its popup menu covers it, ends
// the run as Cancel does. A run that waited would be ended by the time limit (status 142).
TEST(Klhost, DialogScriptsNeverWaitForAPerson) {
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(40, 30, 3, 8));
  // An install folder of the test's own with one user preset, and a file of
  // the same name to import over it.
  ASSERT_EQ(mkdir((dir / "machine").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "install").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "install/Presets").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "import").c_str(), 0755), 0);
  std::ofstream(dir / "machine/machine.reg")
      << "[SOFTWARE\\Kelvane Studio\\Kelvane Dravel 2\\InstallPath]\n@=\"" << dir / "install" << "\"\n";
  auto preset = [](const char* brightness) {
    return std::string("<root><KelvaneStudio><KelvaneDravel><Mine Mod=\"1\" Disp=\"1\" LB=\"") + brightness +
           "\"/></KelvaneDravel></KelvaneStudio></root>";
  };
  const std::string mine = preset("250");
  std::ofstream(dir / "install/Presets/Mine.kpp") << mine;
  std::ofstream(dir / "import/Mine.kpp") << preset("900");
  struct Case {
    std::string script;  // "!" for none
    int status;
    std::string message;
  };
  const std::string covered = " is open over the dialog; the script ends here";
  const Case cases[] = {
      {"!", 2, "set KL_UI_SCRIPT"},
      {"wait 300; click 1093; choose 32779; wait 300", 130, "cancelled; no output written"},  // save dialog
      {"wait 300; click 4; choose 32786", 130, "cancelled; no output written"},               // About box
      {"wait 300; click 4; choose 32798; wait 300", 130, "cancelled; no output written"},     // settings text
      {"", 130, "cancelled; no output written"},
      // A click meant for the dialog while a message box is open over it.
      {"wait 300; type 1004/1040 --1; focus 1004/1062; wait 300; click 2", 130,
       "'click 2': the message box \"Kelvane Dravel 2\" (\"Please enter a number.\")" + covered},
      {"wait 300; select 1084 0; click 1093; choose 32780; wait 300; click 1", 130,
       "'click 1': the message box \"Kelvane Dravel 2\" (\"Sure to delete the preset: Mine ?\")" + covered},
      {"wait 300; click 1093; choose 32781; file " + dir / "import/Mine.kpp" + "; wait 300; click 1", 130,
       "'click 1': the message box \"Kelvane Dravel 2\" (\"Preset exists! Do you want to overwrite?\")" + covered},
      // A click meant for the dialog's Cancel while its "Preset..." menu is
      // open, and a Delete chosen after it that must not be taken.
      {"wait 300; select 1084 0; click 1093; wait 300; click 2; choose 32780; answer 6", 130,
       "'click 2': the popup menu \"Preset\"" + covered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path(),
                                       "HOME=" + dir.path(), "KL_MACHINE_SETTINGS_DIR=" + dir / "machine",
                                       c.script == "!" ? "!KL_UI_SCRIPT" : "KL_UI_SCRIPT=" + c.script};
    Outcome r = klhost(dir, {"-q", "--dialog", in, dir / "out.png"}, env, {"", false, 0, 60});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.status == 130) {
      EXPECT_NE(r.err.find("cancelled; no output written"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(exists(dir / "out.png"));
    EXPECT_EQ(temporariesIn(dir), 0);
    EXPECT_EQ(slurp(dir / "install/Presets/Mine.kpp"), mine);  // neither hidden nor replaced
  }
}

// White pixels (edit boxes) in the tab control's area of a dialog picture:
// 241,250 285 x 95 dialog units.
int whiteInTabArea(const FileImage& shot) {
  int white = 0;
  for (int32_t y = 406; y < 560 && y < shot.height; ++y)
    for (int32_t x = 362; x < 788 && x < shot.width; ++x)
      white += shot.at(x, y, 0) == 255 && shot.at(x, y, 1) == 255 && shot.at(x, y, 2) == 255;
  return white;
}

TEST(Klhost, TheDialogsPagesShowTheirControlsAndTakeTypedValues) {
  TempDir dir;
  auto driven = [&](const std::string& script) {
    return std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path(),
                                    "KL_MACHINE_SETTINGS_DIR=" + dir.path(), "KL_UI_SCRIPT=" + script};
  };
  // Each tab shows its page: the edits of 7, 4 and 5 values.
  const int edits[3] = {7, 4, 5};
  std::vector<host::PixelBytes> areas;
  for (int tab = 0; tab < 3; ++tab) {
    SCOPED_TRACE(tab);
    const std::string shot = dir / ("page-" + std::to_string(tab) + ".png");
    Outcome r = klhost(dir, {"-q", "--dialog", kSample, dir / "o.png"},
                       driven("select 1014 " + std::to_string(tab) + "; grab " + shot));
    EXPECT_EQ(r.status, 130) << r.err;
    FileImage picture = readImage(shot);
    ASSERT_EQ(picture.width, 967);
    EXPECT_GT(whiteInTabArea(picture), edits[tab] * 400);
    areas.push_back(picture.data);
  }
  EXPECT_NE(areas[0], areas[1]);
  EXPECT_NE(areas[1], areas[2]);
  // A value typed into "Dravel Size" is taken when the edit loses the
  // focus, run with by OK and recorded as typed, with the values left alone
  // as they were (not the pages' floats widened, 0.30000001192092896 and
  // 0.20000000298023224): the same file and picture as the value given as
  // -p, and its replay the same picture again.
  Outcome r = klhost(dir, {"-q", "--dialog", "--save-params", dir / "p.txt", kSample, dir / "typed.png"},
                     driven("type 1004/1040 0.3; focus 1004/1062; click 1"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string saved = slurp(dir / "p.txt");
  EXPECT_NE(saved.find("drsz doub 0.3\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("dtlg doub 0.2\n"), std::string::npos) << saved;
  r = klhost(dir, {"-q", "-p", "Dravel Size=0.3", "--save-params", dir / "given.txt", kSample, dir / "given.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(saved, slurp(dir / "given.txt"));
  r = klhost(dir, {"-q", "--params", dir / "p.txt", kSample, dir / "replayed.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const host::PixelBytes typed = readImage(dir / "typed.png").data;
  EXPECT_EQ(typed, readImage(dir / "given.png").data);
  EXPECT_EQ(typed, readImage(dir / "replayed.png").data);
}

TEST(Klhost, EngineMissingOrWithoutItsExport) {
  TempDir dir;
  std::string in = saved(dir, "in.png", pattern(20, 20, 3, 8));
  // The plug-in alone in a folder: the engine is looked for there and only there.
  mkdir((dir / "alone").c_str(), 0700);
  std::string plugin = slurp(kBin + "/kldravel2.8bf");
  std::ofstream(dir / "alone/kldravel2.8bf", std::ios::binary) << plugin;
  Outcome r = klhost(dir, {"-q", "--plugin", dir / "alone/kldravel2.8bf", in, dir / "a.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot load klidravel20.dll"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(dir / "a.png"));
  // An engine library without klDravelRGB2 beside it.
  std::ofstream(dir / "alone/libklidravel20.so", std::ios::binary) << slurp(KL_FAKE_ENGINE);
  r = klhost(dir, {"-q", "--plugin", dir / "alone/kldravel2.8bf", in, dir / "a.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot get klDravelRGB2"), std::string::npos) << r.err;
  // Not a plug-in at all.
  r = klhost(dir, {"-q", "--plugin", KL_FAKE_ENGINE, in, dir / "a.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not a filter plug-in"), std::string::npos) << r.err;
}

// The plug-in loads while the image is read; a plug-in whose property list
// is sound but whose library cannot be loaded (here: built for another
// machine) is still what a run reports, whatever else fails beside it.
TEST(Klhost, APlugInThatCannotLoadIsReportedBeforeOtherFailures) {
  TempDir dir;
  std::string in = saved(dir, "in.png", pattern(20, 20, 3, 8));
  std::string plugin = slurp(kBin + "/kldravel2.8bf");
  ASSERT_GT(plugin.size(), 0x14u);
  plugin[0x12] = char(183), plugin[0x13] = 0;  // e_machine: AArch64
  std::ofstream(dir / "other.8bf", std::ios::binary) << plugin;
  std::ofstream(dir / "bad.params") << "not a descriptor line\n";
  const std::vector<std::vector<std::string>> runs = {
      {in, dir / "a.png"},
      {dir / "missing.png", dir / "a.png"},
      {"--params", dir / "bad.params", in, dir / "a.png"},
  };
  for (const auto& args : runs) {
    std::vector<std::string> all{"-q", "--plugin", dir / "other.8bf"};
    all.insert(all.end(), args.begin(), args.end());
    Outcome r = klhost(dir, all);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("cannot load the plug-in"), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_FALSE(exists(dir / "a.png"));
    EXPECT_EQ(temporariesIn(dir), 0);
  }
}

// The first Ctrl-C while the plug-in runs ends klhost at once, with nothing
// written: during the filter without waiting for the tiles the engine began
// (the hook that sends it holds its tile for 120 s), and under the dialog
// while its first picture renders (the hook holds the plug-in's request for
// pixels) or once it shows (the script's next step, OK, comes 120 s later).
// A run that waited would meet the time limit of 60 s first (status 142).
TEST(Klhost, CtrlCWhileThePlugInRunsEndsTheRunAtOnce) {
  TempDir dir;
  const std::string wide = saved(dir, "wide.png", pattern(2700, 24, 3, 8));  // several tiles across
  const std::string in = saved(dir, "in.png", pattern(900, 600, 3, 8));
  const std::string shot = dir / "shot.png";
  auto dialog = [&](const std::string& script) {
    return std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path(),
                                    "KL_MACHINE_SETTINGS_DIR=" + dir.path(), "KL_UI_SCRIPT=" + script};
  };
  auto with = [](std::vector<std::string> env, std::initializer_list<std::string> more) {
    env.insert(env.end(), more);
    return env;
  };
  // Sends one Ctrl-C once the dialog has shown and taken its picture.
  auto interruptOnceShown = [&](pid_t pid) {
    for (int i = 0; i < 6000 && !exists(shot); ++i) usleep(10000);
    kill(pid, SIGINT);
  };
  struct Case {
    const char* name;
    std::vector<std::string> args, env;
    std::function<void(pid_t)> act;
  };
  const Case cases[] = {
      {"filter", {"-q", wide}, {"KLHOST_TEST_INTERRUPT_AT_PROGRESS=2"}, {}},
      {"filter, its tile held", {"-q", wide}, {"KLHOST_TEST_INTERRUPT_AT_PROGRESS=2", "KLHOST_TEST_HOLD_AFTER_INTERRUPT=120"},
       {}},
      {"filter with progress, its tile held", {"--progress", wide},
       {"KLHOST_TEST_INTERRUPT_AT_PROGRESS=2", "KLHOST_TEST_HOLD_AFTER_INTERRUPT=120"}, {}},
      {"dialog rendering its first picture", {"-q", "--dialog", in},
       with(dialog("wait 120000; click 1"), {"KLHOST_TEST_INTERRUPT_AT_REQUEST=1", "KLHOST_TEST_HOLD_AFTER_INTERRUPT=120"}),
       {}},
      {"dialog shown", {"-q", "--dialog", in}, dialog("grab " + shot + "; wait 120000; click 1"), interruptOnceShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / "out.png") << "old";
    std::vector<std::string> args = c.args;
    args.push_back(dir / "out.png");
    const Outcome r = klhost(dir, args, c.env, {"", false, 0, 60, c.act});
    EXPECT_EQ(r.signal, SIGINT) << r.err;
    EXPECT_NE(r.err.find("klhost: cancelled; no output written\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("%klhost"), std::string::npos) << r.err;  // not on the progress line
    EXPECT_EQ(slurp(dir / "out.png"), "old");
    EXPECT_EQ(temporariesIn(dir), 0);
    unlink(shot.c_str());
  }
}

// A Ctrl-C at a terminal goes to the whole foreground process group: to a
// shell's loop of klhost runs too. klhost cleans up and ends by SIGINT, so
// the shell sees the Ctrl-C end it and stops the loop (an exit with 130
// would tell the shell that klhost handled the Ctrl-C, and the loop would
// go on). The loop runs in a session of its own, the Ctrl-C sent to its
// group by the first run's test build during its filter.
TEST(Klhost, CtrlCToAShellLoopStopsTheLoop) {
  TempDir dir;
  const std::string in = saved(dir, "wide.png", pattern(2700, 24, 3, 8));  // several tiles: progress calls
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0700), 0);
  const std::string errFile = dir / "loop.err";
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    for (int sig = 1; sig <= SIGRTMAX; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(e, STDERR_FILENO);
    setenv("KLHOST_TEST_INTERRUPT_AT_PROGRESS", "2", 1);
    setenv("KLHOST_TEST_INTERRUPT_GROUP", "1", 1);
    alarm(120);  // a loop that waited would end by SIGALRM
    const std::string program = kBin + "/klhost_testbuild";
    execl("/bin/bash", "bash", "-c",
          "for f in a b c; do echo \"$f\" >> \"$1/runs\"; \"$2\" -q \"$3\" \"$1/out/$f.png\"; done", "bash",
          dir.path().c_str(), program.c_str(), in.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string err = slurp(errFile);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << ": " << err;
  EXPECT_EQ(slurp(dir / "runs"), "a\n");
  EXPECT_EQ(err, "klhost: cancelled; no output written\n");
  EXPECT_TRUE(namesIn(dir.path() + "/out").empty());
}

// A signal that ends klhost while its progress shows ends the progress
// line first, so the shell's prompt starts on a line of its own.
TEST(Klhost, ASignalDuringTheProgressEndsItsLine) {
  TempDir dir;
  const std::string in = saved(dir, "wide.png", pattern(2700, 24, 3, 8));
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const Outcome r = klhost(dir, {"--progress", in, dir / "out.png"},
                             {"KLHOST_TEST_INTERRUPT_AT_PROGRESS=2", "KLHOST_TEST_SIGNAL=" + std::to_string(sig)},
                             {"", false, 0, 60});
    EXPECT_EQ(r.signal, sig) << r.err;
    ASSERT_NE(r.err.find("filtering"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.back(), '\n') << r.err;
    EXPECT_EQ(r.err.find("%klhost"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir / "out.png"));
    EXPECT_EQ(temporariesIn(dir), 0);
  }
}

TEST(Klhost, SelectionChangesOnlyItsRectangle) {
  TempDir dir;
  FileImage src = pattern(90, 60, 3, 16);
  std::string in = saved(dir, "in.png", src);
  Outcome r = klhost(dir, {"-q", "--rect", "10,5,50,40", "-p", "Brightness=-0.5", in, dir / "out.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  FileImage got = readImage(dir / "out.png");
  FileImage want = expected(src, paramsWith({{"Brightness", -0.5}}), {5, 10, 45, 60});
  EXPECT_EQ(got.data, want.data);  // outside: the file's exact samples
  r = klhost(dir, {"-q", "--rect", "50,5,50,40", in, dir / "bad.png"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("reaches outside"), std::string::npos);
}

TEST(Klhost, FilesAreCheckedAndTheInputIsNeverModified) {
  TempDir dir;
  std::string in = saved(dir, "in.png", pattern(30, 20, 3, 8));
  const std::string before = slurp(in);
  Outcome r = klhost(dir, {"-q", in, in});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("names the input"), std::string::npos);
  symlink(in.c_str(), (dir / "link.png").c_str());
  EXPECT_EQ(klhost(dir, {"-q", in, dir / "link.png"}).status, 2);
  EXPECT_EQ(klhost(dir, {"-q", in, dir / "out.tif"}).status, 2);
  EXPECT_EQ(klhost(dir, {"-q", "-p", "nonsense=1", in, dir / "o.png"}).status, 2);
  EXPECT_EQ(klhost(dir, {"-q", in}).status, 2);
  EXPECT_EQ(klhost(dir, {"-q", dir / "none.png", dir / "o.png"}).status, 1);
  EXPECT_EQ(before, slurp(in));

  std::ofstream(dir / "cut.png", std::ios::binary) << before.substr(0, before.size() / 2);
  r = klhost(dir, {"-q", dir / "cut.png", dir / "o.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("damaged PNG"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(dir / "o.png"));

  std::ofstream(dir / "bad.txt") << "drsz doub nope\n";
  r = klhost(dir, {"-q", "--params", dir / "bad.txt", in, dir / "o.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
}

// A file made read-only is kept: an output or a --save-params file the user
// may not write, or a link to one, is refused before any work (the input, a
// FIFO no one writes, is not even opened), and all are left as they were,
// as cp leaves them; a link to a file the user may write is replaced by the
// new file, its target left as it was. Root may replace a read-only file,
// as cp lets root write it: when the tests run as root, klhost runs as an
// unprivileged user for the refusals.
TEST(Klhost, AReadOnlyOutputIsRefusedAndLeftAsItWas) {
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(30, 20, 3, 8));
  const std::string keep = saved(dir, "keep.png", pattern(8, 8, 3, 8));
  const std::string params = dir / "params.txt", fifo = dir / "fifo.png";
  std::ofstream(params) << "# kept\n";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string keptImage = slurp(keep), keptParams = slurp(params);
  const std::string keepLink = dir / "keep-link.png", free = dir / "free.png", freeLink = dir / "free-link.png";
  ASSERT_EQ(symlink(keep.c_str(), keepLink.c_str()), 0);
  std::ofstream(free) << "free";
  ASSERT_EQ(symlink(free.c_str(), freeLink.c_str()), 0);
  chmod(keep.c_str(), 0444);
  chmod(params.c_str(), 0444);
  auto modeOf = [](const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
  };
  Start start;
  start.timeLimit = 60;  // a run that opened the FIFO would wait until then
  if (geteuid() == 0) {
    Outcome r = klhost(dir, {"-q", in, keep});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readImage(keep).width, 30);
    EXPECT_EQ(modeOf(keep), 0444u);
    std::ofstream(keep, std::ios::binary) << keptImage;
    const passwd* nobody = getpwnam("nobody");
    start.user = nobody ? nobody->pw_uid : 65534;
    start.group = nobody ? nobody->pw_gid : 65534;
    for (const std::string& path : {dir.path(), in, keep, params, fifo, free})
      ASSERT_EQ(chown(path.c_str(), start.user, start.group), 0) << path;
  }
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-q", fifo, keep}, keep + " is read-only; nothing written"},
      {{"-q", "--save-params", params, fifo, dir / "out.png"}, params + " is read-only; nothing written"},
      {{"-q", fifo, keepLink}, keepLink + " is a link to a read-only file; nothing written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome r = klhost(dir, c.args, {}, start);
    if (r.status == kCannotChangeUser) GTEST_SKIP() << "klhost cannot run as user " << start.user;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "klhost: " + c.message + "\n");
    EXPECT_EQ(slurp(keep), keptImage);
    EXPECT_EQ(slurp(params), keptParams);
    EXPECT_EQ(modeOf(keep), 0444u);
    EXPECT_EQ(modeOf(params), 0444u);
    EXPECT_FALSE(exists(dir / "out.png"));
    EXPECT_EQ(temporariesIn(dir), 0);
    struct stat st {};
    EXPECT_TRUE(lstat(keepLink.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  }
  const Outcome r = klhost(dir, {"-q", in, freeLink}, {}, start);
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st {};
  EXPECT_TRUE(lstat(freeLink.c_str(), &st) == 0 && S_ISREG(st.st_mode));
  EXPECT_EQ(readImage(freeLink).width, 30);
  EXPECT_EQ(slurp(free), "free");
}

// "-" as the input reads standard input, here a pipe: the picture is the
// one the file gives, and messages name it "standard input"; nothing, or
// what is no picture, is refused so.
TEST(Klhost, ADashReadsStandardInput) {
  TempDir dir;
  // klhost on "-", its standard input a pipe the test writes `content` into.
  // `more`: the writer stays open after the content, as one with more to come.
  auto fromPipe = [&dir](const std::string& content, const std::string& output,
                         const std::vector<std::string>& env = {}, bool more = false) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return Outcome{};
    Start start;
    start.timeLimit = 60;
    start.standardInput = ends[0];
    start.whileRunning = [&](pid_t) {
      close(ends[0]);
      EXPECT_EQ(write(ends[1], content.data(), content.size()), ssize_t(content.size()));
      if (!more) close(ends[1]);
    };
    const Outcome r = klhost(dir, {"-q", "-", output}, env, start);
    if (more) close(ends[1]);
    return r;
  };
  const FileImage src = pattern(40, 30, 3, 8);
  const std::string in = saved(dir, "in.png", src);
  for (const std::string format : {"png", "jpg"}) {
    SCOPED_TRACE(format);
    const std::string file = format == "png" ? in : dir / "in.jpg";
    if (format == "jpg") writeImage(file, src, FileFormat::Jpeg);
    const Outcome r = fromPipe(slurp(file), dir / "out.png");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(toHostImage(readImage(dir / "out.png")).data,
              toHostImage(expected(readImage(file), paramsWith({}), {0, 0, 30, 40})).data);
  }
  for (const auto& [content, refusal] : {std::make_pair(std::string("not a picture"), "standard input: not a PNG or JPEG file"),
                                         std::make_pair(std::string(), "standard input is empty")}) {
    SCOPED_TRACE(refusal);
    const Outcome r = fromPipe(content, dir / "bad.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "klhost: " + std::string(refusal) + "\n");
    EXPECT_FALSE(exists(dir / "bad.png"));
    EXPECT_EQ(temporariesIn(dir), 0);
  }
  // A piped JPEG is held whole before its header is read: past the memory
  // allowed it is refused as it is read, without waiting for the rest.
  // It is read in pieces of 64 KB: two of them pass the allowance, and
  // what is left of the bytes written then fits in the pipe.
  std::string jpeg = slurp(dir / "in.jpg");
  jpeg.resize(150000, '\0');
  const Outcome beyond = fromPipe(jpeg, dir / "beyond.png", {"KLHOST_TEST_MEMORY_ALLOWANCE=100000"}, true);
  EXPECT_EQ(beyond.status, 1);
  EXPECT_EQ(beyond.err.rfind("klhost: standard input needs about ", 0), 0u) << beyond.err;
  EXPECT_FALSE(exists(dir / "beyond.png"));
}

// A picture whose least need is above the memory the process may have is
// refused before its pixels are decoded, with both said; one within it reads.
// The allowance is the test build's, in place of the machine's. The need is
// 12 bytes a pixel filtered at 8 bits, 6 of them for a pixel not filtered,
// the engine's 128 bytes a pixel of one tile where it paints (here the whole
// 1000 x 1000; not for the colour adjustment alone, the defaults), and while a multi-scan JPEG is decoded, its coefficients (64
// of 2 bytes a block) and the decoded samples. Under an address-space limit
// the run's libraries and the engine's stacks count too, a plug-in that
// cannot be loaded under it is said so, and a run within one is written
// whole.
TEST(Klhost, APictureTheMachineCannotHoldIsRefusedBeforeItIsRead) {
  TempDir dir;
  const FileImage picture = pattern(1000, 1000, 3, 8);
  const std::string png = saved(dir, "in.png", picture), out = dir / "out.png";
  const std::vector<uint8_t> samples(picture.data.begin(), picture.data.end());
  const std::string progressive = dir / "p.jpg", baseline = dir / "b.jpg", padded = dir / "padded.jpg";
  for (const auto& [path, coding] : {std::make_pair(progressive, JpegCoding::Progressive),
                                     std::make_pair(baseline, JpegCoding::Baseline)}) {
    const std::vector<uint8_t> file = libjpegFile(samples, 1000, 1000, 3, JCS_RGB, coding, {}, {1, 1});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
  }
  // A JPEG is held whole while it is decoded: 80 MB of comments, counted
  // twice, would ask for more than 220 MiB of address space.
  const std::vector<uint8_t> paddedFile =
      kltest::withComments(libjpegFile(samples, 1000, 1000, 3, JCS_RGB, JpegCoding::Baseline), 80000000);
  std::ofstream(padded, std::ios::binary).write(reinterpret_cast<const char*>(paddedFile.data()), long(paddedFile.size()));
  const std::string low = "KLHOST_TEST_MEMORY_ALLOWANCE=" + std::to_string(8 << 20);
  const std::string high = "KLHOST_TEST_MEMORY_ALLOWANCE=" + std::to_string(256 << 20);
  const std::vector<std::string> corner = {"--rect", "0,0,10,10"};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string allowance;
    std::string refusal;  // the start of it; empty: read and filtered
    rlim_t addressLimit = 0;
    std::string end = "this machine allows 0.0078 GiB";  // of the refusal's line
  };
  const std::vector<Case> cases = {
      {"a PNG filtered whole (the colour adjustment alone)", {png}, low,
       png + " needs about 0.011 GiB to filter; this machine allows 0.0078 GiB"},
      {"a PNG painted whole: one tile's working memory too", {"-p", "drsz=0.5", png}, low,
       png + " needs about 0.13 GiB to filter; this machine allows 0.0078 GiB"},
      {"a PNG painted whole, more allowed", {"-p", "drsz=0.5", png}, high, ""},
      {"a corner of a PNG", {corner[0], corner[1], png}, low, ""},
      {"a corner of a progressive JPEG: its coefficients", {corner[0], corner[1], progressive}, low,
       progressive + " needs about 0.0"},
      {"a corner of a progressive JPEG, more allowed", {corner[0], corner[1], progressive}, high, ""},
      {"a corner of a baseline JPEG", {corner[0], corner[1], baseline}, low, ""},
#ifndef __SANITIZE_ADDRESS__  // whose shadow memory takes more address space than any such limit
      // The limit leaves room for the libraries (about 80 MB) but not for the
      // picture and the stacks of its engine threads besides them.
      {"an address-space limit below what the run maps", {"-p", "drsz=0.5", png}, "", png + " needs about ",
       rlim_t(100) << 20, "of address space to filter; the address-space limit (ulimit -v) allows 0.098 GiB"},
      {"an address-space limit below what the plug-in's libraries map", {png}, "", "cannot load the plug-in: ",
       rlim_t(60) << 20, "(the address-space limit, ulimit -v, of 0.059 GiB is too small to load it)"},
      {"a run within an address-space limit", {"-p", "drsz=0.5", png}, "", "", rlim_t(1) << 30},
      {"a JPEG of 80 MB of comments: its file counted once", {padded}, "", "", rlim_t(220) << 20},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(out);
    Start start;
    start.addressLimit = c.addressLimit;
    std::vector<std::string> env = {"OMP_NUM_THREADS=15"};
    if (!c.allowance.empty()) env.push_back(c.allowance);  // else the machine's, the address-space limit in it
    const Outcome r = klhost(dir, args, env, start);
    EXPECT_EQ(temporariesIn(dir), 0);
    if (c.refusal.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(readImage(out).width, 1000);
      std::remove(out.c_str());
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("klhost: " + c.refusal, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.end + "\n"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(out));
  }
}

TEST(Klhost, AFailedRecordingStillWritesTheImage) {
  TempDir dir;
  std::string in = saved(dir, "in.png", pattern(20, 20, 3, 8));
  Outcome r = klhost(dir, {"-q", "--save-params", dir / "s.txt", in, dir / "o.png"}, {"KLHOST_TEST_FAIL_PUT=3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not enough memory (the image was written)"), std::string::npos) << r.err;
  EXPECT_TRUE(exists(dir / "o.png"));
  EXPECT_FALSE(exists(dir / "s.txt"));
}

TEST(Klhost, JpegInAndOut) {
  TempDir dir;
  FileImage src = pattern(48, 32, 3, 8);
  writeImage(dir / "in.jpg", src, FileFormat::Jpeg);
  Outcome r = klhost(dir, {"-q", dir / "in.jpg", dir / "out.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  FileImage got = readImage(dir / "out.jpg");
  EXPECT_EQ(got.width, 48);
  EXPECT_EQ(got.channels, 3);
}

// A JPEG's profile whose header claims another length than it has: the
// filtered PNG is still written, without the profile, and the user is told;
// JPEG output keeps the profile as it came.
TEST(Klhost, ADamagedJpegProfileIsLeftOutOfThePng) {
  TempDir dir;
  FileImage src = pattern(48, 32, 3, 8);
  src.iccProfile.assign(300, 'P');
  writeImage(dir / "in.jpg", src, FileFormat::Jpeg);
  Outcome r = klhost(dir, {"-q", dir / "in.jpg", dir / "out.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: the ICC profile of " + dir / "in.jpg" + " is damaged"), std::string::npos) << r.err;
  FileImage png = readImage(dir / "out.png");
  EXPECT_EQ(png.width, 48);
  EXPECT_TRUE(png.iccProfile.empty());
  Outcome again = klhost(dir, {"-q", dir / "in.jpg", dir / "out.jpg"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err.find("ICC"), std::string::npos) << again.err;
  EXPECT_EQ(readImage(dir / "out.jpg").iccProfile, src.iccProfile);
}

TEST(Klhost, HelpAboutAndProgress) {
  TempDir dir;
  Outcome help = klhost(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("drsz  Dravel Size"), std::string::npos) << help.out;
  Outcome about = klhost(dir, {"--about"});
  EXPECT_EQ(about.status, 0) << about.err;
  EXPECT_NE(about.err.find("Reduce image details for paiting drawing effects"), std::string::npos) << about.err;
  std::string in = saved(dir, "in.png", pattern(20, 20, 3, 8));
  Outcome run = klhost(dir, {"--progress", in, dir / "o.png"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("filtering 100%"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("wrote"), std::string::npos);
}

// Help goes to standard output and the About text, as the plug-in's box
// where no window shows it, to standard error: when that write fails the
// run says so and ends with 1.
TEST(Klhost, HelpAndAboutThatCannotBeWrittenFail) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* option;
    Start start;
    std::string message;  // on standard error; "" where it cannot be read
  };
  Start outClosed, outFull, errClosed, errFull;
  outClosed.standardOutput = Stream::kClosed;
  outFull.standardOutput = Stream::kFull;
  errClosed.standardError = Stream::kClosed;
  errFull.standardError = Stream::kFull;
  const Case cases[] = {
      {"help, standard output closed", "--help", outClosed, "klhost: cannot write the help text: Bad file descriptor"},
      {"help, standard output full", "--help", outFull, "klhost: cannot write the help text: No space left on device"},
      {"About, standard error closed", "--about", errClosed, ""},
      {"About, standard error full", "--about", errFull, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = klhost(dir, {c.option}, {}, c.start);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(Klhost, TheBundledSampleFilters) {
  TempDir dir;
  Outcome r = klhost(dir, {"-q", "-p", "Dravel Size=0.5", "-p", "Details Strength=0.5", "-p", "Edge Strength=1",
                           kSample, dir / "coffee-painted.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  FileImage got = readImage(dir / "coffee-painted.png");
  EXPECT_EQ(got.width, 600);
  EXPECT_EQ(got.height, 400);
}

// The preview of the dialog on the bundled sample, as a person sees it half
// a second after it opens: the filtered picture, the unfiltered one while
// the space bar is down, and the navigator's small copy.
TEST(Klhost, TheDialogsPreviewShowsTheFilteredSample) {
  TempDir dir;
  const std::string filtered = dir / "preview.png", original = dir / "original.png";
  const std::string script = "wait 1500; grab " + filtered + "; keydown space; grab " + original + "; keyup space; click 2";
  Outcome r = klhost(dir, {"-q", "--dialog", "-p", "Dravel Size=0.5", "-p", "Edge Strength=1", kSample, dir / "out.png"},
                     {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path(),
                      "KL_MACHINE_SETTINGS_DIR=" + dir.path(), "KL_UI_SCRIPT=" + script});
  EXPECT_EQ(r.status, 130) << r.err;
  if (const char* keep = std::getenv("KL_KEEP_SCREENSHOT")) {
    std::ifstream from(filtered, std::ios::binary);
    std::ofstream(keep, std::ios::binary) << from.rdbuf();
  }
  const FileImage a = readImage(filtered), b = readImage(original);
  const host::HostImage sample = toHostImage(readImage(kSample));
  ASSERT_EQ(a.width, 967);
  ASSERT_EQ(b.width, 967);
  // The 600 x 400 sample fits the preview's 680 x 368 inside its border
  // (at 283, 4) at 1/2: 300 x 200 pixels of the image sampled every other
  // pixel, centred.
  const int x0 = 283 + (680 - 300) / 2, y0 = 4 + (368 - 200) / 2;
  const std::vector<uint8_t> in = kltest::packedRect(sample, {0, 0, 200, 300}, 2);
  const std::vector<uint8_t> want = kltest::referenceCall(in, 300, 200, 8, 2, paramsWith({{"Dravel Size", 0.5}, {"Edge Strength", 1}}), 600);
  int wrongOriginal = 0, wrongFiltered = 0, changed = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t i = (size_t(y) * 300 + size_t(x)) * 3 + size_t(c);
        wrongOriginal += b.at(x0 + x, y0 + y, c) != in[i];
        wrongFiltered += a.at(x0 + x, y0 + y, c) != want[i];
        changed += in[i] != want[i];
      }
  EXPECT_EQ(wrongOriginal, 0);
  EXPECT_EQ(wrongFiltered, 0);
  EXPECT_GT(changed, 300 * 200);  // the settings do change the picture
  // The navigator (122 x 132 at 794, 427 inside its border) shows the
  // sample at step 4 (150 x 100) scaled by 122/150 and centred: its middle
  // pixel is one of the photo's pixels near the photo's middle, not the
  // dialog's grey.
  const int nx = 794 + 61, ny = 427 + 66;
  int best = 256;
  for (int y = 188; y <= 212; y += 4)
    for (int x = 292; x <= 308; x += 4) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.at(nx, ny, c)) - int(sample.sample(x, y, c))));
      best = std::min(best, d);
    }
  EXPECT_EQ(best, 0);
}

// Refusals that come before the image is read or anything is written, each
// with its exit status and message; the input, the outputs and the folder
// are left as they were.
TEST(Klhost, RefusedBeforeAnyWork) {
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(30, 20, 3, 8));
  const std::string before = slurp(in);
  const std::string out = dir / "out.png";
  symlink(in.c_str(), (dir / "in-link.txt").c_str());
  mkdir((dir / "sub").c_str(), 0700);
  std::ofstream(dir / "unknown.txt") << "# saved\ndrsz doub 0.5\nzzzz doub 1\n";
  std::ofstream(dir / "wrongtype.txt") << "omd_ doub 1\n";
  std::ofstream(dir / "nan.txt") << "drsz doub nan\n";
  mkfifo((dir / "fifo").c_str(), 0600);  // no writer: opening it to read would wait for ever
  // A relative plug-in path: the copy in the working folder is checked and
  // loaded, not a file of that name on the library path.
  mkdir((dir / "plug").c_str(), 0700);
  mkdir((dir / "decoy").c_str(), 0700);
  std::ofstream(dir / "plug/kldravel2.8bf", std::ios::binary) << slurp(kBin + "/kldravel2.8bf");
  std::ofstream(dir / "plug/libklidravel20.so", std::ios::binary) << slurp(kBin + "/libklidravel20.so");
  std::ofstream(dir / "decoy/kldravel2.8bf", std::ios::binary) << slurp(KL_FAKE_ENGINE);
  const std::string longValue(300, 'x');
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
    std::vector<std::string> env = {};
    Start start = {};
  };
  const std::vector<Case> cases = {
      {{"--save-params", in, in, out}, 2, "--save-params " + in + " names the input file"},
      {{"--save-params", dir / "in-link.txt", in, out}, 2, "names the input file"},
      {{"--save-params", out, in, out}, 2, "--save-params " + out + " names the output file"},
      {{"--save-params", dir / "sub/../out.png", in, out}, 2, "names the output file"},
      {{"--save-params", "out.png", in, "./out.png"}, 2, "names the output file", {}, {dir.path()}},
      {{"--params", dir / "sub", in, out}, 1, dir / "sub: is a folder"},
      {{"--params=", in, out}, 2, "--params needs a value"},
      {{"--params", "", in, out}, 2, "--params needs a value"},
      {{"--save-params=", in, out}, 2, "--save-params needs a value"},
      {{"--plugin=", in, out}, 2, "--plugin needs a value"},
      {{"--params", dir / "unknown.txt", in, out}, 1, dir / "unknown.txt line 3: unknown key 'zzzz'"},
      {{"--params", dir / "wrongtype.txt", in, out}, 1, dir / "wrongtype.txt line 1: key 'omd_' (Output mode) wants type long"},
      {{"--params", dir / "nan.txt", in, out}, 1, dir / "nan.txt: descriptor file line 1: 'nan' is not a finite number"},
      {{"-p", "drsz=inf", in, out}, 2, "Dravel Size wants a finite number, not 'inf'"},
      {{"-p", "Dravel Size=-nan", in, out}, 2, "Dravel Size wants a finite number, not '-nan'"},
      {{"-p", "drsz=" + longValue, in, out}, 2, "not '" + longValue.substr(0, 40) + "...'"},
      {{"--progress", in, dir / "missing/out.png"}, 1, "cannot create a file in " + dir / "missing/"},
      {{in, "-"}, 2, "OUTPUT -: writing to standard output is not supported"},
      {{"--save-params", "-", in, out}, 2, "--save-params -: writing to standard output is not supported"},
      {{"--progress", in, dir / (std::string(NAME_MAX - 3, 'n') + ".png")}, 1, "the file name is longer than"},
      {{"--params", dir / "fifo", in, out}, 1, dir / "fifo: not a regular file"},
      {{"--plugin", "kldravel2.8bf", "--about"}, 0, "Reduce image details", {"LD_LIBRARY_PATH=" + dir / "decoy"},
       {dir / "plug"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Start start = c.start;
    start.timeLimit = 60;
    Outcome r = klhost(dir, c.args, c.env, start);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("filtering"), std::string::npos) << r.err;
    EXPECT_LT(r.err.size(), 400u) << r.err;  // a bad value is quoted, not echoed whole
    EXPECT_EQ(slurp(in), before);
    EXPECT_FALSE(exists(out));
    EXPECT_EQ(temporariesIn(dir), 0);
  }
}

std::string bigEndian32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  return bigEndian32(uint32_t(data.size())) + body + bigEndian32(crc);
}

const uint32_t kBombSide = 32767;

// A PNG header that claims kBombSide x kBombSide pixels, followed by the data
// of one row and, with `padding`, an ancillary chunk that makes the file long
// enough for its claim to pass a bound taken from the file size.
std::string pngBomb(int colourType, int depth, int channels, size_t padding) {
  std::string header = bigEndian32(kBombSide) + bigEndian32(kBombSide);
  header += {char(depth), char(colourType), 0, 0, 0};
  const std::string row(1 + size_t(kBombSide) * size_t(channels) * size_t(depth) / 8, '\0');
  uLongf size = compressBound(uLong(row.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(row.data()), uLong(row.size()), 9);
  packed.resize(size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
         (padding ? pngChunk("laRg", std::string(padding, '\0')) : std::string()) + pngChunk("IDAT", packed) +
         pngChunk("IEND", "");
}

// A JPEG of one band of 16 rows whose frame header then claims kBombSide
// rows; `padding` bytes of comments go in front of the frame.
std::string jpegBomb(bool progressive, size_t padding) {
  const std::vector<uint8_t> file = kltest::jpegClaim(progressive ? JpegCoding::Progressive : JpegCoding::Baseline,
                                                      kBombSide, 16, kBombSide, kBombSide, padding);
  return std::string(file.begin(), file.end());
}

// Headers that claim 32767 x 32767 pixels over the data of one row, and a
// device that never ends, read in a child held to 1 GB of address space: each
// is refused as damaged, not by running out of memory. The memory bound,
// which refuses a claim that passes the bounds the file's size sets before
// its pixels are decoded, is lifted for them (the test build's allowance);
// with it, such a claim is refused up front (as needing more address space
// than the child has).
TEST(Klhost, HeaderBombsAreRefusedWithinLittleMemory) {
  TempDir dir;
  struct Case {
    std::string name, content, message;
  };
  const std::vector<Case> cases = {
      {"rgb8.png", pngBomb(2, 8, 3, 0), "damaged PNG file: 32767 x 32767 pixels claimed"},
      {"rgba16.png", pngBomb(6, 16, 4, 0), "damaged PNG file: 32767 x 32767 pixels claimed"},
      {"padded.png", pngBomb(2, 8, 3, 3500000), "damaged PNG file: Not enough image data"},
      {"baseline.jpg", jpegBomb(false, 0), "damaged JPEG file: 32767 x 32767 pixels claimed"},
      {"progressive.jpg", jpegBomb(true, 0), "damaged JPEG file: 32767 x 32767 pixels claimed"},
      {"padded.jpg", jpegBomb(false, 3300000), "damaged JPEG file: 32767 x 32767 pixels claimed"},
  };
#ifdef __SANITIZE_ADDRESS__
  const rlim_t limit = 0;  // the sanitizer's shadow memory needs more address space than any such limit
#else
  const rlim_t limit = rlim_t(1) << 30;
#endif
  const std::vector<std::string> unbounded = {"KLHOST_TEST_MEMORY_ALLOWANCE=" + std::to_string(UINT64_MAX)};
  auto run = [&](const std::string& input, const std::string& message, const std::vector<std::string>& env) {
    SCOPED_TRACE(input);
    Outcome r = klhost(dir, {"-q", input, dir / "out.png"}, env, {"", false, limit});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir / "out.png"));
    EXPECT_EQ(temporariesIn(dir), 0);
  };
  for (const Case& c : cases) {
    std::ofstream(dir / c.name, std::ios::binary) << c.content;
    run(dir / c.name, c.message, unbounded);
  }
  run("/dev/zero", "/dev/zero: not a PNG or JPEG file", unbounded);
  if (limit)
    run(dir / "padded.png",
        "padded.png needs about 12 GiB of address space to filter; the address-space limit (ulimit -v) allows 1.0 GiB", {});
}

// How a fault that AddressSanitizer watches (SIGSEGV, SIGBUS, SIGFPE) ends
// klhost: by the signal, or where the sanitizer reports it, by its exit
// status or the abort it is told to end with.
int statusOfAFault(int sig) {
#ifdef __SANITIZE_ADDRESS__
  (void)sig;
  const char* options = std::getenv("ASAN_OPTIONS");
  return options && std::strstr(options, "abort_on_error=1") ? 128 + SIGABRT : 1;
#else
  return 128 + sig;
#endif
}

// However a run ends once its output files exist as temporaries (a signal,
// every one whose default action ends the process, a fault or an abort, a
// limit of the process, a standard error no one reads), it leaves no
// temporary, partial or core file, and outputs it does
// not complete keep what they held; outputs it completes are whole. Ctrl-C ignored from the
// start (nohup) stays ignored, and a closed standard error only costs the
// messages. A write that fails is said as such, even after an allocation
// failure that was recovered from.
TEST(Klhost, HoweverARunEndsItLeavesNoPartialFiles) {
  TempDir dir;
  // Noise, so the output is far larger than the file-size limit.
  auto noisy = [](int channels) {
    return imageFrom(300, 200, channels, 8, [](int32_t x, int32_t y, int c) {
      uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c) * 83492791u;
      v = (v ^ (v >> 13)) * 0x5bd1e995u;
      return (v ^ (v >> 15)) & 255u;
    });
  };
  const std::string rgb = saved(dir, "in.png", noisy(3));
  const std::string rgba = saved(dir, "rgba.png", noisy(4));  // as JPEG: a note on standard error
  // A request of more than the 4 MB the host fills between two asks of the cancel.
  const std::string large = saved(dir, "large.png", pattern(1200, 1200, 3, 8));
  const std::string cut = dir / "cut.png";  // the first half of rgb
  std::ofstream(cut, std::ios::binary) << slurp(rgb).substr(0, slurp(rgb).size() / 2);
  const rlim_t fileSize = 16 << 10;
  struct Case {
    const char* name;
    std::string input, output;  // the output's name in the folder
    std::vector<std::string> env;
    Start start;
    int status;
    std::string message;  // on standard error; "" for none asked
  };
  Start closed, readerGone, nohup, fileLimit, cpuLimit, cpuLimitHardToo;
  closed.standardError = Stream::kClosed;
  readerGone.standardError = Stream::kReaderGone;
  nohup.ignoreInterrupt = true;
  fileLimit.fileSizeLimit = fileSize;
  cpuLimit.cpuLimit = 1;
  // As a plain `ulimit -t 3` sets it: the kernel's SIGKILL comes where SIGXCPU does.
  cpuLimitHardToo.cpuLimit = 3;
  cpuLimitHardToo.cpuLimitHardToo = true;
  const std::string tooLarge = dir / "out.png: cannot write: File too large";
  std::vector<Case> cases = {
      {"Ctrl-C", rgb, "out.png", {"KLHOST_TEST_INTERRUPT_AFTER_FILTER=1"}, {}, 130, "cancelled; no output written"},
      {"Ctrl-C ignored", rgb, "out.png", {"KLHOST_TEST_INTERRUPT_AFTER_FILTER=1"}, nohup, 0, "wrote"},
      // While the host fills the plug-in's request, which then fails.
      {"Ctrl-C as the filter starts", large, "out.png", {"KLHOST_TEST_INTERRUPT_BEFORE_FILTER=1"}, {}, 130,
       "cancelled; no output written"},
      // At the encode's first check, before its first strip, and between two of its rows.
      {"Ctrl-C while the PNG is encoded", rgb, "out.png", {"KLHOST_TEST_INTERRUPT_IN_ENCODE=1"}, {}, 130,
       "cancelled; no output written"},
      {"Ctrl-C while the JPEG is encoded", rgb, "out.jpg", {"KLHOST_TEST_INTERRUPT_IN_ENCODE=100"}, {}, 130,
       "cancelled; no output written"},
      {"Ctrl-C ignored while the PNG is encoded", rgb, "out.png", {"KLHOST_TEST_INTERRUPT_IN_ENCODE=1"}, nohup, 0,
       "wrote"},
      // At the decoder's first check, long before the damage.
      {"Ctrl-C while the image is read", cut, "out.png", {"KLHOST_TEST_INTERRUPT_IN_READ=1"}, {}, 130, "cancelled"},
      {"Ctrl-C ignored while the image is read", cut, "out.png", {"KLHOST_TEST_INTERRUPT_IN_READ=1"}, nohup, 1,
       "truncated"},
      {"SIGTERM before the temporary is held", rgb, "out.png", {"KLHOST_TEST_TERMINATE_IN_CREATE=1"}, {}, 128 + SIGTERM,
       ""},
      {"CPU-time limit", rgb, "out.png", {"KLHOST_TEST_BURN_CPU_AFTER_FILTER=1"}, cpuLimit, 128 + SIGXCPU, ""},
      // As from a library of the plug-in, on the main thread or another.
      {"abort", rgb, "out.png", {"KLHOST_TEST_FAULT_AFTER_FILTER=" + std::to_string(SIGABRT)}, {}, 128 + SIGABRT, ""},
      {"abort on another thread", rgb, "out.png",
       {"KLHOST_TEST_FAULT_AFTER_FILTER=" + std::to_string(SIGABRT), "KLHOST_TEST_FAULT_ON_ANOTHER_THREAD=1"}, {},
       128 + SIGABRT, ""},
      {"segmentation fault", rgb, "out.png", {"KLHOST_TEST_FAULT_AFTER_FILTER=" + std::to_string(SIGSEGV)}, {},
       statusOfAFault(SIGSEGV), ""},
      {"bus error", rgb, "out.png", {"KLHOST_TEST_FAULT_AFTER_FILTER=" + std::to_string(SIGBUS)}, {},
       statusOfAFault(SIGBUS), ""},
      {"floating-point exception", rgb, "out.png", {"KLHOST_TEST_FAULT_AFTER_FILTER=" + std::to_string(SIGFPE)}, {},
       statusOfAFault(SIGFPE), ""},
      {"illegal instruction", rgb, "out.png", {"KLHOST_TEST_FAULT_AFTER_FILTER=" + std::to_string(SIGILL)}, {},
       128 + SIGILL, ""},
      {"CPU-time limit, soft = hard", rgb, "out.png", {"KLHOST_TEST_BURN_CPU_AFTER_FILTER=1"}, cpuLimitHardToo,
       128 + SIGXCPU, ""},
      {"no thread for the signals", rgb, "out.png", {"KLHOST_TEST_NO_SIGNAL_THREAD=1"}, {}, 1,
       "klhost: cannot start the thread that takes the signals (a limit on threads or memory)"},
      {"file-size limit", rgb, "out.png", {}, fileLimit, 1, tooLarge},
      {"file-size limit after memory ran short in the filter", rgb, "out.png", {"KLHOST_TEST_RECOVERED_NO_MEMORY=1"},
       fileLimit, 1, tooLarge},
      {"file-size limit after memory ran short in the write", rgb, "out.png", {"KLHOST_TEST_RECOVERED_NO_MEMORY=2"},
       fileLimit, 1, tooLarge},
      // Memory for one strip at a time: the write goes on with fewer threads.
      {"memory short while the PNG is deflated", large, "out.png", {"KLHOST_TEST_ENCODE_MEMORY_FOR_STRIPS=1"}, {}, 0,
       "wrote"},
      {"standard error closed", rgba, "out.jpg", {}, closed, 0, ""},
      {"standard error's reader gone", rgba, "out.jpg", {}, readerGone, 0, ""},
      // A breakpoint, after which the thread would go on, and a system call
      // refused (as seccomp refuses it), sent.
      {"trap", rgb, "out.png", {"KLHOST_TEST_FAULT_AFTER_FILTER=" + std::to_string(SIGTRAP)}, {}, 128 + SIGTRAP, ""},
      {"bad system call", rgb, "out.png", {"KLHOST_TEST_FAULT_AFTER_FILTER=" + std::to_string(SIGSYS)}, {},
       128 + SIGSYS, ""},
  };
  // Every other signal whose default ends the process, sent from outside:
  // taken as SIGTERM is, ended by the same signal without a core file.
  const int sent[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,  SIGVTALRM,    SIGPROF,       SIGUSR1,
                      SIGUSR2, SIGPWR,  SIGIO,   SIGSTKFLT, SIGRTMIN, SIGRTMIN + 7, SIGRTMAX};
  std::vector<std::string> names;
  for (int sig : sent) names.push_back(std::string("signal ") + std::to_string(sig) + " (" + strsignal(sig) + ")");
  for (size_t i = 0; i < names.size(); ++i)
    cases.push_back({names[i].c_str(), rgb, "out.png", {"KLHOST_TEST_SIGNAL_AFTER_FILTER=" + std::to_string(sent[i])}, {},
                     128 + sent[i], ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> args = {"--progress", "--save-params", dir / "s.txt", c.input, dir / c.output};
    std::ofstream(dir / c.output) << "old";
    std::ofstream(dir / "s.txt") << "old";
    const std::set<std::string> before = namesIn(dir);
    Start start = c.start;
    start.cwd = dir.path();  // where a core file would go
    start.timeLimit = 60;
    Outcome r = klhost(dir, args, c.env, start);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.signal != 0, c.status > 128) << r.err;  // a Ctrl-C too ends it by its signal
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not enough memory"), std::string::npos) << r.err;
    EXPECT_EQ(namesIn(dir), before) << r.err;
    if (c.status != 0) {
      EXPECT_TRUE(slurp(dir / c.output) == "old");
      EXPECT_EQ(slurp(dir / "s.txt"), "old");
      continue;
    }
    // Whole: as a run that nothing disturbed writes them.
    const std::vector<std::string> plain = {"-q", "--save-params", dir / "plain.txt", c.input,
                                            dir / ("plain-" + c.output)};
    ASSERT_EQ(klhost(dir, plain).status, 0);
    EXPECT_TRUE(slurp(dir / c.output) == slurp(dir / ("plain-" + c.output)));
    EXPECT_EQ(slurp(dir / "s.txt"), slurp(dir / "plain.txt"));
    unlink((dir / ("plain-" + c.output)).c_str());
    unlink((dir / "plain.txt").c_str());
  }
  // The limit is below what the write needs.
  Outcome r = klhost(dir, {"-q", rgb, dir / "whole.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(slurp(dir / "whole.png").size(), size_t(fileSize));
}

// SIGKILL, which no program can take (the out-of-memory killer sends it, and
// a CPU-time limit at its hard value), in the read, the filter, the encode
// and after it: on a folder that takes unnamed files (O_TMPFILE) the
// outputs' temporaries have no name until the commit, so nothing is left
// and the old outputs are as they were.
TEST(Klhost, SigkillLeavesNothingWhereTheFolderTakesUnnamedFiles) {
  TempDir dir;
  const int probe = open(dir.path().c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) GTEST_SKIP() << dir.path() << " takes no unnamed files: " << std::strerror(errno);
  close(probe);
  const std::string in = saved(dir, "in.png", pattern(2700, 24, 3, 8));  // several tiles: progress calls
  const struct {
    const char* name;
    const char* hook;
  } cases[] = {
      {"read", "KLHOST_TEST_INTERRUPT_IN_READ=1"},
      {"filter", "KLHOST_TEST_INTERRUPT_AT_PROGRESS=2"},
      {"encode", "KLHOST_TEST_INTERRUPT_IN_ENCODE=1"},
      {"after the filter", "KLHOST_TEST_SIGNAL_AFTER_FILTER=9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / "out.png") << "old";
    std::ofstream(dir / "s.txt") << "old";
    const std::set<std::string> before = namesIn(dir);
    const Outcome r = klhost(dir, {"-q", "--save-params", dir / "s.txt", in, dir / "out.png"},
                             {c.hook, "KLHOST_TEST_SIGNAL=9"}, {"", false, 0, 60});
    EXPECT_EQ(r.signal, SIGKILL) << r.err;
    EXPECT_EQ(namesIn(dir), before);
    EXPECT_EQ(slurp(dir / "out.png"), "old");
    EXPECT_EQ(slurp(dir / "s.txt"), "old");
  }
}

// SIGTERM while an output's temporary is created, which then fails before
// it is held (memory runs out): the temporary is removed before the signal
// thread may end the run, which it does the moment the creation's section
// ends. The signal thread is set to take over at once there, and the runs
// are repeated, as which thread goes first is up to the scheduler.
TEST(Klhost, ATemporaryWhoseCreationFailsIsGoneBeforeASignalEndsTheRun) {
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(30, 20, 3, 8));
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    Outcome r = klhost(dir, {"-q", in, dir / "out.png"}, {"KLHOST_TEST_TERMINATE_IN_CREATE=2"}, {"", false, 0, 60});
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(temporariesIn(dir), 0);
    EXPECT_FALSE(exists(dir / "out.png"));
  }
}

// The kernel function a process's main thread waits in ("" when not told).
std::string waitChannel(pid_t pid) { return slurp("/proc/" + std::to_string(pid) + "/wchan"); }

void awaitWaitChannel(pid_t pid, const std::string& name) {
  for (int i = 0; i < 500 && waitChannel(pid) != name; ++i) usleep(10000);
}

// Input from a FIFO: a PNG, interlaced or not, is decoded as it arrives (the
// run ends although the writer keeps the FIFO open), a stream whose first
// chunks cannot be a PNG's is refused before much more of it is sent, and a
// first Ctrl-C while klhost waits to open it or for its data ends the run at
// once.
TEST(Klhost, FifoInputIsDecodedAsItArrivesAndCtrlCEndsTheWait) {
  TempDir dir;
  const FileImage src = pattern(300, 200, 3, 8);
  const std::string png = slurp(saved(dir, "in.png", src));
  const std::vector<uint8_t> adam7 = adam7Png(src);
  const std::string fifo = dir / "in.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int writer = -1;
  size_t sent = 0;
  // Opens the FIFO and sends `head`, then zeros up to 64 MiB unless
  // `zeros` is false; a write fails (EPIPE) once klhost closed its end.
  auto send = [&](const std::string& head, bool zeros) {
    return [&, head, zeros](pid_t) {
      void (*const pipeAction)(int) = signal(SIGPIPE, SIG_IGN);
      writer = open(fifo.c_str(), O_WRONLY);
      const std::string block(size_t(1) << 16, '\0');
      const size_t total = zeros ? head.size() + (size_t(64) << 20) : head.size();
      while (writer >= 0 && sent < total) {
        const bool inHead = sent < head.size();
        const size_t n = std::min(total - sent, inHead ? head.size() - sent : block.size());
        const ssize_t done = write(writer, inHead ? head.data() + sent : block.data(), n);
        if (done <= 0) break;
        sent += size_t(done);
      }
      signal(SIGPIPE, pipeAction);
    };
  };
  const std::vector<uint8_t> interlacedHeader = kltest::pngStart(300, 200, 8, 2, true);
  struct Case {
    const char* name;
    std::function<void(pid_t)> act;
    int status;
    std::string message;
    size_t mostSent;  // bytes the writer may get into the FIFO
  };
  const Case cases[] = {
      {"whole PNG, writer left open", send(png, false), 0, "", png.size()},
      {"whole interlaced PNG, writer left open", send(std::string(adam7.begin(), adam7.end()), false), 0, "",
       adam7.size()},
      // The reader's buffer and the FIFO's take 64 KiB each.
      {"signature, then zeros", send(png.substr(0, 8), true), 1,
       fifo + ": damaged PNG file: it does not start with its header chunk (IHDR)", size_t(1) << 20},
      {"interlaced header, then zeros", send(std::string(interlacedHeader.begin(), interlacedHeader.end()), true), 1,
       fifo + ": damaged PNG file:", size_t(1) << 20},
      {"Ctrl-C while no writer has opened it",
       [&](pid_t pid) {
         awaitWaitChannel(pid, "wait_for_partner");
         kill(pid, SIGINT);
       },
       130, "cancelled; no output written", 0},
      {"Ctrl-C while its writer sends nothing",
       [&](pid_t pid) {
         while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO) usleep(10000);
         kill(pid, SIGINT);
       },
       130, "cancelled; no output written", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent = 0;
    Outcome r = klhost(dir, {"-q", fifo, dir / "out.png"}, {}, {"", false, 0, 60, c.act});
    if (writer >= 0) close(writer), writer = -1;
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.signal != 0, c.status > 128) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_LE(sent, c.mostSent);
    EXPECT_EQ(exists(dir / "out.png"), c.status == 0);
    if (c.status == 0 && exists(dir / "out.png")) {
      EXPECT_EQ(toHostImage(readImage(dir / "out.png")).data,
                toHostImage(expected(src, paramsWith({}), {0, 0, 200, 300})).data);
    }
    EXPECT_EQ(temporariesIn(dir), 0);
    unlink((dir / "out.png").c_str());
  }
}

// SIGTERM while the outputs are renamed into place, once sent to the process
// (which hands it to a thread that does not block it) and once to one of the
// engine's worker threads: the image and the descriptor land together.
TEST(Klhost, SigtermDuringTheCommitLeavesBothOutputsOrNone) {
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(300, 200, 3, 8));
  const struct {
    const char* how;
    int status;
  } cases[] = {{"1", 128 + SIGTERM}, {"2", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Outcome r = klhost(dir, {"-q", "--save-params", dir / "s.txt", in, dir / "out.png"},
                       {std::string("KLHOST_TEST_TERMINATE_IN_COMMIT=") + c.how, "OMP_NUM_THREADS=2"}, {"", false, 0, 60});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(exists(dir / "out.png"));
    EXPECT_TRUE(exists(dir / "s.txt"));
    EXPECT_EQ(temporariesIn(dir), 0);
    unlink((dir / "out.png").c_str());
    unlink((dir / "s.txt").c_str());
  }
}

// The outputs' folder renamed during the run, after the temporaries were
// made in it (a test hook moves it once the filter ran): they are written,
// renamed and removed in that folder wherever it went. A run that then
// completes leaves both outputs there; one cancelled or ended by SIGTERM
// leaves the folder as it was.
TEST(Klhost, AnOutputFolderMovedDuringTheRunKeepsNothingBehind) {
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(300, 200, 3, 8));
  const std::string from = dir / "from", to = dir / "to";
  const struct {
    const char* name;
    const char* hook;
    int status;
  } cases[] = {
      {"run completes", "", 0},
      {"Ctrl-C", "KLHOST_TEST_INTERRUPT_AFTER_FILTER=1", 130},
      {"SIGTERM", "KLHOST_TEST_SIGNAL_AFTER_FILTER=15", 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mkdir(from.c_str(), 0700);
    std::ofstream(from + "/out.png") << "old";
    std::ofstream(from + "/s.txt") << "old";
    std::vector<std::string> env = {"KLHOST_TEST_MOVE_OUTPUT_FOLDER_TO=" + to};
    if (*c.hook) env.push_back(c.hook);
    const Outcome r = klhost(dir, {"-q", "--save-params", from + "/s.txt", in, from + "/out.png"}, env, {"", false, 0, 60});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.signal != 0, c.status > 128) << r.err;
    EXPECT_FALSE(exists(from));
    EXPECT_EQ(namesIn(to), (std::set<std::string>{"out.png", "s.txt"})) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(readImage(to + "/out.png").width, 300);
      EXPECT_NE(slurp(to + "/s.txt").find("drsz"), std::string::npos);
    } else {
      EXPECT_EQ(slurp(to + "/out.png"), "old");
      EXPECT_EQ(slurp(to + "/s.txt"), "old");
    }
    for (const std::string& name : namesIn(to)) unlink((to + "/" + name).c_str());
    rmdir(to.c_str());
  }
}

// Output names up to the longest a folder entry takes, an existing output's
// permission bits, and an output that is a symbolic link.
TEST(Klhost, OutputFilesKeepTheirNameModeAndLinkTarget) {
  TempDir dir;
  std::string in = saved(dir, "in.png", pattern(20, 20, 3, 8));
  const std::string longName = std::string(NAME_MAX - 4, 'n') + ".png";
  Outcome r = klhost(dir, {"-q", "--save-params", dir / (std::string(NAME_MAX - 4, 's') + ".txt"), in, dir / longName});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(dir / longName));

  std::ofstream(dir / "kept.png") << "old";
  chmod((dir / "kept.png").c_str(), 0604);
  r = klhost(dir, {"-q", in, dir / "kept.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(stat((dir / "kept.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_NE(slurp(dir / "kept.png"), "old");

  std::ofstream(dir / "target.png") << "target";
  symlink((dir / "target.png").c_str(), (dir / "link.png").c_str());
  r = klhost(dir, {"-q", in, dir / "link.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(lstat((dir / "link.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(slurp(dir / "target.png"), "target");

  // A folder klhost may not write to fails before the filter runs (root may
  // write anywhere, so there is nothing to see then).
  if (geteuid() != 0) {
    mkdir((dir / "locked").c_str(), 0500);
    r = klhost(dir, {"--progress", in, dir / "locked/out.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot create a file in"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("filtering"), std::string::npos) << r.err;
  }
  EXPECT_EQ(temporariesIn(dir), 0);
}

// The engine's OpenMP runtime cannot start its threads: their stacks are
// asked larger than any address space (which holds for root too), or larger
// than an address-space cap leaves. The runtime ends the process from
// inside the engine; klhost still names the step and the likely cause, ends
// with 1 and leaves neither output nor temporary file.
TEST(Klhost, ThreadsThatCannotStartEndTheRunCleanly) {
  TempDir dir;
  std::string in = saved(dir, "in.png", pattern(64, 48, 3, 8));
  struct Case {
    const char* stackSize;
    rlim_t cap;
  };
  const Case cases[] = {
      {"200000G", 0},
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory needs more address space than any such cap
      {"400M", rlim_t(1) << 30},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stackSize);
    Outcome r = klhost(dir, {"-q", "-p", "drsz=0.5", "-p", "dtk_=0.5", "-p", "dk__=1", "--save-params", dir / "s.txt",
                             in, dir / "out.png"},
                       {"OMP_NUM_THREADS=4", std::string("OMP_STACKSIZE=") + c.stackSize}, {"", false, c.cap});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(unexpectedExitText(in, "filter the image", 1, true, c.cap)), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir / "out.png"));
    EXPECT_FALSE(exists(dir / "s.txt"));
    EXPECT_EQ(temporariesIn(dir), 0);
  }
}

// The same while the dialog is open, whose window framework registers exit
// handlers of its own after klhost's: the engine's team cannot start on the
// dialog's thread (its first render), or a thread other than the dialog's
// calls exit as the OpenMP runtime does from the preview's render worker (a
// test hook, at the preview's first paint). klhost's handler still runs
// first, so the framework's clean-up never runs under the dialog's thread
// (Qt then says that timers cannot be stopped from another thread, and may
// crash); the run ends with 1 and leaves nothing.
TEST(Klhost, AnExitFromTheEngineWhileTheDialogIsOpenEndsTheRunCleanly) {
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(900, 600, 3, 8));
  const std::vector<std::string> dialog = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path(),
                                           "KL_MACHINE_SETTINGS_DIR=" + dir.path(), "KL_UI_SCRIPT=wait 5000; click 1",
                                           "OMP_NUM_THREADS=4"};
  // Only a thread that could not start is said as memory or a limit.
  const struct {
    const char* name;
    const char* env;
    bool threadsRanShort;
  } cases[] = {
      {"no team on the dialog's thread", "OMP_STACKSIZE=200000G", true},
      {"exit from another thread", "KLHOST_TEST_EXIT_FROM_A_THREAD_IN_DIALOG=1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = dialog;
    env.push_back(c.env);
    const Outcome r = klhost(dir, {"-q", "--dialog", "--save-params", dir / "s.txt", in, dir / "out.png"}, env,
                             {"", false, 0, 120});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(unexpectedExitText(in, "filter the image", 1, c.threadsRanShort)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("from another thread"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir / "out.png"));
    EXPECT_FALSE(exists(dir / "s.txt"));
    EXPECT_EQ(temporariesIn(dir), 0);
  }
}

// Memory that runs out while klhost reads or filters a 24 Mpx image (a flat
// one: the file is small) is said once, with what klhost was doing, never as
// the plug-in's or the library's own failure. The caps lie between what
// loading the plug-in takes and what the step needs (the allocator held to
// one heap under such a cap, as klhost holds it); the engine runs on one
// thread, so no thread is asked for. The memory bound, which refuses the
// picture up front under the smaller cap, is lifted for them (the test
// build's allowance); with it, the picture is refused before it is read, as
// needing more address space than the cap allows. Where the engine's own
// allocation fails, the plug-in's message box is said in klhost's one line.
TEST(Klhost, RunningOutOfMemoryIsSaidOnceWithTheStep) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any such cap";
#endif
  TempDir dir;
  std::string in = saved(dir, "flat.png", imageFrom(6000, 4000, 3, 8, [](int32_t, int32_t, int c) { return 60u * c; }));
  struct Case {
    rlim_t cap;
    std::string message;
    bool bounded = false;  // the machine's allowance, not the test build's unbounded one
  };
  const Case cases[] = {
      {rlim_t(170) << 20, in + ": not enough memory to read the image"},
      {rlim_t(350) << 20, in + ": not enough memory to filter the image"},
      {rlim_t(400) << 20, in + ": not enough memory to filter the image (plug-in: procEngine: error code: -"},
      {rlim_t(225) << 20, " of address space to filter; the address-space limit (ulimit -v) allows 0.22 GiB", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> env = {"OMP_NUM_THREADS=1"};
    if (!c.bounded) env.push_back("KLHOST_TEST_MEMORY_ALLOWANCE=" + std::to_string(UINT64_MAX));
    Outcome r = klhost(dir, {"-q", "-p", "drsz=0.5", "-p", "dtk_=0.5", "-p", "dk__=1", in, dir / "out.png"}, env,
                       {"", false, c.cap});
    EXPECT_EQ(r.status, 1) << r.err;
    // A box's code (the engine's allocation that failed) follows its start.
    const bool box = c.message.back() == '-';
    // The refusal's need counts what this machine's libraries map.
    const size_t at = c.bounded ? r.err.rfind("klhost: " + in + " needs about ", 0)
                                : r.err.find("klhost: " + c.message + (box ? "" : "\n"));
    if (c.bounded) {
      EXPECT_NE(r.err.find(c.message + "\n"), std::string::npos) << r.err;
    } else {  // the one line
      EXPECT_EQ(at, 0u) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      if (box) {
        EXPECT_EQ(r.err.compare(r.err.size() - 2, 2, ")\n"), 0) << r.err;
      }
    }
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not enough memory", at + 8 + c.message.size()), std::string::npos) << r.err;
    for (const char* other : {"plug-in failed", "other error", "bad_alloc", "out of memory"})
      EXPECT_EQ(r.err.find(other), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir / "out.png"));
    EXPECT_EQ(temporariesIn(dir), 0);
  }
}

}  // namespace
