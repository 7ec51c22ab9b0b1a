// The Google account and the Drive transport of the native core.
//
// Everything here is blocking and safe to call from any thread: each request is one libcurl
// exchange made on the calling thread, and the only shared state is the access-token cache
// (one mutex, never held across a request) and the sign-in cancel flag (an atomic). The
// bridge commands (registerCommands) run these calls on the registry's pool; the sync engine
// calls Drive directly from its own thread.
//
// Failures are Portuguese texts. Their class prefix is the contract with the sync engine:
// "OFFLINE: " — waiting and retrying can cure it; "AUTH: " — the user must connect the account
// again; anything else — an error to show. A text containing "cancelado" ends a cancelled
// sign-in silently.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace nuvra::bridge {
class CommandRegistry;
}

namespace nuvra::google {

// A value, or the text of why there is none.
template <typename T>
struct Result {
  std::optional<T> value;
  QString error;
  bool ok() const { return value.has_value(); }
  static Result fail(QString why) { return {std::nullopt, std::move(why)}; }
};
// An outcome without a value: empty error is success.
using Status = QString;

// Where the requests go. The hosts are configuration; the paths after them are Google's.
struct Endpoints {
  QString authorize;  // the OAuth authorisation page, opened in the browser
  QString token;      // the OAuth token endpoint
  QString revoke;     // the OAuth revocation endpoint
  QString drive;      // the Drive API v3 metadata base ("…/drive/v3")
  QString upload;     // the Drive API v3 upload base ("…/upload/drive/v3")

  // Google's public addresses.
  static Endpoints google();
  // All five on one host with Google's paths ("http://127.0.0.1:8123"): the local stand-in.
  static Endpoints at(const QString& origin);
  // NUVRA_GOOGLE_ENDPOINT (an origin, as for `at`) when set, else Google's.
  static Endpoints fromEnvironment();
};

struct Timeouts {
  int connectMs = 15000;
  // A read or a write that moves no byte for this long fails the request; a whole request
  // has no limit, so a slow but moving transfer of a large file goes on.
  int ioSeconds = 90;
  int uploadIoSeconds = 300;  // the content transfer of an attachment upload
  int loginMs = 300000;       // waiting for the browser's redirect
};

struct Config {
  QString dataDir;  // holds "google-oauth.json" and the attachments folder "anexos"
  Endpoints endpoints = Endpoints::google();
  Timeouts timeouts;
  // The client configuration built into the executable (JSON text; empty: none).
  QByteArray builtInClient;
};

// The OAuth client of the desktop-application type.
struct Client {
  QString id;
  QString secret;
};
// "google-oauth.json" in `dataDir`, else the built-in configuration; the first that parses
// and has a non-blank client_id.
std::optional<Client> loadClient(const QString& dataDir, const QByteArray& builtIn);

// Where the refresh token is kept: the system's protected secret store, nowhere else.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored blob; null when absent or unreadable.
  virtual std::optional<QByteArray> read() = 0;
  // Empty on success, else the store's own reason.
  virtual Status write(const QByteArray& blob) = 0;
  // Empty on success; a missing entry is success.
  virtual Status remove() = 0;
};
// The system keychain (QtKeychain; the Secret Service on Linux).
std::shared_ptr<SecretStore> systemKeychain();

// The account as the settings page sees it.
struct AccountStatus {
  bool configured = false;
  bool connected = false;
  std::optional<QString> email;
  std::optional<QString> name;
  // {"configured", "connected", "email", "name"} in that order.
  QString toJsonText() const;
};

// Sign-in, sign-out and the access tokens every Drive request carries.
class Auth {
 public:
  Auth(Config config, std::shared_ptr<SecretStore> secrets);

  AccountStatus status() const;
  // The authorisation-code flow with PKCE through the user's browser and a loopback listener.
  // `openBrowser` opens the address and answers empty, or the reason it could not; `focusApp`
  // brings the app back once the account is stored. Blocks until the browser answered, the
  // user cancelled, or the wait ran out.
  Result<AccountStatus> login(const std::function<QString(const QString& url)>& openBrowser,
                              const std::function<void()>& focusApp = {});
  // Ends a waiting login with "Login cancelado." within 150 ms.
  void cancel() { cancelled_ = true; }
  // Revokes the refresh token (a courtesy: its failure is ignored) and forgets it.
  void logout();
  // A valid access token: the cached one unless `force`, else a renewed one.
  Result<QString> accessToken(bool force);

