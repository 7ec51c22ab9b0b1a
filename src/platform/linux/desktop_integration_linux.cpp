#include "../platform.h"
#include "desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <unistd.h>

namespace nuvra::platform {
namespace {

QString xdgHome(const char* variable, const char* fallbackUnderHome) {
  const QString value = qEnvironmentVariable(variable);
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return value;
  const QString home = qEnvironmentVariable("HOME");
  return home.isEmpty() ? QString() : home + '/' + fallbackUnderHome;
}

QString writeFile(const QString& path, const QByteArray& contents) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
    return QStringLiteral("%1: %2").arg(path, file.errorString());
  return {};
}

}  // namespace

QString runtimeDirectory() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
  // No per-user runtime folder (a bare session): make one of our own that only we can enter.
  const QString own = QDir::tempPath() + QStringLiteral("/nuvra-%1").arg(getuid());
  QDir().mkpath(own);
  QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return own;
}

QString registerLinkScheme(const QString& executable) {
  const QString data = xdgHome("XDG_DATA_HOME", ".local/share");
  const QString config = xdgHome("XDG_CONFIG_HOME", ".config");
  if (data.isEmpty() || config.isEmpty()) return QStringLiteral("sem pasta pessoal");

  const QString applications = data + QStringLiteral("/applications");
  if (!QDir().mkpath(applications) || !QDir().mkpath(config)) return QStringLiteral("não foi possível criar as pastas");

  const QString exec = linux_desktop::execArgument(executable);
  const QString entry = QStringLiteral(
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Nuvra\n"
                            "Comment=Tarefas e tempo de trabalho num lugar só.\n"
                            "Exec=%1 %u\n"
                            "Terminal=false\n"
                            "Categories=Office;ProjectManagement;\n"
                            "MimeType=x-scheme-handler/nuvra;\n"
                            "StartupWMClass=nuvra\n")
                            .arg(exec);
  if (QString e = writeFile(applications + QStringLiteral("/nuvra.desktop"), entry.toUtf8()); !e.isEmpty()) return e;

  const QString mimeapps = config + QStringLiteral("/mimeapps.list");
  QString current;
  if (QFile in(mimeapps); in.exists()) {
    if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("%1: %2").arg(mimeapps, in.errorString());
    current = QString::fromUtf8(in.readAll());
  }
  const QString updated =
      linux_desktop::withDefaultApplication(current, QStringLiteral("x-scheme-handler/nuvra"), QStringLiteral("nuvra.desktop"));
  if (updated == current) return {};
  return writeFile(mimeapps, updated.toUtf8());
}

}  // namespace nuvra::platform
