/*
 * Adapts google::Drive to the engine's Remote interface and makes the automatic database copies
 * the engine asks for. Each Remote method converts its Props to the transport's type, calls the
 * Drive method of the same name and maps the result into Result or Done, keeping the error text
 * unchanged. backupCopy picks a per-day file name and has the SQL service allow one VACUUM INTO
 * that path. It runs the vacuum on the service's queue, blocks until it finishes, then prunes the
 * oldest copies.
 */
#include "drive_remote.h"

#include "backup/backup.h"
#include "db/db.h"

#include <QDateTime>
#include <QFileInfo>

#include <future>

namespace nuvra::sync {
namespace {

google::Props toDrive(const Props& props) {
  google::Props out;
  for (auto it = props.begin(); it != props.end(); ++it) out.emplace(it.key(), it.value());
  return out;
}

template <typename T, typename U>
Result<T> carry(const google::Result<U>& r) {
  if (!r.ok()) return Result<T>::fail(r.error);
  return Result<T>::ok(T(*r.value));
}

// An empty status means success.
Done done(const google::Status& error) { return error.isEmpty() ? Done::ok(true) : Done::fail(error); }

}  // namespace

Result<QList<RemoteItem>> DriveRemote::list(const QString& parent, const Props& props) {
  const auto r = drive_->list(listQuery(parent, props));
  if (!r.ok()) return Result<QList<RemoteItem>>::fail(r.error);
  QList<RemoteItem> items;
  items.reserve(qsizetype(r.value->size()));
  for (const google::DriveFile& f : *r.value) {
    // The size is converted to qint64 and props start empty, then are filled from appProperties.
    RemoteItem item{f.id, f.name, qint64(f.size), {}, f.modifiedTime};
    for (const auto& [k, v] : f.appProperties) item.props.insert(k, v);
    items.push_back(std::move(item));
  }
  return Result<QList<RemoteItem>>::ok(std::move(items));
}

Result<QString> DriveRemote::createFolder(const QString& name, const QString& parent, const Props& props) {
  return carry<QString>(drive_->createFolder(name, parent, toDrive(props)));
}

Result<QString> DriveRemote::putText(const QString& name, const QString& parent, const Props& props,
                                     const QString& content, const QString& fileId) {
  return carry<QString>(drive_->putText(name, parent, toDrive(props), content, fileId));
}

Done DriveRemote::setProps(const QString& id, const Props& props) { return done(drive_->setProps(id, toDrive(props))); }

Result<QString> DriveRemote::getText(const QString& id) { return carry<QString>(drive_->getText(id)); }

Done DriveRemote::remove(const QString& id, bool trash) { return done(drive_->remove(id, trash)); }

Result<QString> DriveRemote::uploadFile(const QString& rel, const QString& parent, const Props& props) {
  return carry<QString>(drive_->uploadFile(rel, parent, toDrive(props)));
}

Result<qint64> DriveRemote::downloadFile(const QString& id, const QString& rel) {
  return carry<qint64>(drive_->downloadFile(id, rel));
}

QString backupCopy(db::SqlService& sql, const QString& dataDir, bool forced, const QDateTime& now, int keep) {
  QString name = QStringLiteral("nuvra-auto-%1.sqlite").arg(now.toString(QStringLiteral("yyyy-MM-dd")));
  // Not forced, a day that already has its copy returns empty, which counts as success. Forced,
  // the name gains the time, so 09:15:00 becomes 091500.
  if (QFileInfo::exists(backup::backupsFolder(dataDir) + QLatin1Char('/') + name)) {
    if (!forced) return {};
    name = QStringLiteral("nuvra-auto-%1.sqlite").arg(now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
  }
  const bridge::CommandResult path = backup::autoBackupPath(name, dataDir);
  if (!path.isOk()) return path.error();
  // The page's own way: one VACUUM INTO the prepared file, which the service lets through once.
  const QString target = path.value().toString();
  sql.allowVacuumInto(target);
  // Single quotes are doubled because the path is spliced into a SQL string literal.
  QString quoted = target;
  quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
  std::promise<bridge::CommandResult> made;
  // The task captures locals by reference; get() blocks until the posted task has run, which keeps
  // them alive long enough.
  sql.post([&] { made.set_value(sql.execute(QStringLiteral("VACUUM INTO '%1'").arg(quoted), {})); });
  if (const bridge::CommandResult r = made.get_future().get(); !r.isOk())
    return QStringLiteral("Não foi possível fazer o backup: ") + r.error();
  // Pruning runs only after a successful copy, and its outcome is not checked.
  backup::autoBackupPrune(keep, dataDir);
  return {};
}

}  // namespace nuvra::sync
