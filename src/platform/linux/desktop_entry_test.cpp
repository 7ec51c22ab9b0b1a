#include "desktop_entry.h"

#include <gtest/gtest.h>

using namespace nuvra::platform::linux_desktop;

TEST(DesktopEntry, ExecArgumentsSurviveQuotingAndStringEscapes) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/opt/nuvra/nuvra", R"(/opt/nuvra/nuvra)"},
      {"/home/ana/Meus Apps/nuvra", R"("/home/ana/Meus Apps/nuvra")"},
      {"/tmp/a\"b", R"("/tmp/a\\"b")"},
      {"/tmp/$HOME`x`", R"("/tmp/\\$HOME\\`x\\`")"},
      {"/tmp/back\\slash", R"("/tmp/back\\\\slash")"},
      {"/tmp/100%", R"(/tmp/100%%)"},
      {"/tmp/100% sério", R"("/tmp/100%% sério")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(execArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.path;
}

TEST(DesktopEntry, DefaultApplicationIsSetWithoutLosingOtherLines) {
  const QString key = "x-scheme-handler/nuvra";
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"empty file", "", "[Default Applications]\nx-scheme-handler/nuvra=nuvra.desktop\n"},
      {"other section only", "[Added Associations]\ntext/plain=gedit.desktop\n",
       "[Added Associations]\ntext/plain=gedit.desktop\n\n[Default "
       "Applications]\nx-scheme-handler/nuvra=nuvra.desktop\n"},
      {"replaces the old value", "[Default Applications]\nx-scheme-handler/nuvra=velho.desktop\ntext/html=ff.desktop\n",
       "[Default Applications]\nx-scheme-handler/nuvra=nuvra.desktop\ntext/html=ff.desktop\n"},
      {"adds to the existing section",
       "[Default Applications]\ntext/html=ff.desktop\n[Removed Associations]\nx-scheme-handler/nuvra=nuvra.desktop\n",
       "[Default Applications]\nx-scheme-handler/nuvra=nuvra.desktop\ntext/html=ff.desktop\n[Removed "
       "Associations]\nx-scheme-handler/nuvra=nuvra.desktop\n"},
  };
  for (const auto& c : cases) {
    const QString after = withDefaultApplication(QString::fromUtf8(c.before), key, "nuvra.desktop");
    EXPECT_EQ(after, QString::fromUtf8(c.after)) << c.name;
    EXPECT_EQ(withDefaultApplication(after, key, "nuvra.desktop"), after)
        << c.name << ": applying twice changes nothing";
  }
}
