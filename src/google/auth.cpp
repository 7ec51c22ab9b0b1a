// Sign-in with the authorisation-code flow for installed apps (PKCE S256) through the user's
// browser and a loopback listener, the stored sign-in, and the access-token cache.
#include "google.h"
#include "http.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <map>

namespace nuvra::google {

namespace {

// Per-file Drive access: only what the app itself created or opened.
const QString kScope = QStringLiteral("https://www.googleapis.com/auth/drive.file");
// Returned by accessToken when no client loads; login uses its own longer text for the same case.
const QString kNotConfigured = QStringLiteral("O cliente do Google ainda não foi configurado no Nuvra.");
const QString kCancelled = QStringLiteral("Login cancelado.");
const QString kUnexpected = QStringLiteral("Resposta inesperada do Google.");

// A form POST with the client's time limits.
http::Response postForm(const QString& url, const std::vector<std::pair<QString, QString>>& fields, const Timeouts& t) {
  // The request carries no extra headers, only the form-encoded fields and the connect and I/O
  // limits from Timeouts.
  http::Request r("POST", url, {}, http::form(fields));
  r.connectMs = t.connectMs;
  r.ioSeconds = t.ioSeconds;
  return http::send(r);
}

// The Google error text of a request that did not succeed.
QString failureText(const http::Response& r) {
  // Status 0 means no response arrived at all; the OFFLINE prefix tells a network failure apart
  // from an HTTP error text.
  if (r.status == 0) return QStringLiteral("OFFLINE: ") + r.failure;
  // A status arrived but the transfer did not complete, which is also reported as OFFLINE.
  if (!r.transferred()) return QStringLiteral("OFFLINE: a conexão caiu (") + r.failure + QLatin1Char(')');
  return detail::httpErrorText(r.status, r.body);
}

// Yields nullopt both on a parse error and when the top level is an array or scalar; callers treat
// either as an unexpected reply.
std::optional<QJsonObject> jsonObject(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// Accepts the keys either at the top level or nested under "installed". The id is trimmed and must
// be non-empty; a missing secret becomes an empty string.
std::optional<Client> parseClient(const QByteArray& text) {
  std::optional<QJsonObject> o = jsonObject(text);
  if (!o) return std::nullopt;
  // The file as Google's console hands it out keeps the keys under "installed".
  if (!o->contains(QLatin1String("client_id")) && o->value(QLatin1String("installed")).isObject())
    o = o->value(QLatin1String("installed")).toObject();
  Client c{o->value(QLatin1String("client_id")).toString().trimmed(),
           o->value(QLatin1String("client_secret")).toString()};
  if (c.id.isEmpty()) return std::nullopt;
  return c;
}

// Encodes s as a quoted, escaped JSON string: a one-element array serialises compactly as ["…"],
// and mid() strips the brackets. For example, a"b becomes ["a\"b"], giving "a\"b" with its quotes.
QString jsonString(const QString& s) {
  QString out = QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact));
  return out.mid(1, out.size() - 2);
}

// ----- the loopback listener (POSIX sockets; on Windows the same calls through Winsock, with
// ioctlsocket(FIONBIO) for the non-blocking mode and closesocket)

class Socket {
 public:
  // Owns a descriptor and closes it on destruction, with -1 meaning none; copying is deleted so
  // each descriptor is closed once, and every early return in login closes its sockets.
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads errno when called, so it has to run right after the failing call, before anything else can
// change errno.
QString systemText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The page shown in the browser tab after the redirect; answer fills {TITLE} and {TEXT}.
const char kPage[] =
    "<!doctype html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Nuvra</title>"
    "<style>html,body{height:100%;margin:0}body{display:flex;align-items:center;justify-content:center;"
    "background:#0d0e10;color:#e8e9ec;font:16px system-ui,sans-serif}"
    ".card{padding:32px 40px;border:1px solid #26282d;border-radius:16px;background:#151619}"
    ".title{font-size:20px;font-weight:600;margin-bottom:8px}.text{color:#9a9ca5}</style></head>"
    "<body><div class=\"card\"><div class=\"title\">{TITLE}</div><div "
    "class=\"text\">{TEXT}</div></div></body></html>\n";

// An empty title gives a 404 with an empty body, otherwise a 200 with the filled page.
// Content-Length is the UTF-8 byte count. The send loop stops at the first error or zero-byte
// send, and MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void answer(int fd, const QString& title, const QString& text) {
  QByteArray status = "404 Not Found", body;
  if (!title.isEmpty()) {
    status = "200 OK";
    body = QString::fromUtf8(kPage)
               .replace(QLatin1String("{TITLE}"), title)
               .replace(QLatin1String("{TEXT}"), text)
               .toUtf8();
  }
  const QByteArray head = "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
  const QByteArray all = head + body;
  qsizetype sent = 0;
  while (sent < all.size()) {
    const ssize_t n = ::send(fd, all.constData() + sent, static_cast<size_t>(all.size() - sent), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += n;
  }
}

// The parameters of a request's target ("GET /?code=…&state=… HTTP/1.1"), form-decoded; a
// name given twice keeps its first value.
std::map<QString, QString> targetParameters(const QByteArray& request) {
  std::map<QString, QString> out;
  // simplified() collapses runs of whitespace, so the target is the second word of the request
  // line.
  const QList<QByteArray> words = request.simplified().split(' ');
  if (words.size() < 2) return out;
  const QByteArray target = words.at(1);
  const qsizetype mark = target.indexOf('?');
  if (mark < 0) return out;
  for (QByteArray pair : target.mid(mark + 1).split('&')) {
    // Plus signs become spaces before percent-decoding, so an encoded %2B still decodes to a
    // literal plus.
    pair.replace('+', ' ');
    const qsizetype eq = pair.indexOf('=');
    const QByteArray name = eq < 0 ? pair : pair.left(eq), value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
    // emplace leaves an existing key untouched, which is how a repeated name keeps its first
    // value. For example, "GET /?code=a%2Fb&state=x HTTP/1.1" gives code "a/b" and state "x".
    out.emplace(QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value));
  }
  return out;
}

}  // namespace

