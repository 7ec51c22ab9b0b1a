/*
 * Registers the desktop commands the bridge can call: notifications, clipboard reading and file
 * copying, revealing or opening files and links, saving text files, fetching a link's title and
 * toggling autostart. Each registration names its typed arguments and whether it runs on the main
 * thread or asynchronously. The handlers turn their outcome into a CommandResult carrying a
 * Portuguese message for the user. One Notifications object is created per registration, parented
 * to `owner` and shared by notify_show and notify_status. Text writes first pass through
 * unwritablePathReason, which compares the resolved target with the database files in `dataDir`.
 */
#include "notify.h"

#include "../platform/platform.h"
#include "notifications.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

namespace nuvra::notify {

namespace {

using bridge::Args;
using bridge::ArgType;
using bridge::CallContext;
using bridge::CommandResult;
using bridge::ThreadKind;

const QString kNotFound = QStringLiteral("O arquivo não foi encontrado. O disco está conectado?");
const QString kBusy = QStringLiteral("A área de transferência está ocupada. Tente de novo.");
const QString kDatabase = QStringLiteral("nuvra.db");
// Up to 10 reads 20 ms apart, about 200 ms in all, before the clipboard is reported busy.
constexpr int kClipboardTries = 10;
constexpr int kClipboardPauseMs = 20;

// Clipboard data that holds no text answers an empty string, not an error.
CommandResult clipboardText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (int attempt = 0; attempt < kClipboardTries; ++attempt) {
    // Another program may be answering slowly for the clipboard: no data yet is "busy".
    if (const QMimeData* data = clipboard->mimeData())
      return CommandResult::ok(data->hasText() ? data->text() : QString());
    QThread::msleep(kClipboardPauseMs);
  }
  return CommandResult::fail(kBusy);
}

// Every entry must be a non-empty string naming an existing path; otherwise the whole copy fails
// with kNotFound and the clipboard is left as it was. An empty array fails the same way.
CommandResult copyFiles(const QJsonArray& paths) {
  QList<QUrl> urls;
  for (const QJsonValue& v : paths) {
    const QString path = v.toString();
    if (!v.isString() || path.isEmpty() || !QFileInfo::exists(path)) return CommandResult::fail(kNotFound);
    urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  }
  if (urls.isEmpty()) return CommandResult::fail(kNotFound);
  auto* data = new QMimeData;
  data->setUrls(urls);  // text/uri-list, for file managers and most programs
  // The GNOME list is the word copy, followed by one encoded URI per line, each after a newline.
  QByteArray gnome = "copy";
  for (const QUrl& u : urls) gnome += '\n' + u.toEncoded();
  data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
  // The clipboard takes ownership of the QMimeData, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
  return CommandResult::ok();
}

CommandResult revealFile(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists()) return CommandResult::fail(kNotFound);
  const QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
  const QString fileManager = QStringLiteral("org.freedesktop.FileManager1");
  QDBusConnection bus = QDBusConnection::sessionBus();
  // ShowItems is used only when the FileManager1 service is running or can be started by D-Bus
  // activation; a query that fails just counts as no.
  if (bus.isConnected() && bus.interface()) {
    QDBusReply<bool> there = bus.interface()->isServiceRegistered(fileManager);
    QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    if ((there.isValid() && there.value()) || (activatable.isValid() && activatable.value().contains(fileManager))) {
      QDBusMessage call = QDBusMessage::createMethodCall(fileManager, QStringLiteral("/org/freedesktop/FileManager1"),
                                                         fileManager, QStringLiteral("ShowItems"));
      // The arguments are the list of URIs to select and an empty startup id.
      call << QStringList{uri} << QString();
      // Not waited for: starting the file manager can take its time.
      if (bus.send(call)) return CommandResult::ok();
    }
  }
  // No file manager that selects files: open the folder that holds it.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath())))
    return CommandResult::fail(QStringLiteral("Não foi possível abrir a pasta do arquivo."));
  return CommandResult::ok();
}

CommandResult openPath(const QString& path) {
  const QFileInfo info(path);
  // Relative paths are refused, so the file that opens cannot depend on the working directory.
  if (path.isEmpty() || !QDir::isAbsolutePath(path) || !info.exists()) return CommandResult::fail(kNotFound);
  // With the program the desktop associates with the file's type.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())))
    return CommandResult::fail(QStringLiteral("Não foi possível abrir o arquivo."));
  return CommandResult::ok();
}

// Only what a browser or mail program shows: an address from a note or another computer must
// not make the desktop run a file or a program of some other scheme.
CommandResult openUrl(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
  if (!url.isValid() || !(web || scheme == QLatin1String("mailto")))
    return CommandResult::fail(QStringLiteral("Esse endereço não pode ser aberto: só links da web (http ou https)."));
  if (!QDesktopServices::openUrl(url)) return CommandResult::fail(QStringLiteral("Não foi possível abrir o link."));
  return CommandResult::ok();
}

