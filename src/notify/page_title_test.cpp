/*
 * Tests for the link-title path. They check how pageTitle picks among og:title, twitter:title and
 * <title>, decodes references as browsers do, rejects sign-in and bot-check titles and cuts long
 * titles. They also check decodePage's charset order, launchLink's prefix, and that fetchLinkTitle
 * turns addresses away before any request. Each table test checks every row with one EXPECT_EQ and
 * names the row when it fails.
 */
#include "notify.h"
#include "notify_internal.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace nuvra::notify;

// An og:title wins even over a <title> placed before it. An og:title tag with no content attribute
// still wins and gives an empty title, because metaContent returns an empty but non-null string
// for it.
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
      {"title element with attributes", "<TITLE data-x=\"1\">\n  Relatório   de\tvendas \n</TITLE>",
       "Relatório de vendas"},
      {"unquoted content", "<meta property=og:title content=Curto>", "Curto"},
      {"numeric and named references",
       "<title>&#65;&#x42;&lt;c&gt; &quot;d&quot; &apos;e&apos; caf&eacute; &ccedil;</title>",
       "AB<c> \"d\" 'e' café ç"},
      {"unknown reference kept, an old name needs no semicolon", "<title>a &bogus; b &amp</title>", "a &bogus; b &"},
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

// "&notit;" checks that the longest old name is taken without its semicolon: "&not" becomes "¬"
// and "it;" stays as text. In "&#99999999999;" the value stops growing at 0x110000, so it becomes
// U+FFFD rather than wrapping to some valid character. The test expects "&#x81;" to come through
// as U+0081.
TEST(PageTitle, DecodesEveryCharacterReferenceAsBrowsersDo) {
  struct Case {
    const char* name;
    QString html;
    QString expected;
  } cases[] = {
      {"typographic names", "<title>&ldquo;Caf&eacute;&rdquo; &ndash; &euro;10&hellip; &laquo;&nbsp;&raquo;</title>",
       "“Café” – €10… « »"},  // a no-break space is whitespace to the title's clean-up
      {"rare names, two code points, past the BMP",
       "<title>&NotEqualTilde; &bigstar; &Afr; &fjlig; &CounterClockwiseContourIntegral;</title>", "≂̸ ★ 𝔄 fj ∳"},
      {"old names without semicolon", "<title>&copy 2024 &amp co &eacutex</title>", "© 2024 & co éx"},
      {"longest old name wins", "<title>&notit; &notin;</title>", "¬it; ∉"},
      {"numbers in the C1 range are windows-1252", "<title>&#150;&#x80;&#128 &#x81;</title>", "–€€ \u0081"},
      {"numbers without semicolon or past the range", "<title>&#65&#x42 &#x110000; &#99999999999;</title>",
       "AB \uFFFD \uFFFD"},
      {"no digits is no reference", "<title>&#; &#x; & ;</title>", "&#; &#x; & ;"},
      {"in an attribute, an old name before = or a letter stays",
       R"(<meta property="og:title" content="?a=1&copy=2&amp;b &ampx &amp c">)", "?a=1&copy=2&b &ampx & c"},
  };
  for (const auto& c : cases) EXPECT_EQ(pageTitle(c.html), c.expected) << c.name;
}

// Real bytes of real pages: what the header, the page and the bytes say, decoded as a
// browser would.
TEST(LinkTitle, DecodesThePageInTheCharsetBrowsersWouldUse) {
  // “Orçamento” – € ação, in windows-1252.
  const QByteArray w1252 =
      "<title>\x93Or\xe7"
      "amento\x94 \x96 \x80 a\xe7\xe3o</title>";
  // Every row must decode to this one string. The bytes 0x80, 0x93, 0x94 and 0x96 are C1 controls
  // in real ISO-8859-1, so the Latin-1 and ASCII rows pass only when those labels are read as
  // windows-1252.
  const QString expected = "“Orçamento” – € ação";
  const QByteArray utf8 = "<title>“Orçamento” – € ação</title>";
  struct Case {
    const char* name;
    QByteArray contentType;
    QByteArray body;
    QString expected;
  } cases[] = {
      {"latin-1 in the header is windows-1252", "text/html; charset=ISO-8859-1", w1252, expected},
      {"ascii in the header is windows-1252", "text/html;charset=\"us-ascii\"", w1252, expected},
      {"windows-1252 by name", "text/html; charset=windows-1252", w1252, expected},
      {"latin1 in a meta tag", "text/html", "<meta charset=latin1>" + w1252, expected},
      {"http-equiv meta tag", "text/html",
       R"(<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">)" + w1252, expected},
      {"utf-8 without any charset", "text/html", utf8, expected},
      {"windows-1252 without any charset", "text/html", w1252, expected},
      {"header wins over a meta tag saying utf-8", "text/html; charset=iso-8859-1", "<meta charset=\"utf-8\">" + w1252,
       expected},
      {"header wins over a meta tag saying latin-1", "text/html; charset=utf-8", "<meta charset=iso-8859-1>" + utf8,
       expected},
      {"a byte-order mark wins over the header", "text/html; charset=iso-8859-1", "\xEF\xBB\xBF" + utf8, expected},
      {"other charsets through Qt's decoders", "text/html; charset=iso-8859-15", "<title>\xa4 5</title>", "€ 5"},
      {"koi8-r", "text/html; charset=KOI8-R", "<title>\xf0\xd2\xc9\xd7\xc5\xd4</title>", "Привет"},
      {"unknown label read as undeclared", "text/html; charset=x-nada", w1252, expected},
      {"meta tag claiming utf-16 in ASCII bytes", "text/html", "<meta charset=utf-16>" + utf8, expected},
  };
  // pageTitle runs on the decoded text, so only the <title> is compared. The <meta charset>
  // prefixes add nothing, because they mention neither og:title nor twitter:title.
  for (const auto& c : cases) EXPECT_EQ(pageTitle(decodePage(c.body, c.contentType)), c.expected) << c.name;
}

// The emoji lies outside the BMP, so 300 of them take 600 UTF-16 units. The cut counts code points
// and keeps 200 of them (400 units). Cutting by QString length would stop at 100 emoji or split a
// surrogate pair.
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

// All of these return before curl is touched. webAddress is case-sensitive, so "HTTP//x" fails
// along with the other schemes. The two hosts fail loginHost: one starts with "accounts.", the
// other contains "login". No network is used.
TEST(LinkTitle, OnlyWebAddressesAreFetched) {
  for (const char* url : {"file:///etc/passwd", "ftp://example.com/", "javascript:alert(1)", "", "HTTP//x",
                          "https://accounts.example.com/x", "http://mylogin.example.com/"})
    EXPECT_EQ(fetchLinkTitle(url, 1000), QString()) << url;
}
