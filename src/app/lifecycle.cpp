/*
 * Holds the display-free rules of the shell. A TrayState, read from the document's JSON by
 * trayStateFromJson, becomes the tray's menu entries and tooltip. Launch arguments become a link
 * or a second-launch action. Messages become timestamped lines in a rotating error log. cutText is
 * shared by the menu, the tooltip and the log, so every length limit counts Unicode scalar values
 * rather than UTF-16 units.
 */
#include "lifecycle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QTimeZone>

namespace nuvra::app {

QString cutText(const QString& text, int max) {
  if (text.size() <= max) return text;  // never more characters than UTF-16 units
  // Counted in place: texts of megabytes arrive here, and only the first `max` matter.
  qsizetype end = 0;
  // Each step keeps one scalar value: two units for a high surrogate followed by a low one, one
  // unit otherwise, so a lone surrogate counts as one. For four 🙂 (8 units) with max 3, end goes
  // 2, 4, 6; 6 is not 8, so left(6) plus "…" is returned.
  for (int kept = 0; kept < max && end < text.size(); ++kept)
    end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
  // This is reached when the text has more units than max but no more than max scalars. For three
  // 🙂 (6 units) with max 3, end reaches 6 and the text comes back uncut, with no "…".
  if (end == text.size()) return text;
  return text.left(end) + QStringLiteral("…");
}

namespace {

// Menu texts treat "&" as the mnemonic marker: double it so it shows as itself.
QString menuText(const QString& text) {
  QString out = text;
  return out.replace('&', QStringLiteral("&&"));
}

// The braces fill MenuEntry in declaration order: kind, id, label, enabled, checked, children.
MenuEntry item(const QString& id, const QString& label, bool enabled = true) {
  return {MenuEntry::Kind::Item, id, label, enabled, false, {}};
}
MenuEntry check(const QString& id, const QString& label, bool checked) {
  return {MenuEntry::Kind::Check, id, label, true, checked, {}};
}
MenuEntry separator() { return {MenuEntry::Kind::Separator, {}, {}, true, false, {}}; }

}  // namespace

// A running task gives a disabled info line, a mode submenu, pause and finish. An idle state gives
// "new" and an optional resume. Both are followed by the same tail. Texts are cut first and
// escaped after, so a doubled "&" never counts toward a limit.
std::vector<MenuEntry> trayMenu(const TrayState& s) {
  std::vector<MenuEntry> menu;
  if (s.running) {
    // The info entry is disabled: it only shows the title, cut to 40, and the time, which is not
    // cut.
    menu.push_back(item("info", menuText(cutText(s.title, 40)) + QStringLiteral(" · ") + menuText(s.time), false));
    MenuEntry mode{MenuEntry::Kind::Submenu, "mode", QStringLiteral("Modo de contagem"), true, false, {}};
    mode.children.push_back(check("mode:all", QStringLiteral("Todo o tempo"), s.mode == "all"));
    mode.children.push_back(check("mode:focus", QStringLiteral("Apps de foco"), s.mode == "focus"));
    // The program mode is offered only when a program name is known. If mode is "program" without
    // a name, no mode entry is checked.
    if (s.programName)
      mode.children.push_back(
          check("mode:program", QStringLiteral("Só no ") + menuText(cutText(*s.programName, 30)), s.mode == "program"));
    menu.push_back(mode);
    menu.push_back(item("toggle", QStringLiteral("Pausar")));
    menu.push_back(item("done", QStringLiteral("Finalizar tarefa")));
  } else {
    menu.push_back(item("new", QStringLiteral("Nova tarefa")));
    // Resume uses the same "toggle" id as "Pausar", so one handler serves both states.
    if (s.lastTask)
      menu.push_back(
          item("toggle", QStringLiteral("Retomar “") + menuText(cutText(*s.lastTask, 36)) + QStringLiteral("”")));
  }
  menu.push_back(item("new-todo", QStringLiteral("Novo to-do")));
  menu.push_back(separator());
  menu.push_back(check("island", QStringLiteral("Mostrar ilha"), s.islandShown));
  menu.push_back(item("recenter", QStringLiteral("Recentralizar ilha")));
  menu.push_back(check("pin", QStringLiteral("Fixar ilha no centro"), s.islandPinned));
  menu.push_back(separator());
  menu.push_back(item("open", QStringLiteral("Abrir o Nuvra")));
  menu.push_back(item("settings", QStringLiteral("Configurações")));
  menu.push_back(separator());
  menu.push_back(item("quit", QStringLiteral("Sair do Nuvra")));
  return menu;
}

// Only the title is cut, to 60 scalars. Neither the title nor the time gets its "&" doubled here.
QString trayTooltip(const TrayState& s) {
  if (!s.running) return QStringLiteral("Nuvra · nada rodando");
  return QStringLiteral("Nuvra · ") + cutText(s.title, 60) + QStringLiteral(" · ") + s.time;
}

// Fields are checked in three groups, booleans, then texts, then optional texts, so the first
// wrong field in that order names the error. An absent or null field keeps its default, which for
// the optional texts is nullopt. With a null error pointer the failure is reported only by the
// empty result.
std::optional<TrayState> trayStateFromJson(const QJsonObject& json, QString* error) {
  TrayState s;
  auto fail = [error](const char* field, const char* what) {
    if (error) *error = QStringLiteral("O estado da bandeja é inválido: “%1” deve ser %2.").arg(field, what);
    return std::nullopt;
  };
  auto present = [&json](const char* key) {
    const QJsonValue v = json.value(key);
    return !v.isUndefined() && !v.isNull();
  };
  for (auto [key, target] :
       {std::pair{"running", &s.running}, {"islandShown", &s.islandShown}, {"islandPinned", &s.islandPinned}}) {
    if (!present(key)) continue;
    if (!json.value(key).isBool()) return fail(key, "verdadeiro ou falso");
    *target = json.value(key).toBool();
  }
  for (auto [key, target] : {std::pair{"title", &s.title}, {"time", &s.time}, {"mode", &s.mode}}) {
    if (!present(key)) continue;
    if (!json.value(key).isString()) return fail(key, "um texto");
    *target = json.value(key).toString();
  }
  for (auto [key, target] : {std::pair{"programName", &s.programName}, {"lastTask", &s.lastTask}}) {
    if (!present(key)) continue;
    if (!json.value(key).isString()) return fail(key, "um texto ou nulo");
    *target = json.value(key).toString();
  }
  return s;
}

// Matching is a case-insensitive prefix test, and the first match in argument order wins, returned
// as given.
std::optional<QString> findLaunchLink(const QStringList& arguments) {
  for (const QString& arg : arguments)
    if (arg.startsWith(QLatin1String("nuvra://"), Qt::CaseInsensitive)) return arg;
  return std::nullopt;
}

// A link wins even beside --autostart. "--autostart" must match a whole argument. Anything else
// shows the main window.
SecondLaunch secondLaunch(const QStringList& arguments) {
  if (auto link = findLaunchLink(arguments)) return {SecondLaunch::Action::OpenLink, *link};
  if (arguments.contains(QStringLiteral("--autostart"))) return {SecondLaunch::Action::Nothing, {}};
  return {SecondLaunch::Action::ShowMain, {}};
}

// The message is cut before line breaks are flattened. Each CR and LF counts as one scalar and
// becomes one space, so "\r\n" becomes two spaces. The time is converted to UTC, and seconds are
// kept but milliseconds are not.
QString errorLogLine(const QDateTime& when, const QString& message) {
  QString flat = cutText(message, ErrorLog::kMaxMessage);
  flat.replace('\r', ' ').replace('\n', ' ');
  return when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC ") + flat + '\n';
}

ErrorLog::ErrorLog(QString directory, Clock clock) : directory_(std::move(directory)), clock_(std::move(clock)) {}

QString ErrorLog::path() const { return directory_ + QStringLiteral("/erros.log"); }

// The mutex serialises rotation and writing, so two threads cannot both rename the file or
// interleave a line. An empty directory fails at once, without touching the file system.
QString ErrorLog::append(const QString& message) {
  QMutexLocker lock(&mutex_);
  if (directory_.isEmpty())
    return QStringLiteral("Não foi possível gravar o registro de erros: a pasta de dados não existe.");
  const QString file = path();
  // Rotation happens only when the file is strictly larger than kRotateAbove; a file of exactly
  // 262144 bytes is still appended to. The old generation is removed first because QFile::rename
  // does not overwrite an existing target.
  if (QFileInfo info(file); info.exists() && info.size() > kRotateAbove) {
    const QString old = file + QStringLiteral(".old");
    QFile::remove(old);
    if (!QFile::rename(file, old)) {
      // Better an over-long log than a lost line: go on appending to the current file.
    }
  }
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
    return QStringLiteral("Não foi possível gravar o registro de erros: %1").arg(out.errorString());
  const QByteArray line = errorLogLine(clock_(), message).toUtf8();
  // A short write or a failed flush is answered as an error, so the caller learns that the line
  // may not be on disk.
  if (out.write(line) != line.size() || !out.flush())
    return QStringLiteral("Não foi possível gravar o registro de erros: %1").arg(out.errorString());
  return {};
}

}  // namespace nuvra::app