// Where a write to `path` lands: symbolic links followed (the save below follows them too)
// and the folder in canonical form, so ".." or a link cannot disguise the target. The file
// itself may not exist yet.
QString landingPath(const QString& path) {
  QFileInfo info(path);
  // At most 40 links are followed, so a loop of links still ends; symLinkTarget answers an
  // absolute path.
  for (int hops = 0; info.isSymLink() && hops < 40; ++hops) info.setFile(info.symLinkTarget());
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  // canonicalFilePath is empty when the folder does not exist, and the plain absolute path is used
  // then.
  return folder.isEmpty() ? info.absoluteFilePath() : folder + '/' + info.fileName();
}

CommandResult writeTextFile(const QString& path, const QString& contents, const QString& dataDir) {
  if (const QString why = unwritablePathReason(path, dataDir); !why.isEmpty())
    return CommandResult::fail(QStringLiteral("Não foi possível salvar o arquivo: ") + why);
  // Written beside the target and moved into place: a failure leaves the old file whole.
  QSaveFile file(path);
  const QByteArray bytes = contents.toUtf8();
  // A short write counts as a failure, just like an open or commit error, and the message carries
  // QSaveFile's error text.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return CommandResult::fail(QStringLiteral("Não foi possível salvar o arquivo: %1").arg(file.errorString()));
  return CommandResult::ok();
}

}  // namespace

// The public entry to the same reveal logic the reveal_file command uses.
CommandResult revealInFileManager(const QString& path) { return revealFile(path); }

QString unwritablePathReason(const QString& path, const QString& dataDir) {
  // A relative path would land wherever the app happened to be started.
  if (!QDir::isAbsolutePath(path)) return QStringLiteral("o caminho “%1” não é completo.").arg(path);
  // The database and the files SQLite keeps beside it: overwriting any of them loses data.
  const QString target = landingPath(path);
  // Checks the database and its -wal, -shm and -journal companions. With dataDir /d, a path whose
  // links resolve to /d/nuvra.db-wal is refused; an empty dataDir skips the check.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const QString name = kDatabase + QLatin1String(suffix);
    if (!dataDir.isEmpty() && target == landingPath(dataDir + '/' + name))
      return QStringLiteral("“%1” faz parte do banco de dados do Nuvra.").arg(name);
  }
  return {};
}

void registerCommands(bridge::CommandRegistry& registry, QObject* owner, const QString& dataDir, Hooks hooks) {
  // Parented to owner, which bounds its lifetime; the handlers below capture the raw pointer.
  auto* notifications = new Notifications(std::move(hooks.openLink), owner);

  // The main-thread commands touch the clipboard, D-Bus, the desktop or the notification object;
  // only link_title runs as Async.
  registry.add("notify_show", ThreadKind::Main,
               {{"title", ArgType::Text}, {"body", ArgType::Text}, {"link", ArgType::Text}},
               [notifications](const Args& a, const CallContext&) {
                 // An empty error string from show means the notification was shown.
                 const QString error = notifications->show(a.text("title"), a.text("body"), a.text("link"));
                 return error.isEmpty() ? CommandResult::ok() : CommandResult::fail(error);
               });
  registry.add("notify_status", ThreadKind::Main, {},
               [notifications](const Args&, const CallContext&) { return CommandResult::ok(notifications->status()); });
  registry.add("clipboard_text", ThreadKind::Main, {}, [](const Args&, const CallContext&) { return clipboardText(); });
  registry.add("copy_files_to_clipboard", ThreadKind::Main, {{"paths", ArgType::Array}},
               [](const Args& a, const CallContext&) { return copyFiles(a.array("paths")); });
  registry.add("reveal_file", ThreadKind::Main, {{"path", ArgType::Text}},
               [](const Args& a, const CallContext&) { return revealFile(a.text("path")); });
  registry.add("open_path", ThreadKind::Main, {{"path", ArgType::Text}},
               [](const Args& a, const CallContext&) { return openPath(a.text("path")); });
  registry.add("open_url", ThreadKind::Main, {{"url", ArgType::Text}},
               [](const Args& a, const CallContext&) { return openUrl(a.text("url")); });
  registry.add("write_text_file", ThreadKind::Main, {{"path", ArgType::Text}, {"contents", ArgType::Text}},
               [dataDir](const Args& a, const CallContext&) {
                 return writeTextFile(a.text("path"), a.text("contents"), dataDir);
               });
  registry.add("link_title", ThreadKind::Async, {{"url", ArgType::Text}}, [](const Args& a, const CallContext&) {
    const QString title = fetchLinkTitle(a.text("url"));
    // When no title is found, the answer is JSON null rather than an empty string.
    return CommandResult::ok(title.isEmpty() ? QJsonValue() : QJsonValue(title));
  });
  registry.add("autostart_get", ThreadKind::Main, {},
               [](const Args&, const CallContext&) { return CommandResult::ok(platform::autostartEnabled()); });
  registry.add("autostart_set", ThreadKind::Main, {{"on", ArgType::Bool}}, [](const Args& a, const CallContext&) {
    const bool on = a.boolean("on");
    // setAutostart answers 0 on success and an error code otherwise; the message shows that code.
    const int error = platform::setAutostart(on, QCoreApplication::applicationFilePath());
    if (error == 0) return CommandResult::ok();
    return CommandResult::fail(
        on ? QStringLiteral("Não foi possível ligar a inicialização com o Windows (erro %1).").arg(error)
           : QStringLiteral("Não foi possível desligar a inicialização com o Windows (erro %1).").arg(error));
  });
}

}  // namespace nuvra::notify
