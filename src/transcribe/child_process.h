// The engine as a child process: started hidden at a low priority, its error output read
// line by line, and ended from another thread without ever signalling a stranger.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace nuvra::transcribe {

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // The next line of the error output (UTF-8, line end removed); null at its end.
  virtual std::optional<QString> readLine() = 0;
  // Waits until the process has ended, without releasing it yet: until release() it can
  // still be terminated safely (a no-op then).
  virtual void waitEnded() = 0;
  // Releases the ended process; answers its exit code, or null when it did not exit normally
  // (killed by a signal) or the wait failed.
  virtual std::optional<int> release() = 0;
  // Ends the process at once; safe from any thread until release() returns.
  virtual void terminate() = 0;
};

// Starts `program` with `arguments` in `workDir`, standard input and output discarded, the
// error output piped. Null with `error` set when it cannot be started.
std::unique_ptr<ChildProcess> startChild(const QString& program, const QStringList& arguments, const QString& workDir,
                                         QString* error);

}  // namespace nuvra::transcribe
