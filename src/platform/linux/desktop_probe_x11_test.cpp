#include "../platform.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFileInfo>

#include <unistd.h>

using nuvra::test::ScopedEnv;

// A Wayland session without X11, or a display that does not answer: the probe still works,
// with no window and no idle time, and still names processes.
TEST(DesktopProbe, WithoutAnXDisplayAnswersNothingInFront) {
  struct Case {
    const char* name;
    QByteArray display;
    bool unset;
  };
  for (const Case& c : {Case{"no_display_variable", {}, true}, Case{"display_that_is_not_there", ":987654", false}}) {
    ScopedEnv display("DISPLAY", c.display, c.unset);
    auto probe = nuvra::platform::openDesktopProbe();
    ASSERT_TRUE(probe) << c.name;
    const auto front = probe->foreground();
    EXPECT_EQ(front.window, 0u) << c.name;
    EXPECT_EQ(front.pid, 0u) << c.name;
    EXPECT_TRUE(front.title.isEmpty()) << c.name;
    EXPECT_FALSE(probe->idleMs().has_value()) << c.name;
    EXPECT_EQ(probe->executableName(static_cast<std::uint32_t>(::getpid())),
              QFileInfo(QCoreApplication::applicationFilePath()).fileName())
        << c.name;
  }
}