  const Config& config() const { return config_; }

 private:
  struct Saved {
    QString refreshToken, email, name;
  };
  std::optional<Saved> readSaved() const;
  void cacheToken(const QString& token, qint64 lifetimeSeconds);

  Config config_;
  std::shared_ptr<SecretStore> secrets_;
  std::atomic<bool> cancelled_{false};
  std::mutex cacheMutex_;
  QString cachedToken_;
  qint64 cachedUntilMs_ = 0;
};

// Text to text: a Drive file's private application properties.
using Props = std::map<QString, QString>;

struct DriveFile {
  QString id;
  QString name;
  std::uint64_t size = 0;  // 0 for folders
  Props appProperties;
  QString modifiedTime;  // RFC 3339, "" when Drive sent none
};

// The Drive files the app created. Every call is one authorised exchange (two for an upload),
// retried once with a renewed token after a 401.
class Drive {
 public:
  explicit Drive(std::shared_ptr<Auth> auth);
  // The account it acts for (whether one is signed in decides whether replication runs).
  const std::shared_ptr<Auth>& auth() const { return auth_; }

  // Every file matching the search expression `q`, all pages, in Drive's order.
  Result<std::vector<DriveFile>> list(const QString& q);
  // The search expression for the items with these properties (and this parent, when not
  // empty), not in the trash. Quotes and backslashes in values are escaped.
  static QString listQuery(const QString& parent, const Props& props);
  // A new folder's id. `parent` empty: the Drive root.
  Result<QString> createFolder(const QString& name, const QString& parent, const Props& props);
  // Stores `content` gzip-compressed. Without `fileId`, a new file in `parent` with `name`
  // and `props`; with it, only that file's content is replaced. Answers the file id.
  Result<QString> putText(const QString& name, const QString& parent, const Props& props, const QString& content,
                          const QString& fileId = {});
  // Merges `props` into the file's properties.
  Status setProps(const QString& id, const Props& props);
  // A text document, decompressed when it is gzip, read as it is otherwise.
  Result<QString> getText(const QString& id);
  // To the Drive trash, or gone for good; a file Drive no longer knows counts as removed.
  Status remove(const QString& id, bool trash);
  // Uploads the attachment at `rel` (below "anexos") into `parent`, streamed from the disk.
  Result<QString> uploadFile(const QString& rel, const QString& parent, const Props& props);
  // Downloads a file to the attachment path `rel` through a "nuvra-part" file beside it,
  // moved onto the target only when complete. Answers the bytes written.
  Result<std::uint64_t> downloadFile(const QString& id, const QString& rel);

 private:
  std::shared_ptr<Auth> auth_;
};

// Pure pieces, public for their tests.
namespace detail {
// A Google error text from an HTTP status and body ("HTTP 403: …").
QString httpErrorText(int status, const QByteArray& body);
// Token lifetime from a token answer's `expires_in`: minus a 120 s margin, 3480 s without one.
qint64 tokenLifetime(const QJsonObject& answer);
// 48 random bytes, unpadded base64url (64 characters).
QString makeVerifier();
// Unpadded base64url of the SHA-256 of the verifier's text (43 characters).
QString challengeOf(const QString& verifier);
// 16 random bytes, unpadded base64url (22 characters).
QString makeState();
// The gzip stream of `data`: deflate level 6, header with time 0 and system byte 255.
QByteArray gzip(const QByteArray& data);
// A document as read from Drive: gunzipped when it begins with 1F 8B, else as it is.
Result<QString> readDocument(const QByteArray& body);
// The partial file a download of `target` is written to first: beside it, its own name.
QString partialPathFor(const QString& target);
}  // namespace detail

// What the commands need from the shell.
struct Hooks {
  // Opens a web address in the user's browser (on whatever thread it must); empty or why not.
  std::function<QString(const QString& url)> openBrowser;
  // Un-minimises the main window and gives it the focus.
  std::function<void()> focusMain;
};

// The account commands (gauth_status, gauth_login, gauth_cancel, gauth_logout) and the eight
// Drive commands. Answers the Drive the sync engine shares with them.
std::shared_ptr<Drive> registerCommands(bridge::CommandRegistry& registry, const QString& dataDir, Hooks hooks);

}  // namespace nuvra::google
