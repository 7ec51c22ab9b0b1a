#include "../platform.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace nuvra::platform;
using nuvra::test::ScopedEnv;

TEST(AppDataDirectory, OverrideThenXdgThenHome) {
  ScopedEnv home("HOME", "/home/ana");
  {
    ScopedEnv data("NUVRA_DATA_DIR", "/tmp/nuvra-a/../nuvra-b/");
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(appDataDirectory(), "/tmp/nuvra-b");
  }
  ScopedEnv noOverride("NUVRA_DATA_DIR", {}, true);
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(appDataDirectory(), "/xdg/com.quorin.nuvra");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "relativo/dados");  // the XDG rules say to ignore it
    EXPECT_EQ(appDataDirectory(), "/home/ana/.local/share/com.quorin.nuvra");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", {}, true);
    ScopedEnv noHome("HOME", {}, true);
    EXPECT_EQ(appDataDirectory(), "");
  }
}

TEST(WebEngineEnvironment, KeepsWhatTheUserSet) {
  ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", "--enable-logging --disable-gpu --lang=en-US");
  ScopedEnv sandbox("QTWEBENGINE_DISABLE_SANDBOX", "0");
  ScopedEnv backend("QT_QUICK_BACKEND", "rhi");
  prepareWebEngineEnvironment(false);
  EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--enable-logging --disable-gpu --lang=en-US");
  EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "0");
  EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), "rhi");
}

// Without a GPU both the pages and Qt's own drawing render in software; with one, neither
// is told how to draw. The language is Brazilian Portuguese either way.
TEST(WebEngineEnvironment, RendersInSoftwareOnlyWithoutAGpu) {
  struct Case {
    bool hasGpu;
    QByteArray flagsBefore, flagsAfter;
    bool softwareScene;
  };
  const Case cases[] = {
      {false, "--enable-logging", "--enable-logging --disable-gpu --lang=pt-BR", true},
      {false, "", "--disable-gpu --lang=pt-BR", true},
      {true, "--enable-logging", "--enable-logging --lang=pt-BR", false},
      {true, "", "--lang=pt-BR", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gpu " << c.hasGpu << ", flags '" << c.flagsBefore.constData() << "'");
    ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", c.flagsBefore, c.flagsBefore.isEmpty());
    ScopedEnv backend("QT_QUICK_BACKEND", {}, true);
    prepareWebEngineEnvironment(c.hasGpu);
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), c.flagsAfter);
    EXPECT_EQ(qEnvironmentVariableIsSet("QT_QUICK_BACKEND"), c.softwareScene);
    if (c.softwareScene) EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), "software");
  }
}
