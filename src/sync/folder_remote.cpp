/*
 * Simulates a remote file store inside a local directory: each item is an id with a JSON sidecar
 * (name, parent, props, folder, trashed, modified) and, once written, a ".data" content file.
 * Every public call takes the process-wide lock, then runs failsBefore, which can fail the call
 * before any effect. Writing calls may also report failure after the change was made (loseAnswer),
 * like an answer lost on the network. Ids come from a counter file in the directory, so instances
 * sharing a directory share one numbering. putText stores text through gzipText and getText
 * decodes it with readText; attachment transfers go through an AttachmentStore rooted at dataDir.
 */
#include "folder_remote.h"

#include "files/attachment_names.h"
#include "files/attachments.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <mutex>
#include <random>

namespace nuvra::sync {

namespace {

// Every FolderRemote of the process shares one lock: the simulated computers of a test
// write to the same directory from several threads.
std::mutex& storeLock() {
  // A function-local static is initialized once, even when first reached from several threads.
  static std::mutex m;
  return m;
}

// Returned when an id has no sidecar, is trashed (getText) or lacks content, so callers can tell a
// missing item from a fault.
const QString kNotFound = QStringLiteral("HTTP 404: arquivo não encontrado");

}  // namespace

struct FolderRemote::Impl {
  QDir dir;
  QString dataDir;
  files::AttachmentStore attachments;
  Faults faults;
  // Seeded with 1 until setFaults reseeds it, so shuffles and rolls repeat from run to run.
  std::mt19937 random{1};
  // Counts calls since the last setFaults; failCall is compared against it.
  int calls = 0;

  Impl(QString d, QString data) : dir(d), dataDir(data), attachments(data) {}

  QString sidecar(const QString& id) const { return dir.filePath(id + QStringLiteral(".json")); }
  QString content(const QString& id) const { return dir.filePath(id + QStringLiteral(".data")); }

  // Only 1 to 40 ASCII letters or digits are accepted, so no id with separators or dots becomes a
  // sidecar path here; ids from newId, such as "f00000008", pass.
  static bool validId(const QString& id) {
    if (id.isEmpty() || id.size() > 40) return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
  }

  // A sidecar whose JSON does not parse gives an empty object rather than nullopt.
  std::optional<QJsonObject> meta(const QString& id) const {
    if (!validId(id)) return std::nullopt;
    QFile f(sidecar(id));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return QJsonDocument::fromJson(f.readAll()).object();
  }

  // QSaveFile writes a temporary file and renames it on commit, so a reader under the lock never
  // sees half a sidecar.
  bool writeMeta(const QString& id, const QJsonObject& m) {
    QSaveFile f(sidecar(id));
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QJsonDocument(m).toJson(QJsonDocument::Compact));
    return f.commit();
  }

  bool writeContent(const QString& id, const QByteArray& bytes) {
    QSaveFile f(content(id));
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(bytes);
    return f.commit();
  }

  // A missing counter file gives 1; a file holding "7" gives 8, which is written back and
  // formatted zero-padded to eight digits as "f00000008".
  QString newId() {
    QFile counter(dir.filePath(QStringLiteral("next-id")));
    qint64 next = 1;
    if (counter.open(QIODevice::ReadOnly)) next = counter.readAll().trimmed().toLongLong() + 1;
    counter.close();
    if (counter.open(QIODevice::WriteOnly | QIODevice::Truncate)) counter.write(QByteArray::number(next));
    return QStringLiteral("f%1").arg(next, 8, 10, QLatin1Char('0'));
  }

  static QJsonObject propsJson(const Props& props) {
    QJsonObject o;
    for (auto it = props.cbegin(); it != props.cend(); ++it) o.insert(it.key(), it.value());
    return o;
  }

