#include "notify.h"

#include <QHash>
#include <QRegularExpression>

namespace nuvra::notify {

namespace {

const QHash<QString, char32_t>& namedEntities() {
  // HTML's Latin-1 set plus the punctuation titles actually carry.
  static const QHash<QString, char32_t> table = {
      {"amp", '&'},        {"lt", '<'},          {"gt", '>'},          {"quot", '"'},        {"apos", '\''},
      {"nbsp", 0xA0},      {"iexcl", 0xA1},      {"cent", 0xA2},       {"pound", 0xA3},      {"curren", 0xA4},
      {"yen", 0xA5},       {"brvbar", 0xA6},     {"sect", 0xA7},       {"uml", 0xA8},        {"copy", 0xA9},
      {"ordf", 0xAA},      {"laquo", 0xAB},      {"not", 0xAC},        {"shy", 0xAD},        {"reg", 0xAE},
      {"macr", 0xAF},      {"deg", 0xB0},        {"plusmn", 0xB1},     {"sup2", 0xB2},       {"sup3", 0xB3},
      {"acute", 0xB4},     {"micro", 0xB5},      {"para", 0xB6},       {"middot", 0xB7},     {"cedil", 0xB8},
      {"sup1", 0xB9},      {"ordm", 0xBA},       {"raquo", 0xBB},      {"frac14", 0xBC},     {"frac12", 0xBD},
      {"frac34", 0xBE},    {"iquest", 0xBF},     {"Agrave", 0xC0},     {"Aacute", 0xC1},     {"Acirc", 0xC2},
      {"Atilde", 0xC3},    {"Auml", 0xC4},       {"Aring", 0xC5},      {"AElig", 0xC6},      {"Ccedil", 0xC7},
      {"Egrave", 0xC8},    {"Eacute", 0xC9},     {"Ecirc", 0xCA},      {"Euml", 0xCB},       {"Igrave", 0xCC},
      {"Iacute", 0xCD},    {"Icirc", 0xCE},      {"Iuml", 0xCF},       {"ETH", 0xD0},        {"Ntilde", 0xD1},
      {"Ograve", 0xD2},    {"Oacute", 0xD3},     {"Ocirc", 0xD4},      {"Otilde", 0xD5},     {"Ouml", 0xD6},
      {"times", 0xD7},     {"Oslash", 0xD8},     {"Ugrave", 0xD9},     {"Uacute", 0xDA},     {"Ucirc", 0xDB},
      {"Uuml", 0xDC},      {"Yacute", 0xDD},     {"THORN", 0xDE},      {"szlig", 0xDF},      {"agrave", 0xE0},
      {"aacute", 0xE1},    {"acirc", 0xE2},      {"atilde", 0xE3},     {"auml", 0xE4},       {"aring", 0xE5},
      {"aelig", 0xE6},     {"ccedil", 0xE7},     {"egrave", 0xE8},     {"eacute", 0xE9},     {"ecirc", 0xEA},
      {"euml", 0xEB},      {"igrave", 0xEC},     {"iacute", 0xED},     {"icirc", 0xEE},      {"iuml", 0xEF},
      {"eth", 0xF0},       {"ntilde", 0xF1},     {"ograve", 0xF2},     {"oacute", 0xF3},     {"ocirc", 0xF4},
      {"otilde", 0xF5},    {"ouml", 0xF6},       {"divide", 0xF7},     {"oslash", 0xF8},     {"ugrave", 0xF9},
      {"uacute", 0xFA},    {"ucirc", 0xFB},      {"uuml", 0xFC},       {"yacute", 0xFD},     {"thorn", 0xFE},
      {"yuml", 0xFF},      {"ndash", 0x2013},    {"mdash", 0x2014},    {"lsquo", 0x2018},    {"rsquo", 0x2019},
      {"sbquo", 0x201A},   {"ldquo", 0x201C},    {"rdquo", 0x201D},    {"bdquo", 0x201E},    {"bull", 0x2022},
      {"hellip", 0x2026},  {"trade", 0x2122},    {"euro", 0x20AC},     {"rarr", 0x2192},     {"larr", 0x2190},
      {"lsaquo", 0x2039},  {"rsaquo", 0x203A},   {"dagger", 0x2020},   {"Dagger", 0x2021},   {"permil", 0x2030},
      {"thinsp", 0x2009},  {"ensp", 0x2002},     {"emsp", 0x2003},     {"zwnj", 0x200C},     {"zwj", 0x200D},
      {"OElig", 0x152},    {"oelig", 0x153},     {"Scaron", 0x160},    {"scaron", 0x161},    {"Yuml", 0x178},
      {"fnof", 0x192},     {"circ", 0x2C6},      {"tilde", 0x2DC},
  };
  return table;
}

QString fromScalar(char32_t c) { return QString::fromUcs4(&c, 1); }

// The value of `attribute` in one tag's text ("<meta ...>"), quoted or not.
QString attributeValue(const QString& tag, const QString& attribute) {
  const QRegularExpression re(QStringLiteral(R"re((?:^|[\s"'/])%1\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re").arg(attribute),
                              QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(tag);
  if (!m.hasMatch()) return {};
  for (int i = 1; i <= 3; ++i)
    if (m.capturedStart(i) >= 0) return m.captured(i);
  return {};
}

// The content of the first <meta> tag that mentions `key`, or a null string.
QString metaContent(const QString& html, const QString& key) {
  static const QRegularExpression metaTag(QStringLiteral(R"(<meta\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
  for (auto it = metaTag.globalMatch(html); it.hasNext();) {
    const QString tag = it.next().captured(0);
    if (tag.contains(key, Qt::CaseInsensitive)) {
      QString value = attributeValue(tag, QStringLiteral("content"));
      return value.isNull() ? QString("") : value;
    }
  }
  return {};
}

QString titleElement(const QString& html) {
  const int open = html.indexOf(QLatin1String("<title"), 0, Qt::CaseInsensitive);
  if (open < 0) return {};
  const int start = html.indexOf('>', open);
  if (start < 0) return {};
  const int end = html.indexOf(QLatin1String("</title"), start, Qt::CaseInsensitive);
  return html.mid(start + 1, end < 0 ? -1 : end - start - 1);
}

}  // namespace

QString decodeHtmlEntities(const QString& text) {
  static const QRegularExpression reference(QStringLiteral(R"(&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});)"));
  QString out;
  qsizetype last = 0;
  for (auto it = reference.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    const QString name = m.captured(1);
    char32_t c = 0;
    if (name.startsWith('#')) {
      bool ok = false;
      const uint value = (name.size() > 1 && (name[1] == 'x' || name[1] == 'X')) ? name.mid(2).toUInt(&ok, 16)
                                                                                   : name.mid(1).toUInt(&ok, 10);
      // Out-of-range, surrogate and NUL references become the replacement character.
      c = (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) ? 0xFFFD : value;
    } else {
      auto found = namedEntities().find(name);
      if (found == namedEntities().end()) continue;  // not a reference we know: keep it as written
      c = found.value();
    }
    out += text.mid(last, m.capturedStart() - last);
    out += fromScalar(c);
    last = m.capturedEnd();
  }
  out += text.mid(last);
  return out;
}

QString pageTitle(const QString& html) {
  QString candidate = metaContent(html, QStringLiteral("og:title"));
  if (candidate.isNull()) candidate = metaContent(html, QStringLiteral("twitter:title"));
  if (candidate.isNull()) candidate = titleElement(html);
  const QString title = decodeHtmlEntities(candidate).simplified();
  if (title.isEmpty()) return {};

  static const QStringList kNotContent = {"sign in", "fazer login",  "faça login",    "log in",
                                          "login",   "acesso negado", "access denied", "just a moment"};
  const QString lower = title.toLower();
  for (const QString& prefix : kNotContent)
    if (lower.startsWith(prefix)) return {};

  const QList<uint> scalars = title.toUcs4();
  if (scalars.size() <= 200) return title;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), 200);
}

QString launchLink(const QString& link) {
  return link.startsWith(QLatin1String("nuvra://")) ? link : QStringLiteral("nuvra://") + link;
}

}  // namespace nuvra::notify