// The order is authorize, token, revoke, Drive API, then Drive upload.
Endpoints Endpoints::google() {
  return {QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
          QStringLiteral("https://oauth2.googleapis.com/token"), QStringLiteral("https://oauth2.googleapis.com/revoke"),
          QStringLiteral("https://www.googleapis.com/drive/v3"),
          QStringLiteral("https://www.googleapis.com/upload/drive/v3")};
}

Endpoints Endpoints::at(const QString& origin) {
  QString o = origin;
  while (o.endsWith(QLatin1Char('/'))) o.chop(1);
  return {o + QStringLiteral("/o/oauth2/v2/auth"), o + QStringLiteral("/token"), o + QStringLiteral("/revoke"),
          o + QStringLiteral("/drive/v3"), o + QStringLiteral("/upload/drive/v3")};
}

Endpoints Endpoints::fromEnvironment() {
  const QString origin = qEnvironmentVariable("NUVRA_GOOGLE_ENDPOINT");
  // An unset or empty variable selects the real Google endpoints.
  return origin.isEmpty() ? google() : at(origin);
}

// A file in dataDir, read up to 1 MiB, takes precedence. An unreadable or unparsable file falls
// back to builtIn, and nullopt comes back only when both fail.
std::optional<Client> loadClient(const QString& dataDir, const QByteArray& builtIn) {
  if (!dataDir.isEmpty()) {
    QFile file(dataDir + QStringLiteral("/google-oauth.json"));
    if (file.open(QIODevice::ReadOnly))
      if (std::optional<Client> c = parseClient(file.read(1 << 20))) return c;
  }
  return parseClient(builtIn);
}

QString AccountStatus::toJsonText() const {
  // Absent fields serialise as JSON null, while present strings go through jsonString.
  const auto text = [](const std::optional<QString>& s) { return s ? jsonString(*s) : QStringLiteral("null"); };
  return QStringLiteral(R"({"configured":%1,"connected":%2,"email":%3,"name":%4})")
      .arg(configured ? "true" : "false", connected ? "true" : "false", text(email), text(name));
}

