/*
 * Keeps an attachments folder under the data directory, runs every file operation on it, and
 * exposes those operations as bridge commands. Each AttachmentStore method first turns a relative
 * path into components with relativeComponents. It then gets the folder from base(), which creates
 * it, and uses insideFolder to check that the resolved target stays inside before anything is
 * created, written or removed. A new file gets its name through takeName, which creates an empty
 * placeholder so that stores running at the same time cannot pick the same name. The placeholder
 * is then filled by a copy, a write or a rename. Page uploads go through Uploads: begin hands out
 * an id, the shell claims and finishes it, and attach_save_bytes waits on it before saveStaged
 * moves the staging file from "envios" into place.
 */
#include "attachments.h"

#include "../bridge/bridge.h"
#include "attachment_names.h"

#include <QFile>
#include <QUuid>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace nuvra::files {

namespace fs = std::filesystem;

// Resolves both paths with weakly_canonical, which follows links through the part that exists,
// then requires every component of the base to match the path's leading components. Example: base
// /d/anexos and path /d/anexos/tasks/t1 match on every base component, so the answer is true. Path
// /d/x differs at "anexos", and /d runs out first, so both give false. A path equal to the base
// counts as inside, and any resolution error answers false.
bool insideFolder(const fs::path& base, const fs::path& path) {
  std::error_code ec;
  const fs::path b = fs::weakly_canonical(base, ec);
  if (ec) return false;
  const fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto bi = b.begin(), pi = p.begin();
  for (; bi != b.end(); ++bi, ++pi)
    if (pi == p.end() || *bi != *pi) return false;
  return true;
}

namespace {

const QString kBadPath = QStringLiteral("Caminho de anexo inválido.");

fs::path toPath(const QString& text) { return fs::path(text.toStdString()); }
QString toText(const fs::path& path) { return QString::fromStdString(path.string()); }
QString message(const std::error_code& ec) { return QString::fromStdString(ec.message()); }

bool within(const fs::path& base, const fs::path& path) { return insideFolder(base, path); }

// Converts a file time to wall-clock milliseconds through file_clock::to_sys. Times before the
// epoch come out negative and are clamped to 0, which is the rule FileInfo states.
std::uint64_t millisSinceEpoch(fs::file_time_type time) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::file_clock::to_sys(time).time_since_epoch())
          .count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

// The first free name in `dir`, taken by creating the file: a store of the same name at the
// same moment finds it taken and moves on to the next number.
Outcome<fs::path> takeName(const fs::path& dir, const QString& name) {
  // Tries the name as given, then numberedName(name, 2), 3, and so on. With foto.png and foto
  // (2).png present, k=3 opens foto (3).png. NewOnly makes the open fail when anything already has
  // the name, so the check and the claim are one operation. The QFile closes at scope end and
  // leaves an empty file, which callers overwrite.
  for (int k = 1;; ++k) {
    const fs::path candidate = dir / toPath(k == 1 ? name : numberedName(name, k));
    QFile file(toText(candidate));
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return {candidate, {}};
    std::error_code ec;
    // An open that fails with nothing at the name is a real error, such as permissions or a full
    // disk, and it ends the loop instead of counting forever. symlink_status also counts a
    // dangling link as taken.
    if (fs::exists(fs::symlink_status(candidate, ec))) continue;  // a file, a folder or a link
    return {std::nullopt, file.errorString()};
  }
}

QString joined(const QStringList& parts) { return parts.join(QLatin1Char('/')); }

// The JSON is assembled by hand: text fields go through bridge::toJsonText and numbers through
// QString::number, so the object always has exactly these keys.
QString jsonOf(const StoredFile& f) {
  return QStringLiteral(R"({"rel":%1,"name":%2,"size":%3})")
      .arg(bridge::toJsonText(f.rel), bridge::toJsonText(f.name), QString::number(f.size));
}

QString jsonOf(const FileInfo& f) {
  return QStringLiteral(R"({"rel":%1,"size":%2,"modified":%3})")
      .arg(bridge::toJsonText(f.rel), QString::number(f.size), QString::number(f.modified));
}

}  // namespace

AttachmentStore::AttachmentStore(QString dataDir) : dataDir_(std::move(dataDir)) {}

