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
  prepareWebEngineEnvironment();
  EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--enable-logging --disable-gpu --lang=en-US");
  EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "0");
}

TEST(WebEngineEnvironment, SpeaksBrazilianPortugueseByDefault) {
  ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", "--enable-logging");
  prepareWebEngineEnvironment();
  EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").startsWith("--enable-logging "));
  EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").endsWith(" --lang=pt-BR"));
}
