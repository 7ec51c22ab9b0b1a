#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;

namespace nuvra::platform {
class FileLock;
}

namespace nuvra::app {

// One running Nuvra per application-data folder, however the folder is reached (through a
// link, from a session without $XDG_RUNTIME_DIR). The running instance holds a lock on a
// file inside the folder for its whole life and names there the local socket it listens
// on; a later start that finds the lock taken hands its arguments over that socket and ends.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(const QString& dataDir, QObject* parent = nullptr);
  ~SingleInstance() override;

  enum class Role { Primary, HandedOver, Failed };
  // Becomes the running instance, or hands `arguments` to the one that runs.
  Role claim(const QStringList& arguments);

  // Stops listening (before a restart, so that no launch is handed to a process on its way
  // out). The folder's lock stays until the process ends: the new copy takes it then.
  void release();

  QString error() const { return error_; }

 signals:
  void argumentsReceived(const QStringList& arguments);

 private:
  Role becomePrimary();
  QString runningSocket() const;
  static bool handOver(const QString& socketPath, const QStringList& arguments);
  void accept();

  QString lockPath_;
  QString socketPath_;
  std::unique_ptr<platform::FileLock> lock_;
  QLocalServer* server_ = nullptr;
  QString error_;
};

}  // namespace nuvra::app
