// The attachments folder ("anexos" in the data directory): every file the user attaches to a
// task or inserts into a note, and every file operation on it. Outside this module a stored
// file is known only by its path relative to the folder ("tasks/t1/foto.png").
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace nuvra::bridge {
class CommandRegistry;
}

namespace nuvra::files {

// A file just stored or renamed.
struct StoredFile {
  QString rel;
  QString name;
  std::uint64_t size = 0;
};

// A file found in the folder.
struct FileInfo {
  QString rel;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // ms since the Unix epoch; 0 before it
};

// An answer or the Portuguese text of why there is none.
template <typename T>
struct Outcome {
  std::optional<T> value;
  QString error;
};

// The folder's operations. Nothing here writes outside the folder: every path is checked by
// the rules of attachment_names.h and, once resolved, must still lie inside the folder (a
// symbolic link inside it cannot lead a write elsewhere). Two stores of one name into one
// folder at the same moment never replace each other: a name is taken by creating the file.
class AttachmentStore {
 public:
  // `dataDir` empty: there is no folder, and every operation says so.
  explicit AttachmentStore(QString dataDir);

  Outcome<QString> base() const;
  Outcome<StoredFile> copy(const QString& source, const QString& folder) const;
  Outcome<StoredFile> saveBytes(const QByteArray& bytes, const QString& name, const QString& folder) const;
  // A file the documents send in parts (their channel carries text, not a raw body): each
  // part lands at its offset in a staging file of the folder, which `saveStaged` then moves
  // under a free name. `upload` is the sender's id for one file: letters, digits and "-".
  // Empty on success.
  QString appendPart(const QString& upload, std::uint64_t offset, const QByteArray& bytes) const;
  // An empty `upload` stores an empty file.
  Outcome<StoredFile> saveStaged(const QString& upload, const QString& name, const QString& folder) const;
  // Removes staging files a document left behind when it went away half-way.
  void dropStaged() const;
  Outcome<StoredFile> rename(const QString& rel, const QString& name) const;
  // Empty on success (a missing file or folder is success).
  QString removeFile(const QString& rel) const;
  QString removeFolder(const QString& folder) const;
  Outcome<std::vector<FileInfo>> list() const;
  // Null for anything that is not a regular file below the folder.
  std::optional<FileInfo> info(const QString& rel) const;
  // The absolute path of a stored file the documents may load, links followed: null unless
  // it is a regular file that, once every link is resolved, still lies inside the folder.
  std::optional<QString> readable(const QString& rel) const;

 private:
  QString dataDir_;
};

// Adds the commands: attach_base, attach_copy (off the main thread), attach_bytes_part and
// attach_save_bytes, attach_rename, attach_remove_file, attach_remove_dir, sync_list_files
// and sync_file_info. Staging files of an earlier run are removed.
void registerCommands(bridge::CommandRegistry& registry, const QString& dataDir);

}  // namespace nuvra::files
