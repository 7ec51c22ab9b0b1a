// What the sync engine needs from the place the computers meet (the user's Google Drive):
// a handful of blocking calls made from the engine's own thread. The Drive transport is one
// implementation; FolderRemote (a directory on disk) is the other, for tests.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace nuvra::sync {

// Private application properties of an item: text keys to text values.
using Props = QMap<QString, QString>;

struct RemoteItem {
  QString id;
  QString name;
  qint64 size = 0;
  Props props;
  QString modifiedTime;  // RFC 3339, "" when unknown
};

// A value or the text of why there is none. Texts follow the transport's classes: "OFFLINE: "
// (waiting may cure it), "AUTH: " (the user must connect again), "HTTP 404…" for an item that
// no longer exists; anything else is an error to show.
template <typename T>
struct Result {
  std::optional<T> value;
  QString error;

  static Result ok(T v) { return {std::move(v), {}}; }
  static Result fail(QString e) { return {std::nullopt, std::move(e)}; }
  bool isOk() const { return value.has_value(); }
};

using Done = Result<bool>;

// Every call may block for as long as the network takes, and may be made from any one
// worker thread (never the SQL thread: a call can take minutes).
class Remote {
 public:
  virtual ~Remote() = default;

  // Every item not in the trash whose parent is `parent` (any parent when empty) and whose
  // properties include all of `props`, all pages, in the store's order.
  virtual Result<QList<RemoteItem>> list(const QString& parent, const Props& props) = 0;
  // A new folder under `parent` (the root of the store when empty); answers its id.
  virtual Result<QString> createFolder(const QString& name, const QString& parent, const Props& props) = 0;
  // Stores `content` as a gzip text document (gzipText). Without `fileId` a new item every
  // time, even with a name already taken; with one, that item's content is replaced and its
  // name, parent and properties stay as they are. Answers the item's id.
  virtual Result<QString> putText(const QString& name, const QString& parent, const Props& props,
                                  const QString& content, const QString& fileId = {}) = 0;
  // Merges `props` into the item's properties.
  virtual Done setProps(const QString& id, const Props& props) = 0;
  // The text of a document, compressed or not (readText).
  virtual Result<QString> getText(const QString& id) = 0;
  // To the trash, or gone for good. An item that no longer exists counts as removed.
  virtual Done remove(const QString& id, bool trash) = 0;
  // Copies the attachment at `rel` (below this computer's attachments folder) into a new
  // item; answers its id.
  virtual Result<QString> uploadFile(const QString& rel, const QString& parent, const Props& props) = 0;
  // Writes the item's bytes to the attachment `rel`, replacing it only once complete; answers
  // the number of bytes written.
  virtual Result<qint64> downloadFile(const QString& id, const QString& rel) = 0;
};

// The Drive search expression for list(parent, props): "trashed = false", "'{parent}' in
// parents" with a parent, and one "appProperties has { key='k' and value='v' }" per
// property, joined with " and "; backslashes and single quotes in values are escaped.
QString listQuery(const QString& parent, const Props& props);

// The stored form of a text document: the gzip stream (RFC 1952) of its UTF-8 bytes at the
// default level, with modification time 0 and operating-system byte 255, so the same text
// always gives the same bytes whichever computer wrote it.
QByteArray gzipText(const QString& text);
// A stored document back as text: a body starting with 0x1F 0x8B is decompressed, anything
// else is read as plain UTF-8 (documents written uncompressed stay readable). Fails with
// "Arquivo de sincronização corrompido: …" or "Arquivo de sincronização corrompido.".
Result<QString> readText(const QByteArray& body);

}  // namespace nuvra::sync