Auth::Auth(Config config, std::shared_ptr<SecretStore> secrets)
    : config_(std::move(config)), secrets_(std::move(secrets)) {}

// Gives nullopt when the store is empty, holds no JSON object, or has no string refreshToken; a
// missing email or name becomes an empty string.
std::optional<Auth::Saved> Auth::readSaved() const {
  const std::optional<QByteArray> blob = secrets_->read();
  if (!blob) return std::nullopt;
  const std::optional<QJsonObject> o = jsonObject(*blob);
  if (!o || !o->value(QLatin1String("refreshToken")).isString()) return std::nullopt;
  return Saved{o->value(QLatin1String("refreshToken")).toString(), o->value(QLatin1String("email")).toString(),
               o->value(QLatin1String("name")).toString()};
}

AccountStatus Auth::status() const {
  // Nothing is cached: each call reads the secret store and reloads the client.
  const std::optional<Saved> saved = readSaved();
  AccountStatus s;
  s.configured = loadClient(config_.dataDir, config_.builtInClient).has_value();
  // connected depends only on a stored sign-in, so it can be true while configured is false.
  s.connected = saved.has_value();
  if (saved) {
    s.email = saved->email;
    s.name = saved->name;
  }
  return s;
}

void Auth::cacheToken(const QString& token, qint64 lifetimeSeconds) {
  std::lock_guard lock(cacheMutex_);
  cachedToken_ = token;
  // The expiry is absolute, in epoch milliseconds; for example, a 3600 s lifetime gives now +
  // 3,600,000.
  cachedUntilMs_ = QDateTime::currentMSecsSinceEpoch() + lifetimeSeconds * 1000;
}