// Every operation except readable calls this, so the folder is created on first use and made again
// if it was deleted. An empty data directory yields the error instead of a path.
Outcome<QString> AttachmentStore::base() const {
  if (dataDir_.isEmpty()) return {std::nullopt, QStringLiteral("A pasta de dados do Nuvra não está disponível.")};
  const fs::path folder = toPath(dataDir_) / "anexos";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return {std::nullopt, message(ec)};
  return {toText(folder), {}};
}

// The order matters. The folder text is validated first, then the source is checked (missing, a
// folder, too large) before anything is created, and the containment check comes before
// create_directories. The returned rel is the validated folder plus the stored name: a third copy
// of foto.png into tasks/t1 gives tasks/t1/foto (3).png.
Outcome<StoredFile> AttachmentStore::copy(const QString& source, const QString& folder) const {
  const std::optional<QStringList> parts = relativeComponents(folder);
  if (!parts) return {std::nullopt, kBadPath};
  const Outcome<QString> b = base();
  if (!b.value) return {std::nullopt, b.error};
  const fs::path root = toPath(*b.value), dir = root / toPath(joined(*parts)), src = toPath(source);

  std::error_code ec;
  // fs::status follows links, so a link to a file is copied as its target's content.
  const fs::file_status status = fs::status(src, ec);
  if (ec || !fs::exists(status))
    return {std::nullopt, QStringLiteral("Não foi possível ler “%1”. O disco está conectado?").arg(source)};
  if (fs::is_directory(status))
    return {std::nullopt, QStringLiteral("Pastas não podem ser anexadas; anexe os arquivos de dentro dela.")};
  // The size is read before copying, and StoredFile reports this value, not a count of copied
  // bytes.
  const std::uintmax_t size = fs::file_size(src, ec);
  if (ec) return {std::nullopt, QStringLiteral("Não foi possível ler “%1”. O disco está conectado?").arg(source)};
  if (size > kSizeLimit) return {std::nullopt, sizeLimitMessage(size)};

  // Checked before anything is made: a link on the way must not get a folder made outside.
  if (!within(root, dir)) return {std::nullopt, kBadPath};
  fs::create_directories(dir, ec);
  if (ec) return {std::nullopt, message(ec)};
  // cleanName receives only the last component of the source, so none of the user's own folders
  // reach the stored name.
  const QString name = cleanName(QString::fromStdString(src.filename().string()));
  const Outcome<fs::path> target = takeName(dir, name);
  if (!target.value) return {std::nullopt, QStringLiteral("Não foi possível copiar o arquivo: ") + target.error};
  // Over the empty file that holds the name: content and permissions, by the system's copy.
  fs::copy_file(src, *target.value, fs::copy_options::overwrite_existing, ec);
  // The placeholder is removed on failure, so no empty or half-copied file stays under the taken
  // name.
  if (ec) {
    std::error_code ignored;
    fs::remove(*target.value, ignored);
    return {std::nullopt, QStringLiteral("Não foi possível copiar o arquivo: ") + message(ec)};
  }
  const QString stored = toText(target.value->filename());
  return {StoredFile{joined(*parts) + QLatin1Char('/') + stored, stored, size}, {}};
}

// Refuses oversized input first, before touching the disk. After that it follows the same sequence
// as copy: validate, contain, create the folder, take a name.
Outcome<StoredFile> AttachmentStore::saveBytes(const QByteArray& bytes, const QString& name,
                                               const QString& folder) const {
  if (static_cast<std::uint64_t>(bytes.size()) > kSizeLimit) return {std::nullopt, sizeLimitMessage(bytes.size())};
  const std::optional<QStringList> parts = relativeComponents(folder);
  if (!parts) return {std::nullopt, kBadPath};
  const Outcome<QString> b = base();
  if (!b.value) return {std::nullopt, b.error};
  const fs::path root = toPath(*b.value), dir = root / toPath(joined(*parts));
  if (!within(root, dir)) return {std::nullopt, kBadPath};
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return {std::nullopt, message(ec)};
  const Outcome<fs::path> target = takeName(dir, cleanName(name));
  if (!target.value) return {std::nullopt, QStringLiteral("Não foi possível salvar o arquivo: ") + target.error};
  QFile file(toText(*target.value));
  // ExistingOnly writes into the placeholder that takeName created. If the placeholder vanished in
  // between, the open fails instead of creating a file at a name that is no longer reserved. A
  // short write or a failed flush also counts as failure; the error text is captured before close
  // and remove, and the placeholder is deleted.
  if (!file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly) || file.write(bytes) != bytes.size() ||
      !file.flush()) {
    const QString error = file.errorString();
    file.close();
    file.remove();
    return {std::nullopt, QStringLiteral("Não foi possível salvar o arquivo: ") + error};
  }
  const QString stored = toText(target.value->filename());
  return {StoredFile{joined(*parts) + QLatin1Char('/') + stored, stored, static_cast<std::uint64_t>(bytes.size())}, {}};
}

