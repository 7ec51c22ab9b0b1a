// The engine's Remote on the user's Google Drive, and the database copies the engine asks
// for before it replaces or merges data: the two things the app plugs into the engine.
#pragma once

#include "google/google.h"
#include "sync/remote.h"

#include <memory>

namespace nuvra::db {
class SqlService;
}

namespace nuvra::sync {

// Each call is the Drive call of the same name; the transport's error texts pass unchanged
// (their "OFFLINE: ", "AUTH: " and "HTTP 404" classes are what the engine reads).
class DriveRemote : public Remote {
 public:
  explicit DriveRemote(std::shared_ptr<google::Drive> drive) : drive_(std::move(drive)) {}

  Result<QList<RemoteItem>> list(const QString& parent, const Props& props) override;
  Result<QString> createFolder(const QString& name, const QString& parent, const Props& props) override;
  Result<QString> putText(const QString& name, const QString& parent, const Props& props, const QString& content,
                          const QString& fileId = {}) override;
  Done setProps(const QString& id, const Props& props) override;
  Result<QString> getText(const QString& id) override;
  Done remove(const QString& id, bool trash) override;
  Result<QString> uploadFile(const QString& rel, const QString& parent, const Props& props) override;
  Result<qint64> downloadFile(const QString& id, const QString& rel) override;

 private:
  std::shared_ptr<google::Drive> drive_;
};

// A copy of the database in the backups folder, as the page's automatic backups are named
// ("nuvra-auto-<day>.sqlite"; with the time as well when `forced` and today's exists), made
// by SQLite's VACUUM INTO after what was posted before it, then the oldest beyond `keep` removed. Not
// forced, a day that already has its copy is left alone. Empty on success, else why not.
QString backupCopy(db::SqlService& sql, const QString& dataDir, bool forced, const QDateTime& now, int keep);

}  // namespace nuvra::sync
