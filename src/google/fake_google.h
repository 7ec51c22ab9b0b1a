// For tests: the stand-in Google of tests/support/fake-google.mjs as a child process, with
// its control requests, and a keychain held in memory. The system keychain is tested end to
// end. Needs NUVRA_SOURCE_DIR defined by the test target.
#pragma once

#include "google.h"
#include "http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <mutex>
#include <optional>

namespace nuvra::google::testing {

class MemorySecrets : public SecretStore {
 public:
  std::optional<QByteArray> read() override {
    std::lock_guard lock(m);
    return blob;
  }
  Status write(const QByteArray& b) override {
    std::lock_guard lock(m);
    if (refuse) return QStringLiteral("sem chaveiro");
    blob = b;
    return {};
  }
  Status remove() override {
    std::lock_guard lock(m);
    blob.reset();
    return {};
  }
  std::mutex m;
  std::optional<QByteArray> blob;
  bool refuse = false;
};

class FakeGoogle {
 public:
  FakeGoogle() {
    process.setProgram(QStringLiteral("node"));
    process.setArguments({QStringLiteral(NUVRA_SOURCE_DIR "/tests/support/fake-google.mjs")});
    process.start();
    process.waitForStarted();
    while (!process.canReadLine() && process.waitForReadyRead(10000)) {
    }
    const QJsonObject first = QJsonDocument::fromJson(process.readLine()).object();
    origin = QStringLiteral("http://127.0.0.1:%1").arg(first.value(QLatin1String("port")).toInt());
  }
  ~FakeGoogle() {
    process.kill();
    process.waitForFinished();
  }
  QJsonObject control(const char* path, const QJsonObject& body = {}, bool post = false) {
    http::Request r(post ? "POST" : "GET", origin + QLatin1String(path));
    if (post) r.body = QJsonDocument(body).toJson();
    return QJsonDocument::fromJson(http::send(r).body).object();
  }
  QJsonObject state() { return control("/_fake/state"); }
  void faults(const QJsonObject& switches) { control("/_fake/faults", switches, true); }
  void reset() { control("/_fake/reset", {}, true); }
  QJsonArray requests() { return state().value(QLatin1String("requests")).toArray(); }
  QJsonObject file(const QString& id) {
    for (const QJsonValue& f : state().value(QLatin1String("files")).toArray())
      if (f[QLatin1String("id")].toString() == id) return f.toObject();
    return {};
  }

  QProcess process;
  QString origin;
};

// One fault switch: requests matching `match` get `kind` (with `status`), `times` times.
inline QJsonObject fault(const char* match, const char* kind, int status = 0, int times = 1) {
  QJsonObject f{{QStringLiteral("match"), QLatin1String(match)},
                {QStringLiteral("kind"), QLatin1String(kind)},
                {QStringLiteral("times"), times}};
  if (status) f.insert(QStringLiteral("status"), status);
  return f;
}

}  // namespace nuvra::google::testing
