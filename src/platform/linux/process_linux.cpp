#include "process_linux.h"
#include <pthread.h>

#include "../platform.h"

#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <string>

namespace nuvra::platform::linux_proc {

QString executableName(std::uint32_t pid) {
  if (pid == 0) return {};
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || n == sizeof buffer) return {};
  QByteArray path(buffer, n);
  // A program whose file was replaced while it runs (a package upgrade) keeps its name: the
  // kernel only adds this mark to the link.
  static const QByteArray kDeleted = " (deleted)";
  if (path.endsWith(kDeleted)) path.chop(kDeleted.size());
  const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
  if (name.isEmpty()) return {};
  return QString::fromUtf8(name);
}

}  // namespace nuvra::platform::linux_proc

namespace nuvra::platform {

bool processExists(std::int64_t pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void exitNow(int code) { ::_exit(code); }

}  // namespace nuvra::platform

namespace nuvra::platform {
void nameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }
}  // namespace nuvra::platform