  // Only the sidecar is written; a folder never gets content, and list reports size 0 for a
  // missing content file.
  QString create(const QString& name, const QString& parent, const Props& props, bool folder) {
    const QString id = newId();
    const QJsonObject m{{"name", name},
                        {"parent", parent},
                        {"props", propsJson(props)},
                        {"folder", folder},
                        {"trashed", false},
                        {"modified", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    writeMeta(id, m);
    return id;
  }

  // With a rate of zero or less no number is drawn, so the random sequence advances only when some
  // rate is set; with 0.3, a draw below 0.3 is a hit.
  bool roll(double rate) { return rate > 0 && std::uniform_real_distribution<double>(0, 1)(random) < rate; }

  // Runs the hook, counts the call and says whether it fails before doing anything.
  bool failsBefore(const QString& op, std::unique_lock<std::mutex>& lock) {
    if (faults.beforeCall) {
      // The hook may take its time (a user write): other computers go on meanwhile.
      auto hook = faults.beforeCall;
      lock.unlock();
      hook(op);
      lock.lock();
    }
    // Counted after the hook, so failCall 1 fails the first call after setFaults.
    ++calls;
    return calls == faults.failCall || (faults.failWhen && faults.failWhen(op)) || roll(faults.failRate);
  }
  bool loseAnswer() { return roll(faults.lostAnswerRate); }
};

FolderRemote::FolderRemote(QString dir, QString dataDir) : d_(std::make_unique<Impl>(dir, dataDir)) {
  QDir().mkpath(dir);
}

FolderRemote::~FolderRemote() = default;

// Resetting the seed and the counter makes each fault setup replay the same failures.
void FolderRemote::setFaults(Faults faults) {
  std::lock_guard lock(storeLock());
  d_->faults = std::move(faults);
  d_->random.seed(d_->faults.seed);
  d_->calls = 0;
}

int FolderRemote::calls() const {
  std::lock_guard lock(storeLock());
  return d_->calls;
}

// Scans sidecars in name order; the counter file has no .json suffix and is skipped. An empty
// parent matches any parent; each filter prop must equal the stored value as text, and an absent
// stored prop compares as an empty string.
Result<QList<RemoteItem>> FolderRemote::list(const QString& parent, const Props& props) {
  std::unique_lock lock(storeLock());
  if (d_->failsBefore(QStringLiteral("list"), lock)) return Result<QList<RemoteItem>>::fail(d_->faults.failText);
  QList<RemoteItem> items;
  const QStringList names = d_->dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  for (const QString& file : names) {
    const QString id = file.chopped(5);
    const auto m = d_->meta(id);
    if (!m || m->value("trashed").toBool()) continue;
    if (!parent.isEmpty() && m->value("parent").toString() != parent) continue;
    const QJsonObject p = m->value("props").toObject();
    bool match = true;
    for (auto it = props.cbegin(); it != props.cend() && match; ++it)
      match = p.value(it.key()).toString() == it.value();
    if (!match) continue;
    RemoteItem item{
        id, m->value("name").toString(), QFileInfo(d_->content(id)).size(), {}, m->value("modified").toString()};
    for (auto it = p.begin(); it != p.end(); ++it) item.props.insert(it.key(), it.value().toString());
    items << item;
    // A duplicate entry is appended right after the original, so callers must cope with repeated
    // ids.
    if (d_->faults.duplicateListings && d_->roll(0.3)) items << item;
  }
  if (d_->faults.shuffleListings) std::shuffle(items.begin(), items.end(), d_->random);
  return Result<QList<RemoteItem>>::ok(items);
}

Result<QString> FolderRemote::createFolder(const QString& name, const QString& parent, const Props& props) {
  std::unique_lock lock(storeLock());
  if (d_->failsBefore(QStringLiteral("createFolder"), lock)) return Result<QString>::fail(d_->faults.failText);
  const QString id = d_->create(name, parent, props, true);
  if (d_->loseAnswer()) return Result<QString>::fail(d_->faults.failText);
  return Result<QString>::ok(id);
}

// With fileId the content of that existing item is replaced, keeping its name and props; a lost
// answer after the write can lead a caller to retry and create a second item.
Result<QString> FolderRemote::putText(const QString& name, const QString& parent, const Props& props,
                                      const QString& content, const QString& fileId) {
  std::unique_lock lock(storeLock());
  if (d_->failsBefore(QStringLiteral("putText"), lock)) return Result<QString>::fail(d_->faults.failText);
  QString id = fileId;
  if (!id.isEmpty()) {
    if (!d_->meta(id)) return Result<QString>::fail(kNotFound);
  } else {
    id = d_->create(name, parent, props, false);
  }
  if (!d_->writeContent(id, gzipText(content)))
    return Result<QString>::fail(QStringLiteral("Não foi possível gravar %1.").arg(id));
  if (d_->loseAnswer()) return Result<QString>::fail(d_->faults.failText);
  return Result<QString>::ok(id);
}

// Merges into the stored props: keys not given keep their values.
Done FolderRemote::setProps(const QString& id, const Props& props) {
  std::unique_lock lock(storeLock());
  if (d_->failsBefore(QStringLiteral("setProps"), lock)) return Done::fail(d_->faults.failText);
  auto m = d_->meta(id);
  if (!m) return Done::fail(kNotFound);
  QJsonObject p = m->value("props").toObject();
  for (auto it = props.cbegin(); it != props.cend(); ++it) p.insert(it.key(), it.value());
  m->insert("props", p);
  d_->writeMeta(id, *m);
  if (d_->loseAnswer()) return Done::fail(d_->faults.failText);
  return Done::ok(true);
}

Result<QString> FolderRemote::getText(const QString& id) {
  std::unique_lock lock(storeLock());
  if (d_->failsBefore(QStringLiteral("getText"), lock)) return Result<QString>::fail(d_->faults.failText);
  const auto m = d_->meta(id);
  if (!m || m->value("trashed").toBool()) return Result<QString>::fail(kNotFound);
  QFile f(d_->content(id));
  if (!f.open(QIODevice::ReadOnly)) return Result<QString>::fail(kNotFound);
  return readText(f.readAll());
}

// An unknown id still succeeds, so removing twice is harmless; trash only flags the sidecar, and
// list and getText then skip it.
Done FolderRemote::remove(const QString& id, bool trash) {
  std::unique_lock lock(storeLock());
  if (d_->failsBefore(QStringLiteral("remove"), lock)) return Done::fail(d_->faults.failText);
  auto m = d_->meta(id);
  if (m) {
    if (trash) {
      m->insert("trashed", true);
      d_->writeMeta(id, *m);
    } else {
      QFile::remove(d_->sidecar(id));
      QFile::remove(d_->content(id));
    }
  }
  if (d_->loseAnswer()) return Done::fail(d_->faults.failText);
  return Done::ok(true);
}

// The remote name is the last component of rel, such as "foto.png" for "tasks/t1/foto.png".
Result<QString> FolderRemote::uploadFile(const QString& rel, const QString& parent, const Props& props) {
  std::unique_lock lock(storeLock());
  if (d_->failsBefore(QStringLiteral("uploadFile"), lock)) return Result<QString>::fail(d_->faults.failText);
  const auto path = d_->attachments.readable(rel);
  if (!path) return Result<QString>::fail(QStringLiteral("O arquivo não está neste PC."));
  QFile source(*path);
  if (!source.open(QIODevice::ReadOnly)) return Result<QString>::fail(source.errorString());
  const QString id = d_->create(rel.section(QLatin1Char('/'), -1), parent, props, false);
  d_->writeContent(id, source.readAll());
  if (d_->loseAnswer()) return Result<QString>::fail(d_->faults.failText);
  return Result<QString>::ok(id);
}

// Unlike the writing calls it never loses its answer; rel is checked by relativeComponents before
// any file is touched.
Result<qint64> FolderRemote::downloadFile(const QString& id, const QString& rel) {
  std::unique_lock lock(storeLock());
  if (d_->failsBefore(QStringLiteral("downloadFile"), lock)) return Result<qint64>::fail(d_->faults.failText);
  const auto parts = files::relativeComponents(rel);
  if (!parts) return Result<qint64>::fail(QStringLiteral("Caminho de anexo inválido."));
  const auto m = d_->meta(id);
  QFile source(d_->content(id));
  if (!m || !source.open(QIODevice::ReadOnly)) return Result<qint64>::fail(kNotFound);
  const auto base = d_->attachments.base();
  if (!base.value) return Result<qint64>::fail(base.error);
  // Joins the checked components under the attachments base, creating the folders first.
  const QString target = QDir(*base.value).filePath(parts->join(QLatin1Char('/')));
  QDir().mkpath(QFileInfo(target).absolutePath());
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) return Result<qint64>::fail(out.errorString());
  const QByteArray bytes = source.readAll();
  out.write(bytes);
  if (!out.commit()) return Result<qint64>::fail(out.errorString());
  return Result<qint64>::ok(bytes.size());
}

// Bypasses the fault hooks and the call count; returns the stored bytes as written, still encoded
// for putText items, or empty when there is no content file.
QByteArray FolderRemote::rawContent(const QString& id) const {
  std::lock_guard lock(storeLock());
  QFile f(d_->content(id));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace nuvra::sync