namespace {

const QString kBadContent = QStringLiteral("Conteúdo inválido.");

// Accepts 1 to 64 characters drawn from digits, lowercase a-z and '-'. Any '.', '/', backslash or
// capital letter is rejected, so an id cannot move the staging path out of "envios".
bool isUploadId(const QString& id) {
  if (id.isEmpty() || id.size() > 64) return false;
  for (const QChar c : id)
    if (!(c.isDigit() || (c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}

}  // namespace

// Maps an id to <dataDir>/envios/<id>.nuvra-part, for example u-1 to envios/u-1.nuvra-part. An
// empty result means there is no path, because the data directory is empty or the id is bad;
// nothing is created here.
QString AttachmentStore::stagingPath(const QString& upload) const {
  if (dataDir_.isEmpty() || !isUploadId(upload)) return {};
  return toText(toPath(dataDir_) / "envios" / toPath(upload + QStringLiteral(".nuvra-part")));
}

// Once the staging file has been found, every refusal goes through refuse, which deletes it. A
// rejected upload therefore cannot be retried with the same id: the second attempt finds no file
// and gets kBadContent.
Outcome<StoredFile> AttachmentStore::saveStaged(const QString& upload, const QString& name,
                                                const QString& folder) const {
  if (upload.isEmpty()) return saveBytes({}, name, folder);
  const QString stagingText = stagingPath(upload);
  if (stagingText.isEmpty()) return {std::nullopt, kBadContent};
  const fs::path staging = toPath(stagingText);
  std::error_code ec;
  // symlink_status makes a link at the staging path count as absent, so a planted link cannot make
  // this read or move a file from somewhere else.
  if (!fs::is_regular_file(fs::symlink_status(staging, ec))) return {std::nullopt, kBadContent};
  const std::uintmax_t size = fs::file_size(staging, ec);
  if (ec) return {std::nullopt, kBadContent};
  const auto refuse = [&](QString why) {
    std::error_code ignored;
    fs::remove(staging, ignored);
    return Outcome<StoredFile>{std::nullopt, std::move(why)};
  };
  if (size > kSizeLimit) return refuse(sizeLimitMessage(size));
  const std::optional<QStringList> parts = relativeComponents(folder);
  if (!parts) return refuse(kBadPath);
  const Outcome<QString> b = base();
  if (!b.value) return refuse(b.error);
  const fs::path root = toPath(*b.value), dir = root / toPath(joined(*parts));
  if (!within(root, dir)) return refuse(kBadPath);
  fs::create_directories(dir, ec);
  if (ec) return refuse(message(ec));
  const Outcome<fs::path> target = takeName(dir, cleanName(name));
  if (!target.value) return refuse(QStringLiteral("Não foi possível salvar o arquivo: ") + target.error);
  // Over the empty file that holds the name, which is ours; across disks (a folder moved to
  // another one by the user) a copy does it.
  fs::rename(staging, *target.value, ec);
  // Only the cross-device error falls back to copying; any other rename error is handled by the
  // failure branch below.
  if (ec == std::errc::cross_device_link) {
    ec.clear();
    fs::copy_file(staging, *target.value, fs::copy_options::overwrite_existing, ec);
  }
  if (ec) {
    std::error_code ignored;
    fs::remove(*target.value, ignored);
    return refuse(QStringLiteral("Não foi possível salvar o arquivo: ") + message(ec));
  }
  // After a rename the staging file is already gone and this removal does nothing. After the copy
  // fallback it deletes the leftover source.
  std::error_code ignored;
  fs::remove(staging, ignored);
  const QString stored = toText(target.value->filename());
  return {StoredFile{joined(*parts) + QLatin1Char('/') + stored, stored, size}, {}};
}

// Deletes the whole staging folder and ignores errors, including the case where the folder does
// not exist.
void AttachmentStore::dropStaged() const {
  if (dataDir_.isEmpty()) return;
  std::error_code ec;
  fs::remove_all(toPath(dataDir_) / "envios", ec);
}

// The id is made outside the lock. Assigning {} registers it as expected, neither claimed nor
// done.
QString Uploads::begin() {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  std::lock_guard lock(mutex_);
  states_[id] = {};
  return id;
}

// Only the first claim of a known id succeeds. The notification is sent after the lock is
// released, so a woken waiter does not block on the mutex straight away.
bool Uploads::claim(const QString& id) {
  {
    std::lock_guard lock(mutex_);
    const auto it = states_.find(id);
    if (it == states_.end() || it->second.claimed) return false;
    it->second.claimed = true;
  }
  changed_.notify_all();
  return true;
}

// Ids that were never begun, or that wait has already erased, are ignored. An empty error marks
// success.
void Uploads::finish(const QString& id, const QString& error) {
  {
    std::lock_guard lock(mutex_);
    const auto it = states_.find(id);
    if (it == states_.end()) return;
    it->second.done = true;
    it->second.error = error;
  }
  changed_.notify_all();
}

// Waits in two phases. The first lasts up to min(timeout, 15 s) for the id to be claimed or
// finished; the second lasts up to the full timeout for it to be finished. With a 10-minute
// timeout, an id never claimed gives up after 15 s. If done was set during the first phase, the
// second wait returns at once. Every path that finds the id erases it, so a later wait on it
// returns kBadContent.
QString Uploads::wait(const QString& id, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!states_.count(id)) return kBadContent;
  // A page that never handed its file over is not waited for as long as a big file's write.
  const bool started = changed_.wait_for(lock, std::min(timeout, std::chrono::milliseconds(15000)),
                                         [&] { return states_[id].claimed || states_[id].done; });
  const bool done = started && changed_.wait_for(lock, timeout, [&] { return states_[id].done; });
  const QString error =
      done ? states_[id].error : QStringLiteral("Não foi possível salvar o arquivo: os dados não chegaram a tempo.");
  states_.erase(id);
  return error;
}

// The source must be a regular file by symlink_status, so a link is never renamed, and its folder
// must resolve inside. renamedName builds the wanted name from the current one. Asking for the
// current name succeeds without touching the disk.
Outcome<StoredFile> AttachmentStore::rename(const QString& rel, const QString& name) const {
  const std::optional<QStringList> parts = relativeComponents(rel);
  if (!parts) return {std::nullopt, kBadPath};
  const Outcome<QString> b = base();
  if (!b.value) return {std::nullopt, b.error};
  const fs::path root = toPath(*b.value), src = root / toPath(joined(*parts));
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(src, ec);
  if (ec || !fs::is_regular_file(status) || !within(root, src.parent_path()))
    return {std::nullopt, QStringLiteral("O arquivo não foi encontrado.")};
  const std::uintmax_t size = fs::file_size(src, ec);
  if (ec) return {std::nullopt, QStringLiteral("O arquivo não foi encontrado.")};

  const QString current = parts->last();
  const QString wanted = renamedName(current, name);
  QStringList folder = *parts;
  folder.removeLast();
  const auto record = [&](const QString& stored) {
    return StoredFile{folder.isEmpty() ? stored : joined(folder) + QLatin1Char('/') + stored, stored, size};
  };
  if (wanted == current) return {record(current), {}};
  // Counts like takeName: wanting "viagem" while viagem.png exists leads to viagem (2).png. If a
  // candidate comes back to the current name, the file is already where it would go, so the loop
  // stops with success.
  for (int k = 1;; ++k) {
    const QString candidate = k == 1 ? wanted : numberedName(wanted, k);
    if (candidate == current) return {record(current), {}};
    const fs::path target = src.parent_path() / toPath(candidate);
    QFile file(toText(src));
    // Never over another file: the system's rename is asked not to replace one.
    if (file.rename(toText(target))) return {record(candidate), {}};
    // Only a name that already exists makes the loop continue; a failure with nothing at the
    // target is reported with QFile's error text.
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    return {std::nullopt, QStringLiteral("Não foi possível renomear: ") + file.errorString()};
  }
}

// A path that is not a regular file by symlink_status (missing, a folder or a link) is left alone
// and counts as success. Example: for tasks/fora/canario.txt, where fora is a link out of the
// folder, the intermediate link is followed and the target is a regular file. Its parent resolves
// outside, however, so the answer is kBadPath.
QString AttachmentStore::removeFile(const QString& rel) const {
  const std::optional<QStringList> parts = relativeComponents(rel);
  if (!parts) return kBadPath;
  const Outcome<QString> b = base();
  if (!b.value) return b.error;
  const fs::path root = toPath(*b.value), path = root / toPath(joined(*parts));
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return {};
  if (!within(root, path.parent_path())) return kBadPath;
  fs::remove(path, ec);
  return ec ? message(ec) : QString();
}

// The folder needs at least two components, such as tasks/t1. A link to a folder is not a
// directory under symlink_status, so it stays in place and success is returned. remove_all runs
// only on a real folder that lies inside.
QString AttachmentStore::removeFolder(const QString& folder) const {
  const std::optional<QStringList> parts = relativeComponents(folder);
  if (!parts) return kBadPath;
  // Never a whole category ("tasks") nor the folder itself.
  if (parts->size() < 2) return QStringLiteral("Pasta de anexos inválida.");
  const Outcome<QString> b = base();
  if (!b.value) return b.error;
  const fs::path root = toPath(*b.value), path = root / toPath(joined(*parts));
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(path, ec))) return {};
  if (!within(root, path)) return kBadPath;
  fs::remove_all(path, ec);
  return ec ? message(ec) : QString();
}

