// The stored sign-in in the system keychain through QtKeychain: the Secret Service over D-Bus
// on Linux (gnome-keyring, KWallet's bridge, KeePassXC…). On Windows the same entry is the
// generic credential "Nuvra/GoogleDrive" of the Credential Manager, user name "Nuvra",
// persistence local machine; QtKeychain's fallback to a plain file stays off everywhere.
#include "google.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <future>

namespace nuvra::google {

namespace {

const QString kService = QStringLiteral("Nuvra");
const QString kKey = QStringLiteral("GoogleDrive");

// QtKeychain's jobs answer through the event loop of the thread that started them. They all
// run on this one thread, so a caller on any thread (a pool worker, the sync engine's) just
// waits for the answer.
class Keychain : public SecretStore {
 public:
  Keychain() {
    thread_.setObjectName(QStringLiteral("nuvra-keychain"));
    thread_.start();
    context_.moveToThread(&thread_);
  }
  ~Keychain() override {
    thread_.quit();
    thread_.wait();
  }

  std::optional<QByteArray> read() override {
    const auto [error, data] = run([](QKeychain::Job*&) { return new QKeychain::ReadPasswordJob(kService); });
    if (!error.isEmpty()) return std::nullopt;
    return data;
  }

  Status write(const QByteArray& blob) override {
    return run([blob](QKeychain::Job*&) {
             auto* job = new QKeychain::WritePasswordJob(kService);
             job->setTextData(QString::fromUtf8(blob));
             return job;
           })
        .first;
  }

  Status remove() override {
    const auto [error, data] = run([](QKeychain::Job*&) { return new QKeychain::DeletePasswordJob(kService); });
    return error == kMissing ? QString() : error;
  }

 private:
  inline static const QString kMissing = QStringLiteral("\x01missing");

  // Runs one job on the keychain's thread; answers (error, data), the error empty on success
  // and kMissing when there is no entry.
  template <typename Make>
  std::pair<QString, QByteArray> run(Make make) {
    auto promise = std::make_shared<std::promise<std::pair<QString, QByteArray>>>();
    std::future<std::pair<QString, QByteArray>> answer = promise->get_future();
    QMetaObject::invokeMethod(&context_, [make, promise]() mutable {
      QKeychain::Job* job = nullptr;
      job = make(job);
      job->setKey(kKey);
      job->setAutoDelete(true);
      job->setInsecureFallback(false);
      QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* done) {
        std::pair<QString, QByteArray> out;
        if (done->error() == QKeychain::EntryNotFound) out.first = kMissing;
        else if (done->error() != QKeychain::NoError)
          out.first = done->errorString().isEmpty() ? QStringLiteral("erro do chaveiro") : done->errorString();
        else if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) out.second = read->binaryData();
        promise->set_value(out);
      });
      job->start();
    });
    // A session without a Secret Service can take D-Bus's own time-out to say so.
    if (answer.wait_for(std::chrono::seconds(40)) != std::future_status::ready)
      return {QStringLiteral("o chaveiro do sistema não respondeu"), {}};
    return answer.get();
  }

  QThread thread_;
  QObject context_;
};

}  // namespace

std::shared_ptr<SecretStore> systemKeychain() { return std::make_shared<Keychain>(); }

}  // namespace nuvra::google
