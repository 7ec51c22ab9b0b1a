#include "../platform.h"
#include "desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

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

QString autostartFile() {
  const QString config = xdgHome("XDG_CONFIG_HOME", ".config");
  return config.isEmpty() ? QString() : config + QStringLiteral("/autostart/nuvra.desktop");
}

// Writes `contents` beside `path` and renames it into place; answers 0 or errno.
int writeFileErrno(const QString& path, const QByteArray& contents) {
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temporary = target + ".tmp";
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  qsizetype written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.constData() + written, static_cast<size_t>(contents.size() - written));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.constData());
      return error;
    }
    written += n;
  }
  if (::close(fd) != 0 || ::rename(temporary.constData(), target.constData()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return error;
  }
  return 0;
}

}  // namespace

bool autostartEnabled() {
  const QString file = autostartFile();
  return !file.isEmpty() && QFileInfo::exists(file);
}

int setAutostart(bool on, const QString& executable) {
  const QString file = autostartFile();
  if (file.isEmpty()) return ENOENT;
  const QByteArray path = QFile::encodeName(file);
  if (!on) return (::unlink(path.constData()) == 0 || errno == ENOENT) ? 0 : errno;
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) return errno ? errno : EACCES;
  const QString entry = QStringLiteral(
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Nuvra\n"
                            "Comment=Abre o Nuvra discreto, só na bandeja e na ilha.\n"
                            "Exec=%1 --autostart\n"
                            "Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n")
                            .arg(linux_desktop::execArgument(executable));
  return writeFileErrno(file, entry.toUtf8());
}

QString runtimeDirectory() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
  // No per-user runtime folder (a bare session, a start from cron or su): a folder of our
  // own. It must really be ours, since anyone may create a name in the temporary folder.
  const QByteArray own = QFile::encodeName(QDir::tempPath() + QStringLiteral("/nuvra-%1").arg(getuid()));
  ::mkdir(own.constData(), 0700);
  struct stat st {};
  if (::lstat(own.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  if ((st.st_mode & 077) != 0 && ::chmod(own.constData(), 0700) != 0) return {};
  return QFile::decodeName(own);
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
  const QString updated = linux_desktop::withDefaultApplication(current, QStringLiteral("x-scheme-handler/nuvra"),
                                                                QStringLiteral("nuvra.desktop"));
  if (updated == current) return {};
  return writeFile(mimeapps, updated.toUtf8());
}

}  // namespace nuvra::platform