// Walks the tree with an explicit stack of folders. Because entries are read with symlink_status,
// links to folders are never entered, so the walk stays inside and cannot loop. Only non-folder
// entries are reported, in no fixed order.
Outcome<std::vector<FileInfo>> AttachmentStore::list() const {
  const Outcome<QString> b = base();
  if (!b.value) return {std::nullopt, b.error};
  const fs::path root = toPath(*b.value);
  std::vector<FileInfo> out;
  std::vector<fs::path> folders{root};
  while (!folders.empty()) {
    const fs::path folder = folders.back();
    folders.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // An error opening or advancing a folder ends the walk of that folder without failing the
    // whole list. An entry whose status cannot be read is skipped.
    for (; !ec && it != end; it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      std::error_code entryError;
      const fs::file_status status = entry.symlink_status(entryError);
      if (entryError) continue;
      if (fs::is_directory(status)) {
        folders.push_back(entry.path());
        continue;
      }
      if (entry.path().extension() == ".nuvra-part") continue;  // a download not yet finished
      // generic_string gives '/' separators on every platform, as in tasks/t1/a.txt. Links and
      // other entries that are not regular files are listed with size and time 0.
      FileInfo info{toText(entry.path().lexically_relative(root).generic_string()), 0, 0};
      if (fs::is_regular_file(status)) {
        info.size = entry.file_size(entryError);
        if (entryError) info.size = 0;
        const fs::file_time_type time = entry.last_write_time(entryError);
        if (!entryError) info.modified = millisSinceEpoch(time);
      }
      out.push_back(std::move(info));
    }
  }
  return {std::move(out), {}};
}

