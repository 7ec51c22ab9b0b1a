#include "notify.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace nuvra::notify;

TEST(PageTitle, PicksAndCleansTheTitle) {
  struct Case {
    const char* name;
    QString html;
    QString expected;  // empty = no title worth showing
  } cases[] = {
      {"og over title", R"(<title>Título</title><META property="og:title" content="Og Título">)", "Og Título"},
      {"twitter when no og", R"(<meta name="twitter:title" content='Tw &amp; co'><title>T</title>)", "Tw & co"},
      {"og before twitter wherever they stand",
       R"(<meta name="twitter:title" content="Tw"><meta property="og:title" content="Og">)", "Og"},
      {"title element with attributes", "<TITLE data-x=\"1\">\n  Relatório   de\tvendas \n</TITLE>", "Relatório de vendas"},
      {"unquoted content", "<meta property=og:title content=Curto>", "Curto"},
      {"numeric and named references", "<title>&#65;&#x42;&lt;c&gt; &quot;d&quot; &apos;e&apos; caf&eacute; &ccedil;</title>",
       "AB<c> \"d\" 'e' café ç"},
      {"unknown reference kept", "<title>a &bogus; b &amp</title>", "a &bogus; b &amp"},
      {"bad numeric reference", "<title>x&#0;y&#xD800;z</title>", "x\uFFFDy\uFFFDz"},
      {"bot check", "<title>Just a moment...</title>", ""},
      {"login page", "<title>Faça login na sua conta</title>", ""},
      {"access denied", "<title>ACCESS DENIED</title>", ""},
      {"login word later is fine", "<title>Como fazer login</title>", "Como fazer login"},
      {"empty", "<title>   </title>", ""},
      {"no title at all", "<p>nada</p>", ""},
      {"og without content beats title", R"(<meta property="og:title"><title>T</title>)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pageTitle(c.html), c.expected) << c.name;
}

TEST(PageTitle, CutAt200Characters) {
  const QString emoji = QString::fromUtf8("🙂");
  QString long_;
  for (int i = 0; i < 300; ++i) long_ += emoji;
  const QString title = pageTitle("<title>" + long_ + "</title>");
  EXPECT_EQ(title.toUcs4().size(), 200);
}

TEST(LaunchLink, InAppPathsGetTheScheme) {
  EXPECT_EQ(launchLink("abrir/tarefas"), "nuvra://abrir/tarefas");
  EXPECT_EQ(launchLink("nuvra://abrir/lembretes"), "nuvra://abrir/lembretes");
}

TEST(LinkTitle, OnlyWebAddressesAreFetched) {
  for (const char* url : {"file:///etc/passwd", "ftp://example.com/", "javascript:alert(1)", "", "HTTP//x",
                          "https://accounts.example.com/x", "http://mylogin.example.com/"})
    EXPECT_EQ(fetchLinkTitle(url, 1000), QString()) << url;
}
