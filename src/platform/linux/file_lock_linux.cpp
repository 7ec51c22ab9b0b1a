#include "../platform.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace nuvra::platform {
namespace {

// flock, not fcntl locks: it belongs to this open file, so closing some other descriptor
// of the same file elsewhere in the process never drops it, and the kernel frees it
// whenever the process ends.
class LinuxFileLock final : public FileLock {
 public:
  explicit LinuxFileLock(int fd) : fd_(fd) {}
  ~LinuxFileLock() override { ::close(fd_); }

  bool write(const QByteArray& contents) override {
    if (::ftruncate(fd_, 0) != 0) return false;
    qsizetype written = 0;
    while (written < contents.size()) {
      const ssize_t n =
          ::pwrite(fd_, contents.constData() + written, static_cast<size_t>(contents.size() - written), written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += n;
    }
    return true;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<FileLock> tryLockFile(const QString& path, QString* error) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return nullptr;
  }
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int cause = errno;
    ::close(fd);
    if (cause != EWOULDBLOCK && error)
      *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(cause)));
    return nullptr;
  }
  return std::make_unique<LinuxFileLock>(fd);
}

}  // namespace nuvra::platform
