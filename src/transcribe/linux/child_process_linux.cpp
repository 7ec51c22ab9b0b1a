// The engine's child process on Linux: fork and exec, with the child at nice 10, no other
// descriptor of ours inherited, and killed when the thread that started it goes away. The
// ended child is left unreaped until release(), so its pid cannot be handed to another
// process while a cancel may still signal it.
//
// On Windows: CreateProcess with CREATE_NO_WINDOW | BELOW_NORMAL_PRIORITY_CLASS, a pipe for
// the error output, the handle kept in the job's slot, TerminateProcess to cancel and
// WaitForSingleObject / GetExitCodeProcess to end.
#include "../child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace nuvra::transcribe {

namespace {

class LinuxChild : public ChildProcess {
 public:
  LinuxChild(pid_t pid, int errorFd) : pid_(pid), fd_(errorFd) {}
  ~LinuxChild() override {
    if (fd_ >= 0) ::close(fd_);
    std::lock_guard lock(mutex_);
    if (!released_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  std::optional<QString> readLine() override {
    for (;;) {
      const qsizetype nl = buffer_.indexOf('\n');
      if (nl >= 0) {
        QByteArray line = buffer_.left(nl);
        buffer_.remove(0, nl + 1);
        return text(line);
      }
      if (fd_ < 0) {
        if (buffer_.isEmpty()) return std::nullopt;
        QByteArray line = std::move(buffer_);
        buffer_.clear();
        return text(line);
      }
      char chunk[4096];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd_);
        fd_ = -1;
        continue;
      }
      buffer_.append(chunk, n);
    }
  }

  void waitEnded() override {
    siginfo_t info{};
    while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
  }

  std::optional<int> release() override {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != pid_ || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
  }

  void terminate() override {
    std::lock_guard lock(mutex_);
    if (!released_) ::kill(pid_, SIGKILL);
  }

 private:
  static QString text(QByteArray line) {
    while (line.endsWith('\r') || line.endsWith('\n')) line.chop(1);
    return QString::fromUtf8(line);
  }

  pid_t pid_;
  int fd_;
  QByteArray buffer_;
  std::mutex mutex_;
  bool released_ = false;
};

}  // namespace

std::unique_ptr<ChildProcess> startChild(const QString& program, const QStringList& arguments, const QString& workDir,
                                         QString* error) {
  // Everything the child needs is made before fork: after it only async-signal-safe calls.
  std::vector<std::string> strings;
  strings.push_back(program.toStdString());
  for (const QString& a : arguments) strings.push_back(a.toStdString());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string dir = workDir.toStdString();

  int errPipe[2], execPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) < 0) {
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return nullptr;
  }
  if (::pipe2(execPipe, O_CLOEXEC) < 0) {
    *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    return nullptr;
  }

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpriority(PRIO_PROCESS, 0, 10);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
    }
    ::dup2(errPipe[1], 2);
    int failure = 0;
    if (::chdir(dir.c_str()) < 0) failure = errno;
    if (!failure) {
      ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
      ::execv(argv[0], argv.data());
      failure = errno;
    }
    ssize_t ignored = ::write(execPipe[1], &failure, sizeof failure);
    (void)ignored;
    ::_exit(127);
  }
  const int forkError = errno;
  ::close(errPipe[1]);
  ::close(execPipe[1]);
  if (pid < 0) {
    ::close(errPipe[0]);
    ::close(execPipe[0]);
    *error = QString::fromLocal8Bit(std::strerror(forkError));
    return nullptr;
  }
  int failure = 0;
  ssize_t n;
  while ((n = ::read(execPipe[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  ::close(execPipe[0]);
  if (n == sizeof failure) {
    ::close(errPipe[0]);
    ::waitpid(pid, nullptr, 0);
    *error = QString::fromLocal8Bit(std::strerror(failure));
    return nullptr;
  }
  return std::make_unique<LinuxChild>(pid, errPipe[0]);
}

}  // namespace nuvra::transcribe
