#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;

namespace nuvra::app {

// One running Nuvra per user and application-data directory. The first start listens on
// a local socket; a later start hands its arguments over that socket and ends.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(const QString& dataDir, QObject* parent = nullptr);
  ~SingleInstance() override;

  enum class Role { Primary, HandedOver, Failed };
  // Becomes the running instance, or hands `arguments` to the one that runs.
  Role claim(const QStringList& arguments);

  // Stops listening (before a restart, so the new copy can take over at once).
  void release();

  QString error() const { return error_; }
  QString socketPath() const { return socketPath_; }

 signals:
  void argumentsReceived(const QStringList& arguments);

 private:
  bool handOver(const QStringList& arguments);
  void accept();

  QString socketPath_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  QString error_;
};

}  // namespace nuvra::app
