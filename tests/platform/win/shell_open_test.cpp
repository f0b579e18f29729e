// Opening documents and links: the history, the handler, and the default
// where there is no window system.
#include <gtest/gtest.h>

#include "platform/win/shell_open.h"
#include "tests/platform/win/temp_dir.h"

namespace {

using kltest::ScopedEnv;

TEST(ShellOpen, WithoutWindowSystemPrintsAndOpensNothing) {
  // With neither DISPLAY nor WAYLAND_DISPLAY and no handler, the target is printed to stderr and
  // reported as not opened, but it still enters the history.
  ScopedEnv d("DISPLAY", nullptr), w("WAYLAND_DISPLAY", nullptr);
  win::setShellOpenHandler(nullptr);
  win::clearShellOpenHistory();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(win::shellOpen("http://example.invalid/page"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Open: http://example.invalid/page\n");
  EXPECT_EQ(win::shellOpenHistory(), std::vector<std::string>{"http://example.invalid/page"});
}

TEST(ShellOpen, ATargetThatLooksLikeAnOptionIsNeverHandedOn) {
  ScopedEnv d("DISPLAY", ":99");
  win::setShellOpenHandler(nullptr);
  testing::internal::CaptureStderr();
  // Even with a display, an empty target or one starting with '-' is refused. The captured stderr
  // is read only to end the capture.
  EXPECT_FALSE(win::shellOpen("--help"));
  EXPECT_FALSE(win::shellOpen(""));
  testing::internal::GetCapturedStderr();
}

TEST(ShellOpen, AHandlerTakesOverAndIsRestored) {
  std::vector<std::string> seen;
  win::clearShellOpenHistory();
  // setShellOpenHandler returns the handler it replaces: none here, and the lambda when the
  // default is put back at the end.
  auto old = win::setShellOpenHandler([&](const std::string& t) {
    seen.push_back(t);
    return true;
  });
  EXPECT_FALSE(old);
  // The handler's true becomes shellOpen's result, and each target is recorded in the history in
  // the same order.
  EXPECT_TRUE(win::shellOpen("/docs/UsersGuide.pdf"));
  EXPECT_TRUE(win::shellOpen("http://a.invalid/"));
  EXPECT_EQ(seen, (std::vector<std::string>{"/docs/UsersGuide.pdf", "http://a.invalid/"}));
  EXPECT_EQ(win::shellOpenHistory(), seen);
  EXPECT_TRUE(win::setShellOpenHandler(nullptr));
}

}  // namespace