Result<AccountStatus> Auth::login(const std::function<QString(const QString& url)>& openBrowser,
                                  const std::function<void()>& focusApp) {
  using R = Result<AccountStatus>;
  const std::optional<Client> client = loadClient(config_.dataDir, config_.builtInClient);
  if (!client)
    return R::fail(
        QStringLiteral("O cliente do Google ainda não foi configurado no Nuvra (ver docs/google-cloud.md)."));
  // Cleared before anything else, since the accept loop polls cancelled_ between connections and
  // after each answer.
  cancelled_ = false;

  // Loopback only: nothing outside this computer can reach the listener.
  const Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back into address below.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener.fd() < 0 || ::bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.fd(), 128) != 0 ||
      ::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return R::fail(QStringLiteral("Não foi possível abrir o endereço local do login: ") + systemText());
  // The redirect carries the port just chosen, and the token exchange must send this same
  // redirect_uri.
  const QString redirect = QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port));

  // Only the challenge derived from the verifier goes into the browser URL; the verifier itself is
  // sent with the code exchange. The state is compared with the one the callback brings back.
  const QString verifier = detail::makeVerifier();
  const QString state = detail::makeState();
  const QString url =
      http::withQuery(config_.endpoints.authorize, {{QStringLiteral("client_id"), client->id},
                                                    {QStringLiteral("redirect_uri"), redirect},
                                                    {QStringLiteral("response_type"), QStringLiteral("code")},
                                                    {QStringLiteral("scope"), kScope},
                                                    {QStringLiteral("code_challenge"), detail::challengeOf(verifier)},
                                                    {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                                                    {QStringLiteral("state"), state},
                                                    {QStringLiteral("access_type"), QStringLiteral("offline")},
                                                    {QStringLiteral("prompt"), QStringLiteral("consent")}});
  // openBrowser reports success with an empty string.
  if (const QString error = openBrowser(url); !error.isEmpty())
    return R::fail(QStringLiteral("Não foi possível abrir o navegador: ") + error);

  ::fcntl(listener.fd(), F_SETFL, ::fcntl(listener.fd(), F_GETFL) | O_NONBLOCK);
  // The deadline is measured from when the browser is opened, not from when login is called.
  const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + config_.timeouts.loginMs;
  QString code;
  for (;;) {
    if (cancelled_) return R::fail(kCancelled);
    if (QDateTime::currentMSecsSinceEpoch() > deadline)
      return R::fail(QStringLiteral("O login demorou demais. Tente de novo."));
    // The listener is non-blocking, so an empty queue returns at once and the loop sleeps 150 ms.
    // Cancellation and the deadline are therefore checked roughly every 150 ms.
    const Socket connection(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.fd() < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
        QThread::msleep(150);
        continue;
      }
      return R::fail(systemText());
    }
    // The accepted socket is blocking, with a 5 s read limit (it does not inherit the
    // listener's mode on Linux).
    timeval limit{5, 0};
    ::setsockopt(connection.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[8192];
    // A single recv of up to 8 KiB is enough because only the request line is parsed; a timeout or
    // a closed peer gives an empty request and so a 404.
    const ssize_t n = ::recv(connection.fd(), buffer, sizeof buffer, 0);
    const std::map<QString, QString> query = targetParameters(n > 0 ? QByteArray(buffer, n) : QByteArray());
    std::optional<QString> failure;
    bool outcome = false;
    // A code ends the wait whether or not it is accepted; a missing or different state fails the
    // login without using the code.
    if (const auto got = query.find(QStringLiteral("code")); got != query.end()) {
      outcome = true;
      const auto sent = query.find(QStringLiteral("state"));
      if (sent == query.end() || sent->second != state) {
        failure = QStringLiteral("Resposta de login inválida. Tente de novo.");
        answer(connection.fd(), QStringLiteral("Algo deu errado"),
               QStringLiteral("Volte para o Nuvra e tente de novo."));
      } else {
        code = got->second;
        answer(connection.fd(), QStringLiteral("Pronto!"),
               QStringLiteral("A conta foi conectada. Pode fechar esta aba e voltar para o Nuvra."));
      }
    } else if (query.count(QStringLiteral("error"))) {
      outcome = true;
      failure = kCancelled;
      answer(connection.fd(), QStringLiteral("Login cancelado"),
             QStringLiteral("Nada foi conectado. Pode fechar esta aba."));
    } else {
      // Requests with neither parameter get a 404, and the loop keeps waiting for the real
      // callback.
      answer(connection.fd(), {}, {});
    }
    if (outcome) {
      if (failure) return R::fail(*failure);
      break;
    }
    if (cancelled_) return R::fail(kCancelled);
  }
  // Both sockets are closed by now (the connection at the end of its loop pass).

  const http::Response exchange = postForm(config_.endpoints.token,
                                           {{QStringLiteral("code"), code},
                                            {QStringLiteral("client_id"), client->id},
                                            {QStringLiteral("client_secret"), client->secret},
                                            {QStringLiteral("redirect_uri"), redirect},
                                            {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                            {QStringLiteral("code_verifier"), verifier}},
                                           config_.timeouts);
  // Any failure of the exchange ends the login before anything is stored.
  if (!exchange.success()) return R::fail(failureText(exchange));
  const std::optional<QJsonObject> tokens = jsonObject(exchange.body);
  if (!tokens) return R::fail(kUnexpected);
  if (!tokens->value(QLatin1String("access_token")).isString())
    return R::fail(QStringLiteral("O Google não devolveu o acesso. Tente de novo."));
  // The refresh token is required because it is the only thing stored, and later calls rebuild
  // access from it.
  if (!tokens->value(QLatin1String("refresh_token")).isString())
    return R::fail(QStringLiteral("O Google não devolveu o acesso permanente. Tente de novo."));
  const QString access = tokens->value(QLatin1String("access_token")).toString();
  const QString refresh = tokens->value(QLatin1String("refresh_token")).toString();

  // The new access token is used at once to read the account's name and email for the stored
  // sign-in and the returned status.
  http::Request aboutRequest(
      "GET",
      http::withQuery(config_.endpoints.drive + QStringLiteral("/about"),
                      {{QStringLiteral("fields"), QStringLiteral("user(displayName,emailAddress)")}}),
      {{"Authorization", "Bearer " + access.toUtf8()}});
  aboutRequest.connectMs = config_.timeouts.connectMs;
  aboutRequest.ioSeconds = config_.timeouts.ioSeconds;
  const http::Response about = http::send(aboutRequest);
  if (!about.success()) return R::fail(failureText(about));
  const std::optional<QJsonObject> account = jsonObject(about.body);
  if (!account) return R::fail(kUnexpected);
  // A missing user object or missing fields leave empty strings rather than failing the login.
  const QJsonObject user = account->value(QLatin1String("user")).toObject();
  const QString email = user.value(QLatin1String("emailAddress")).toString();
  const QString name = user.value(QLatin1String("displayName")).toString();

  // The keys match those readSaved looks for; every value goes through jsonString, so quotes in a
  // name cannot break the JSON.
  const QString blob = QStringLiteral(R"({"refreshToken":%1,"email":%2,"name":%3})")
                           .arg(jsonString(refresh), jsonString(email), jsonString(name));
  // Only the system's secret store: when it is not there, the sign-in fails rather than
  // keep the token anywhere else. (The Windows text names the Credential Manager.)
  if (!secrets_->write(blob.toUtf8()).isEmpty())
    return R::fail(QStringLiteral("Não foi possível guardar o login no chaveiro do sistema."));
  // The access token is cached only after the sign-in has been stored, so a failed write leaves no
  // cached token behind.
  cacheToken(access, detail::tokenLifetime(*tokens));
  if (focusApp) focusApp();
  AccountStatus s;
  s.configured = s.connected = true;
  s.email = email;
  s.name = name;
  return {s, {}};
}

// The revoke call is sent only when a sign-in is stored, and its response is ignored. The store is
// removed and the cache cleared whether or not it succeeds.
void Auth::logout() {
  if (const std::optional<Saved> saved = readSaved())
    postForm(config_.endpoints.revoke, {{QStringLiteral("token"), saved->refreshToken}}, config_.timeouts);
  secrets_->remove();
  std::lock_guard lock(cacheMutex_);
  cachedToken_.clear();
  cachedUntilMs_ = 0;
}

// Unless force is set, a cached token that has not yet expired is returned without any network
// call. Otherwise a new access token is obtained from the stored refresh token and cached.
Result<QString> Auth::accessToken(bool force) {
  using R = Result<QString>;
  if (!force) {
    std::lock_guard lock(cacheMutex_);
    if (!cachedToken_.isEmpty() && cachedUntilMs_ > QDateTime::currentMSecsSinceEpoch()) return {cachedToken_, {}};
  }
  const std::optional<Saved> saved = readSaved();
  if (!saved) return R::fail(QStringLiteral("AUTH: conecte a conta Google de novo."));
  const std::optional<Client> client = loadClient(config_.dataDir, config_.builtInClient);
  if (!client) return R::fail(kNotConfigured);
  const http::Response r = postForm(config_.endpoints.token,
                                    {{QStringLiteral("client_id"), client->id},
                                     {QStringLiteral("client_secret"), client->secret},
                                     {QStringLiteral("refresh_token"), saved->refreshToken},
                                     {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}},
                                    config_.timeouts);
  // transferred() makes sure the status comes from a complete reply. A 400 or 401 clears the cache
  // but leaves the stored sign-in, and the AUTH prefix matches the one used when no sign-in is
  // stored.
  if (r.transferred() && (r.status == 400 || r.status == 401)) {
    std::lock_guard lock(cacheMutex_);
    cachedToken_.clear();
    cachedUntilMs_ = 0;
    return R::fail(QStringLiteral("AUTH: o acesso ao Google expirou. Conecte a conta de novo."));
  }
  // Other failures leave the cache as it was.
  if (!r.success()) return R::fail(failureText(r));
  const std::optional<QJsonObject> answer = jsonObject(r.body);
  if (!answer || !answer->value(QLatin1String("access_token")).isString()) return R::fail(kUnexpected);
  const QString token = answer->value(QLatin1String("access_token")).toString();
  cacheToken(token, detail::tokenLifetime(*answer));
  return {token, {}};
}

}  // namespace nuvra::google