// The returned rel is the caller's text unchanged, not a normalised form. A write time that cannot
// be read becomes 0 instead of a failure.
std::optional<FileInfo> AttachmentStore::info(const QString& rel) const {
  const std::optional<QStringList> parts = relativeComponents(rel);
  if (!parts) return std::nullopt;
  const Outcome<QString> b = base();
  if (!b.value) return std::nullopt;
  const fs::path root = toPath(*b.value), path = root / toPath(joined(*parts));
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec)) || !within(root, path.parent_path())) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  const fs::file_time_type time = fs::last_write_time(path, ec);
  return FileInfo{rel, size, ec ? 0 : millisSinceEpoch(time)};
}

// Unlike the other operations it does not call base(), so it never creates the folder. fs::status
// and the containment check on the full path follow every link. A link that resolves to a file
// inside is accepted and its resolved path returned; one that leads out is refused.
std::optional<QString> AttachmentStore::readable(const QString& rel) const {
  const std::optional<QStringList> parts = relativeComponents(rel);
  if (!parts || dataDir_.isEmpty()) return std::nullopt;
  const fs::path root = toPath(dataDir_) / "anexos", path = root / toPath(joined(*parts));
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(path, ec)) || !within(root, path)) return std::nullopt;
  return toText(fs::weakly_canonical(path, ec));
}

