// The attachments folder ("anexos" in the data directory): every file the user attaches to a
// task or inserts into a note, and every file operation on it. Outside this module a stored
// file is known only by its path relative to the folder ("tasks/t1/foto.png").
#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace nuvra::bridge {
class CommandRegistry;
}

namespace nuvra::files {

// Whether `path` (which need not exist yet) resolves to a place inside `base`, links followed:
// what keeps a path from outside from reaching past the attachments folder.
bool insideFolder(const std::filesystem::path& base, const std::filesystem::path& path);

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
  // Stores what the engine wrote into an upload's staging file (see Uploads) under a free
  // name; an empty `upload` stores an empty file.
  Outcome<StoredFile> saveStaged(const QString& upload, const QString& name, const QString& folder) const;
  // The staging file of an upload, in a folder of the data directory outside "anexos" (so
  // that nothing half-written is ever listed or replicated).
  QString stagingPath(const QString& upload) const;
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

// Files a document hands over as a download of its own blob: the engine writes the bytes
// itself, which no text channel can match. The native side makes the id and expects it; the
// shell lets the engine write only expected uploads, into their staging files, and reports
// how each ended; storing it waits for that. Safe from any thread.
class Uploads {
 public:
  // A new id, expected from now on.
  QString begin();
  // Whether `id` is expected and not yet being written; it is being written from now on.
  bool claim(const QString& id);
  // How the engine's write ended: empty on success, else why not.
  void finish(const QString& id, const QString& error);
  // Waits for the write to end; its error, "Conteúdo inválido." for an id never expected, or
  // a timeout text. The id is forgotten.
  QString wait(const QString& id, std::chrono::milliseconds timeout);

 private:
  struct State {
    bool claimed = false;
    bool done = false;
    QString error;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<QString, State> states_;
};

// Adds the commands: attach_base, attach_copy (off the main thread), attach_bytes_begin and
// attach_save_bytes, attach_rename, attach_remove_file, attach_remove_dir, sync_list_files
// and sync_file_info, and removes staging files of an earlier run. Answers the uploads the
// shell lets the engine write.
std::shared_ptr<Uploads> registerCommands(bridge::CommandRegistry& registry, const QString& dataDir);

}  // namespace nuvra::files
