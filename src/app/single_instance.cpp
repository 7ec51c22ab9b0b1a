#include "single_instance.h"

#include "../platform/platform.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

namespace nuvra::app {

namespace {
constexpr int kConnectMs = 1000;
// A launch carries a few arguments; anything bigger is not one of ours.
constexpr qint64 kMaxMessage = 64 * 1024;
}  // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent) : QObject(parent) {
  const QByteArray key = QCryptographicHash::hash(dataDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  socketPath_ = platform::runtimeDirectory() + QStringLiteral("/nuvra-") + QString::fromLatin1(key) + QStringLiteral(".sock");
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::handOver(const QStringList& arguments) {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(kConnectMs)) return false;
  const QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
  socket.write(message);
  if (!socket.waitForBytesWritten(kConnectMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectMs);
  return true;
}

SingleInstance::Role SingleInstance::claim(const QStringList& arguments) {
  // The lock makes "is anyone listening? then I will" one step, so two launches at the
  // same moment cannot both become the running instance.
  lock_ = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(5000)) {
    error_ = QStringLiteral("a trava de instância única não pôde ser obtida");
    return Role::Failed;
  }
  if (handOver(arguments)) {
    lock_->unlock();
    return Role::HandedOver;
  }
  // Nobody answered: a socket file left by a crashed instance must not block this start.
  QLocalServer::removeServer(socketPath_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socketPath_)) {
    error_ = server_->errorString();
    lock_->unlock();
    return Role::Failed;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
  lock_->unlock();
  return Role::Primary;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->bytesAvailable() > kMaxMessage) {
        socket->abort();
        return;
      }
      if (!socket->canReadLine()) return;
      const QJsonDocument doc = QJsonDocument::fromJson(socket->readLine());
      socket->disconnectFromServer();
      if (!doc.isArray()) return;
      QStringList arguments;
      for (const QJsonValue& v : doc.array())
        if (v.isString()) arguments << v.toString();
      emit argumentsReceived(arguments);
    });
  }
}

void SingleInstance::release() {
  if (server_) {
    server_->close();  // removes the socket file
    delete server_;
    server_ = nullptr;
  }
}

}  // namespace nuvra::app
