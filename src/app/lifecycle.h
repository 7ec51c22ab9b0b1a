// The shell's rules that need no display: the tray's menu and tooltip as a function of
// the tray state, launch links and what a second launch asks for, the error log.
// Qt Core only, so they are tested as tables.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace nuvra::app {

// What the main document last told the tray (tray_update).
struct TrayState {
  bool running = false;
  QString title;
  QString time;
  QString mode = QStringLiteral("all");  // all, focus or program
  std::optional<QString> programName;
  std::optional<QString> lastTask;
  bool islandShown = true;
  bool islandPinned = false;

  bool operator==(const TrayState&) const = default;
};

// Reads a tray state sent by the document. Absent fields keep their defaults; a field of
// the wrong type is an error (a Portuguese sentence naming it).
std::optional<TrayState> trayStateFromJson(const QJsonObject& json, QString* error);

struct MenuEntry {
  enum class Kind { Item, Check, Separator, Submenu };
  Kind kind = Kind::Item;
  QString id;
  QString label;  // as the menu shows it: "&" already doubled
  bool enabled = true;
  bool checked = false;
  std::vector<MenuEntry> children;

  bool operator==(const MenuEntry&) const = default;
};

std::vector<MenuEntry> trayMenu(const TrayState& state);
QString trayTooltip(const TrayState& state);

// Cuts `text` to at most `max` Unicode scalar values, with "…" appended when cut.
QString cutText(const QString& text, int max);

// The first argument that begins with "nuvra://" (prefix in any ASCII case), unchanged.
std::optional<QString> findLaunchLink(const QStringList& arguments);

// What the running instance does with the arguments of a second launch.
struct SecondLaunch {
  enum class Action { OpenLink, Nothing, ShowMain };
  Action action;
  QString link;  // for OpenLink
};
SecondLaunch secondLaunch(const QStringList& arguments);

// The error log, "erros.log" in the application-data directory: one line per entry,
// rotated to "erros.log.old" past 256 KiB. Safe to use from any thread.
class ErrorLog {
 public:
  using Clock = std::function<QDateTime()>;
  static constexpr qint64 kRotateAbove = 262144;
  // Characters of a message a line keeps: one runaway message must not fill the log alone.
  static constexpr int kMaxMessage = 4000;

  explicit ErrorLog(QString directory, Clock clock = &QDateTime::currentDateTimeUtc);

  // Appends one line; answers the error text on failure, else an empty string.
  QString append(const QString& message);

  QString path() const;

 private:
  QString directory_;
  Clock clock_;
  QMutex mutex_;
};

// One error-log line, line feed included; the message cut to kMaxMessage characters.
QString errorLogLine(const QDateTime& when, const QString& message);

}  // namespace nuvra::app
