// File operations that must survive a power cut: written data and renames reach the disk
// before the call returns.
#pragma once

#include <QByteArray>
#include <QString>

namespace nuvra::backup {

// Flushes a file's data, or a folder's entries (renames, creations, deletions in it).
// Windows: FlushFileBuffers on the file; a folder needs nothing once renames use
// MOVEFILE_WRITE_THROUGH.
bool syncPath(const QString& path);

// Renames `from` to `to`, replacing `to` when `replace`, and makes the rename durable.
// Answers the system's error text, or an empty string. Windows: MoveFileExW with
// MOVEFILE_WRITE_THROUGH (| MOVEFILE_REPLACE_EXISTING).
QString durableRename(const QString& from, const QString& to, bool replace);

// Writes `bytes` to a temporary file beside `path`, flushes it and renames it over `path`:
// afterwards `path` holds either its old content or all of `bytes`.
QString writeWhole(const QString& path, const QByteArray& bytes);

}  // namespace nuvra::backup
