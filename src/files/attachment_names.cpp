/*
 * Text rules for paths, typed names and header values before they reach the attachments folder.
 * Each function keeps no state. numberedName and renamedName both find the extension through
 * extensionDot, so both treat only the last dot, and never a leading one, as the start of an
 * extension.
 */
#include "attachment_names.h"

namespace nuvra::files {

std::optional<QStringList> relativeComponents(const QString& rel) {
  if (rel.isEmpty() || rel.contains(QChar(0))) return std::nullopt;
  QString path = rel;
  // Both separators become "/" first, so the checks below see one form: "\\server" turns into
  // "//server" and fails the next test.
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.startsWith(QLatin1Char('/'))) return std::nullopt;  // rooted, or a UNC "\\server"
  // A drive: "C:", "C:x", "C:\x".
  if (path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter() && path[0].unicode() < 128)
    return std::nullopt;
  const QStringList parts = path.split(QLatin1Char('/'));
  if (parts.first() == QLatin1String(".")) return std::nullopt;
  QStringList out;
  for (const QString& part : parts) {
    // ".." is refused wherever it stands, even where it would stay inside the path ("a/b/.."),
    // while a name such as "..b" is an ordinary component.
    if (part == QLatin1String("..")) return std::nullopt;
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    out << part;
  }
  if (out.isEmpty()) return std::nullopt;
  return out;
}

QString cleanName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    // C0 controls, DEL and the C1 range become "_" one for one, so the length is unchanged at this
    // point; U+00A0, just past that range, is kept.
    const bool forbidden = u < 0x20 || (u >= 0x7f && u <= 0x9f) || QStringView(u"\"*/:<>?\\|").contains(c);
    out += forbidden ? QLatin1Char('_') : c;
  }
  // Until neither is left at the end: Windows drops a trailing dot or space from a name, so
  // "nome. ." would not be the name the folder holds.
  for (QString before; before != out;) {
    before = out;
    out = out.trimmed();
    while (out.endsWith(QLatin1Char('.'))) out.chop(1);
  }
  return out.isEmpty() ? QStringLiteral("arquivo") : out;
}

namespace {
// Where the extension starts: the last ".", unless it is the first character (".env").
qsizetype extensionDot(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? dot : -1;
}
}  // namespace

QString numberedName(const QString& name, int k) {
  const qsizetype dot = extensionDot(name);
  const QString stem = dot < 0 ? name : name.left(dot);
  const QString suffix = dot < 0 ? QString() : name.mid(dot);
  return stem + QStringLiteral(" (") + QString::number(k) + QLatin1Char(')') + suffix;
}

QString renamedName(const QString& currentName, const QString& typed) {
  QString name = cleanName(typed);
  const qsizetype dot = extensionDot(currentName);
  if (dot < 0) return name;
  const QString extension = currentName.mid(dot + 1).toLower();
  // The comparison ignores case, so "viagem.PNG" for "Foto.PNG" keeps its own spelling, while
  // "viagem.jpg" becomes "viagem.jpg.png".
  if (!name.toLower().endsWith(QLatin1Char('.') + extension)) name += QLatin1Char('.') + extension;
  return name;
}

QString sizeLimitMessage(std::uint64_t bytes) {
  return QStringLiteral("O arquivo tem ") + QString::number(double(bytes) / double(kSizeLimit), 'f', 1) +
         QStringLiteral(" GB e o limite é 1 GB.");
}

QString decodeHeader(const QByteArray& value) {
  // Bytes from 0x80 up fail here whether char is signed or not, so raw UTF-8 gives an empty result
  // rather than being decoded.
  for (const char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return {};
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  QByteArray bytes;
  bytes.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size() && hex(value[i + 1]) >= 0 && hex(value[i + 2]) >= 0) {
      // "%2F" gives 2*16+15 = 47, which is "/"; decoded bytes are not checked against the rule
      // above.
      bytes += char(hex(value[i + 1]) * 16 + hex(value[i + 2]));
      i += 2;
    } else {
      bytes += value[i];
    }
  }
  return QString::fromUtf8(bytes);
}

}  // namespace nuvra::files
