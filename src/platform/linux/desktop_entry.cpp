#include "desktop_entry.h"

#include <QStringList>

#include <algorithm>

namespace nuvra::platform::linux_desktop {

QString execArgument(const QString& arg) {
  // Quoted only when it must be: some openers (xdg-open's generic path) do not unquote.
  static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  const bool needsQuotes = std::any_of(arg.begin(), arg.end(), [](QChar c) { return kReserved.contains(c); });
  if (!needsQuotes) return QString(arg).replace('%', QStringLiteral("%%"));

  QString quoted;
  for (QChar c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  QString escaped;
  for (QChar c : quoted) {
    if (c == '\\') escaped += QStringLiteral("\\\\");
    else if (c == '\n') escaped += QStringLiteral("\\n");
    else if (c == '\t') escaped += QStringLiteral("\\t");
    else if (c == '\r') escaped += QStringLiteral("\\r");
    else if (c == '%') escaped += QStringLiteral("%%");
    else escaped += c;
  }
  return '"' + escaped + '"';
}

QString withDefaultApplication(const QString& text, const QString& key, const QString& value) {
  static const QString kSection = QStringLiteral("[Default Applications]");
  QStringList lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  const QString entry = key + '=' + value;

  int section = -1;
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].trimmed() == kSection) {
      section = i;
      break;
    }
  if (section < 0) {
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
    lines << kSection << entry;
    return lines.join('\n') + '\n';
  }
  int end = section + 1;
  while (end < lines.size() && !lines[end].trimmed().startsWith('[')) ++end;
  for (int i = section + 1; i < end; ++i) {
    if (lines[i].section('=', 0, 0).trimmed() == key) {
      lines[i] = entry;
      return lines.join('\n') + '\n';
    }
  }
  lines.insert(section + 1, entry);
  return lines.join('\n') + '\n';
}

}  // namespace nuvra::platform::linux_desktop
