#include "single_instance.h"

#include "../platform/platform.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace nuvra::app {

namespace {
constexpr int kConnectMs = 1000;
// How long a start waits for the holder of the folder to answer: the holder may be
// between taking the lock and listening, or a restart's old copy on its way out.
constexpr qint64 kClaimMs = 20000;
constexpr unsigned long kRetryMs = 100;
// A launch carries a few arguments; anything bigger is not one of ours.
constexpr qint64 kMaxMessage = 64 * 1024;
}  // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent) : QObject(parent) {
  // The folder's real path names the socket, so every spelling of it meets the same one.
  const QString canonical = QFileInfo(dataDir).canonicalFilePath();
  const QString folder = canonical.isEmpty() ? dataDir : canonical;
  const QString key =
      QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
  QString runtime = platform::runtimeDirectory();
  if (runtime.isEmpty()) runtime = folder;
  socketPath_ = runtime + QStringLiteral("/nuvra-") + key + QStringLiteral(".sock");
  lockPath_ = folder.isEmpty() ? runtime + QStringLiteral("/nuvra-") + key + QStringLiteral(".lock")
                               : folder + QStringLiteral("/nuvra.lock");
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::handOver(const QString& socketPath, const QStringList& arguments) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(kConnectMs)) return false;
  const QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
  socket.write(message);
  if (!socket.waitForBytesWritten(kConnectMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectMs);
  return true;
}

QString SingleInstance::runningSocket() const {
  // The holder writes its socket's path into the lock file: a start from another session
  // (another $XDG_RUNTIME_DIR, or none) still finds it.
  QFile file(lockPath_);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.read(4096)).trimmed();
}

SingleInstance::Role SingleInstance::claim(const QStringList& arguments) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    QString error;
    lock_ = platform::tryLockFile(lockPath_, &error);
    if (lock_) return becomePrimary();
    if (!error.isEmpty()) {
      error_ = QStringLiteral("a trava da pasta de dados não pôde ser obtida (%1)").arg(error);
      return Role::Failed;
    }
    if (const QString socket = runningSocket(); !socket.isEmpty() && handOver(socket, arguments))
      return Role::HandedOver;
    if (waited.elapsed() > kClaimMs) {
      error_ = QStringLiteral("outra cópia do Nuvra está usando esta pasta de dados e não respondeu");
      return Role::Failed;
    }
    QThread::msleep(kRetryMs);
  }
}

SingleInstance::Role SingleInstance::becomePrimary() {
  // Holding the folder's lock, nobody else can be listening here: a socket file left by a
  // crashed instance must not block this start.
  QLocalServer::removeServer(socketPath_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socketPath_)) {
    error_ = server_->errorString();
    delete server_;
    server_ = nullptr;
    lock_.reset();
    return Role::Failed;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
  if (!lock_->write(socketPath_.toUtf8())) {
    error_ = QStringLiteral("a trava da pasta de dados não pôde ser escrita");
    release();
    lock_.reset();
    return Role::Failed;
  }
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
