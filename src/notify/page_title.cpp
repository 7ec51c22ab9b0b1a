#include "notify.h"
#include "notify_internal.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>

namespace nuvra::notify {

namespace {

// Every name HTML defines, with and without the semicolon where both are allowed.
const QHash<QByteArray, QString>& namedReferences() {
  static const QHash<QByteArray, QString> table = [] {
    struct Row {
      const char* name;
      const char* utf8;
    };
    static constexpr Row kRows[] = {
#include "html_entities.inc"
    };
    QHash<QByteArray, QString> t;
    t.reserve(qsizetype(std::size(kRows)));
    for (const Row& r : kRows) t.insert(QByteArray(r.name), QString::fromUtf8(r.utf8));
    return t;
  }();
  return table;
}

// "CounterClockwiseContourIntegral;", the longest name.
constexpr qsizetype kLongestName = 32;

// What a numeric reference stands for in a browser: C1 controls are read as the
// windows-1252 characters that old pages meant by them; nothing Unicode lacks survives.
QString numericCharacter(quint32 value) {
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return QString(QChar(0xFFFD));
  if (value >= 0x80 && value <= 0x9F) {
    QStringDecoder windows1252("windows-1252");
    if (windows1252.isValid()) return windows1252.decode(QByteArray(1, char(value)));
  }
  const char32_t c = value;
  return QString::fromUcs4(&c, 1);
}

bool asciiAlnum(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

int digitValue(QChar c, int base) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (base == 16 && u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (base == 16 && u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// The character reference state of the HTML tokenizer, over a whole text.
QString decodeReferences(const QString& text, bool inAttribute) {
  const QHash<QByteArray, QString>& named = namedReferences();
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype amp = text.indexOf('&', i);
    if (amp < 0) {
      out += QStringView(text).mid(i);
      break;
    }
    out += QStringView(text).mid(i, amp - i);
    i = amp + 1;
    if (i < n && text.at(i) == '#') {
      qsizetype j = i + 1;
      const int base = (j < n && (text.at(j) == 'x' || text.at(j) == 'X')) ? 16 : 10;
      if (base == 16) ++j;
      const qsizetype digits = j;
      quint32 value = 0;
      for (int d; j < n && (d = digitValue(text.at(j), base)) >= 0; ++j)
        value = std::min<quint64>(quint64(value) * base + d, 0x110000);  // past the range stays past it
      if (j == digits) {                                                 // "&#" or "&#x" with no digits is no reference
        out += '&';
        continue;
      }
      if (j < n && text.at(j) == ';') ++j;
      out += numericCharacter(value);
      i = j;
      continue;
    }
    // The longest name the text starts with; only the old names may go without ";".
    qsizetype run = i;
    while (run < n && run - i < kLongestName && asciiAlnum(text.at(run))) ++run;
    const QByteArray letters = QStringView(text).mid(i, run - i).toLatin1();
    if (run < n && text.at(run) == ';') {
      if (auto found = named.constFind(letters + ';'); found != named.constEnd()) {
        out += *found;
        i = run + 1;
        continue;
      }
    }
    bool decoded = false;
    for (qsizetype len = letters.size(); len >= 2 && !decoded; --len) {
      auto found = named.constFind(letters.left(len));
      if (found == named.constEnd()) continue;
      const qsizetype next = i + len;
      // In an attribute "&copy=x" or "&copyx" is left alone: it was likely part of a URL.
      if (inAttribute && next < n && (text.at(next) == '=' || asciiAlnum(text.at(next)))) break;
      out += *found;
      i = next;
      decoded = true;
    }
    if (!decoded) out += '&';
  }
  return out;
}

// The value of `attribute` in one tag's text ("<meta ...>"), quoted or not.
QString attributeValue(const QString& tag, const QString& attribute) {
  const QRegularExpression re(
      QStringLiteral(R"re((?:^|[\s"'/])%1\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re").arg(attribute),
      QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(tag);
  if (!m.hasMatch()) return {};
  for (int i = 1; i <= 3; ++i)
    if (m.capturedStart(i) >= 0) return m.captured(i);
  return {};
}

// The content of the first <meta> tag that mentions `key`, or a null string.
QString metaContent(const QString& html, const QString& key) {
  static const QRegularExpression metaTag(QStringLiteral(R"(<meta\b[^>]*>)"),
                                          QRegularExpression::CaseInsensitiveOption);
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

QString decodeHtmlEntities(const QString& text) { return decodeReferences(text, false); }

QString decodeHtmlAttributeEntities(const QString& text) { return decodeReferences(text, true); }

QString pageTitle(const QString& html) {
  QString candidate = metaContent(html, QStringLiteral("og:title"));
  if (candidate.isNull()) candidate = metaContent(html, QStringLiteral("twitter:title"));
  const bool fromAttribute = !candidate.isNull();
  if (!fromAttribute) candidate = titleElement(html);
  const QString title =
      (fromAttribute ? decodeHtmlAttributeEntities(candidate) : decodeHtmlEntities(candidate)).simplified();
  if (title.isEmpty()) return {};

  static const QStringList kNotContent = {"sign in", "fazer login",   "faça login",    "log in",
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
