// The dialog's run under an address-space limit (`ulimit -v`): its preview
// renders on a thread of the plug-in's own, whose engine teams must keep
// to the limit as the host's thread does, so a limit that lets the plain
// run through lets the dialog's through too, to the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/klhost/klhost_runner.h"

namespace {

TEST(KlhostDialog, UnderAnAddressSpaceLimitWritesWhereverThePlainRunDoes) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any such limit";
#endif
  TempDir dir;
  const std::string in = saved(dir, "in.png", pattern(2400, 1600, 3, 8));
  // Teams larger than any test machine's processors: the runtime's full
  // teams on the preview's thread then need more than these limits leave.
  const std::vector<std::string> env = {"OMP_NUM_THREADS=16", "QT_QPA_PLATFORM=offscreen",
                                        "XDG_CONFIG_HOME=" + dir.path(), "KL_MACHINE_SETTINGS_DIR=" + dir.path()};
  std::vector<std::string> dialogEnv = env;
  dialogEnv.push_back("KL_UI_SCRIPT=click 1");
  int plainWrote = 0;
  for (const rlim_t mib : {rlim_t(250), rlim_t(300), rlim_t(400), rlim_t(600)}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    const rlim_t cap = mib << 20;
    const std::string plainOut = dir / ("plain" + std::to_string(mib) + ".png");
    const std::string dialogOut = dir / ("dialog" + std::to_string(mib) + ".png");
    const Outcome plain = klhost(dir, {"-q", in, plainOut}, env, {"", false, cap});
    const Outcome dialog = klhost(dir, {"-q", "--dialog", in, dialogOut}, dialogEnv, {"", false, cap});
    ASSERT_EQ(dialog.status, plain.status) << "plain: " << plain.err << "dialog: " << dialog.err;
    EXPECT_EQ(dialog.err.find("Thread creation failed"), std::string::npos) << dialog.err;
    if (plain.status != 0) {
      EXPECT_FALSE(exists(dialogOut));
      continue;
    }
    ++plainWrote;
    EXPECT_EQ(slurp(dialogOut), slurp(plainOut));
  }
  // A table that never lets the plain run through shows nothing.
  EXPECT_GE(plainWrote, 2);
  EXPECT_EQ(temporariesIn(dir), 0);
}

}  // namespace
