/*
 * POSIX forms of the durable operations: writeWhole writes and fsyncs a temporary file, then hands
 * it to durableRename, which renames and fsyncs the folders involved through syncPath. Errors come
 * back as text, an empty string when all went well.
 */
#include "durable.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nuvra::backup {

namespace {
QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
}  // namespace

bool syncPath(const QString& path) {
  // Read-only opening works for folders too, and fsync on a folder's descriptor flushes its
  // entries.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

QString durableRename(const QString& from, const QString& to, bool replace) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  // POSIX rename replaces a target silently, so not replacing takes this check, answering EEXIST's
  // text.
  if (!replace) {
    // Checked, then renamed: the callers run while the app's instance lock keeps every other
    // copy of the app away from these files.
    if (QFileInfo::exists(to)) return systemText(EEXIST);
  }
  if (::rename(source.constData(), target.constData()) != 0) return systemText(errno);
  // Sync failures are not reported: the rename has already happened.
  syncPath(QFileInfo(to).absolutePath());
  if (QFileInfo(from).absolutePath() != QFileInfo(to).absolutePath()) syncPath(QFileInfo(from).absolutePath());
  return {};
}

QString writeWhole(const QString& path, const QByteArray& bytes) {
  const QString temporary = path + QStringLiteral(".tmp");
  QFile file(temporary);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return file.errorString();
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    const QString error = file.errorString();
    file.close();
    QFile::remove(temporary);
    return error;
  }
  const bool synced = ::fsync(file.handle()) == 0;
  // errno is read before close can change it.
  const int syncError = errno;
  file.close();
  if (!synced) {
    QFile::remove(temporary);
    return systemText(syncError);
  }
  if (QString error = durableRename(temporary, path, true); !error.isEmpty()) {
    QFile::remove(temporary);
    return error;
  }
  return {};
}

}  // namespace nuvra::backup