// A single AttachmentStore is copied by value into each command's handler. Commands marked Async
// run off the main thread, and the rest run on Main.
std::shared_ptr<Uploads> registerCommands(bridge::CommandRegistry& registry, const QString& dataDir) {
  using bridge::Args;
  using bridge::ArgType;
  using bridge::CallContext;
  using bridge::CommandResult;
  using bridge::ThreadKind;
  const AttachmentStore store(dataDir);
  // Turns an Outcome into the command's JSON answer or its failure text; done does the same for
  // results that are empty on success.
  const auto stored = [](const Outcome<StoredFile>& o) {
    return o.value ? CommandResult::okJsonText(jsonOf(*o.value)) : CommandResult::fail(o.error);
  };
  const auto done = [](const QString& error) {
    return error.isEmpty() ? CommandResult::ok() : CommandResult::fail(error);
  };

  registry.add("attach_base", ThreadKind::Main, {}, [store](const Args&, const CallContext&) {
    const Outcome<QString> b = store.base();
    return b.value ? CommandResult::ok(*b.value) : CommandResult::fail(b.error);
  });
  // Up to a gigabyte of copying: never on the thread that draws the windows.
  registry.add("attach_copy", ThreadKind::Async, {{"src", ArgType::Text}, {"folder", ArgType::Text}},
               [store, stored](const Args& a, const CallContext&) {
                 return stored(store.copy(a.text("src"), a.text("folder")));
               });
  // Runs before the Uploads object exists, so no id can be live yet and only staging files from an
  // earlier run are removed.
  store.dropStaged();
  auto uploads = std::make_shared<Uploads>();
  // A page's file (pasted, dragged in from a browser): the page is given an id, has the engine
  // download its blob under that name (the shell puts it in the staging file), and stores it.
  registry.add("attach_bytes_begin", ThreadKind::Main, {},
               [uploads](const Args&, const CallContext&) { return CommandResult::ok(uploads->begin()); });
  // "name" and "folder" are percent-encoded, as headers would carry them.
  registry.add("attach_save_bytes", ThreadKind::Async,
               {{"name", ArgType::Text}, {"folder", ArgType::Text}, {"upload", ArgType::Text, true}},
               [store, stored, uploads](const Args& a, const CallContext&) {
                 // The "upload" argument is optional. Without it, saveStaged stores an empty file.
                 const QString upload = a.has("upload") ? a.text("upload") : QString();
                 if (!upload.isEmpty()) {
                   // As long as a gigabyte takes to write on a slow disk.
                   const QString error = uploads->wait(upload, std::chrono::minutes(10));
                   // A failed, timed-out or unknown upload has its staging file removed here,
                   // because saveStaged is never reached to do it.
                   if (!error.isEmpty()) {
                     std::error_code ignored;
                     if (const QString staging = store.stagingPath(upload); !staging.isEmpty())
                       fs::remove(toPath(staging), ignored);
                     return CommandResult::fail(error);
                   }
                 }
                 return stored(store.saveStaged(upload, decodeHeader(a.text("name").toUtf8()),
                                                decodeHeader(a.text("folder").toUtf8())));
               });
  registry.add("attach_rename", ThreadKind::Main, {{"rel", ArgType::Text}, {"name", ArgType::Text}},
               [store, stored](const Args& a, const CallContext&) {
                 return stored(store.rename(a.text("rel"), a.text("name")));
               });
  registry.add("attach_remove_file", ThreadKind::Main, {{"rel", ArgType::Text}},
               [store, done](const Args& a, const CallContext&) { return done(store.removeFile(a.text("rel"))); });
  registry.add("attach_remove_dir", ThreadKind::Main, {{"folder", ArgType::Text}},
               [store, done](const Args& a, const CallContext&) { return done(store.removeFolder(a.text("folder"))); });
  // A walk of every file: off the main thread too.
  registry.add("sync_list_files", ThreadKind::Async, {}, [store](const Args&, const CallContext&) {
    const Outcome<std::vector<FileInfo>> files = store.list();
    if (!files.value) return CommandResult::fail(files.error);
    // A comma goes in only between items: once an item has been added, the text holds more than
    // "[".
    QString json = QStringLiteral("[");
    for (const FileInfo& f : *files.value) {
      if (json.size() > 1) json += QLatin1Char(',');
      json += jsonOf(f);
    }
    return CommandResult::okJsonText(json + QLatin1Char(']'));
  });
  registry.add("sync_file_info", ThreadKind::Main, {{"rel", ArgType::Text}},
               [store](const Args& a, const CallContext&) {
                 const std::optional<FileInfo> info = store.info(a.text("rel"));
                 // A missing file answers ok with no value rather than a failure.
                 return info ? CommandResult::okJsonText(jsonOf(*info)) : CommandResult::ok();
               });
  // The caller keeps this object so the shell can claim and finish uploads.
  return uploads;
}

}  // namespace nuvra::files
