// The Drive API v3 requests: listing, folders, compressed text documents, properties,
// removal, and attachment files streamed between the disk and Drive.
#include "../files/attachment_names.h"
#include "../files/attachments.h"
#include "google.h"
#include "http.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace nuvra::google {

namespace fs = std::filesystem;

namespace {

// Fallback error when the answer parses as JSON but lacks the expected shape.
const QString kUnexpected = QStringLiteral("Resposta inesperada do Google.");
// Returned when an attachment's relative path fails attachmentPath, before any disk or network
// access.
const QString kBadPath = QStringLiteral("Caminho de anexo inválido.");

// Error texts keep a prefix callers can classify: status 0 means no HTTP answer at all and gives
// "OFFLINE: " plus the client's reason, a response cut off mid-transfer is OFFLINE too, and only a
// complete HTTP answer becomes the httpErrorText form such as "HTTP 503: ...".
QString failureText(const http::Response& r) {
  if (r.status == 0) return QStringLiteral("OFFLINE: ") + r.failure;
  if (!r.transferred()) return QStringLiteral("OFFLINE: a conexão caiu (") + r.failure + QLatin1Char(')');
  return detail::httpErrorText(r.status, r.body);
}

// Fails on an unparsable body with Qt's parser message appended, and on valid JSON that is not an
// object, such as an array.
Result<QJsonObject> jsonAnswer(const http::Response& r) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
  if (error.error != QJsonParseError::NoError)
    return Result<QJsonObject>::fail(QStringLiteral("Resposta inesperada do Google: ") + error.errorString());
  if (!doc.isObject()) return Result<QJsonObject>::fail(kUnexpected);
  return {doc.object(), {}};
}

// Expects the {"id":...} object that requests sent with fields=id get back; a missing or non-text
// id gives kUnexpected.
Result<QString> idOf(const http::Response& r) {
  const Result<QJsonObject> o = jsonAnswer(r);
  if (!o.ok()) return Result<QString>::fail(o.error);
  const QJsonValue id = o.value->value(QLatin1String("id"));
  if (!id.isString()) return Result<QString>::fail(kUnexpected);
  return {id.toString(), {}};
}

QJsonObject propsJson(const Props& props) {
  QJsonObject o;
  for (const auto& [k, v] : props) o.insert(k, v);
  return o;
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Sixteen letters and digits after "nuvra", never found in a gzip stream by chance that matters.
QByteArray boundary() {
  // Twelve random bytes give exactly sixteen base64 characters (12 × 4 / 3) with no padding; the
  // three quint32 words of fillRange fill those twelve bytes precisely.
  QByteArray bytes(12, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 3);
  QByteArray b = bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  // The URL-safe alphabet's '-' and '_' become 'x', leaving only letters and digits, which the
  // Content-Type boundary parameter takes without quoting.
  b.replace('-', 'x').replace('_', 'x');
  return "nuvra" + b;
}

// Both conversions go through std::string, which QString::toStdString fills with UTF-8.
fs::path toPath(const QString& text) { return fs::path(text.toStdString()); }
QString toText(const fs::path& path) { return QString::fromStdString(path.string()); }

// The absolute path of an attachment, by the folder's path rule; null when `rel` breaks it.
std::optional<fs::path> attachmentPath(const QString& dataDir, const QString& rel) {
  // relativeComponents decides which relative paths pass; the tests show "../fora.txt" and
  // "/etc/passwd" refused. An empty dataDir is refused too, so no path resolves against a bare
  // relative "anexos".
  const std::optional<QStringList> parts = files::relativeComponents(rel);
  if (!parts || dataDir.isEmpty()) return std::nullopt;
  const fs::path root = toPath(dataDir) / "anexos";
  const fs::path path = root / toPath(parts->join(QLatin1Char('/')));
  // The containment check is made on the folder that will hold the file, not on the file path
  // itself.
  if (!files::insideFolder(root, path.parent_path())) return std::nullopt;
  return path;
}

}  // namespace

Drive::Drive(std::shared_ptr<Auth> auth) : auth_(std::move(auth)) {}

namespace {

// The authorised exchange: the cached token, and once more with a renewed one after a 401.
// Answers the final response, or the text of why there is none worth reading.
Result<http::Response> authorised(Auth& auth, http::Request request, http::Response* last = nullptr) {
  using R = Result<http::Response>;
  // false accepts the cached access token; a renewed one is asked for only after a 401.
  Result<QString> token = auth.accessToken(false);
  if (!token.ok()) return R::fail(token.error);
  const Timeouts& t = auth.config().timeouts;
  request.connectMs = t.connectMs;
  request.ioSeconds = t.ioSeconds;
  // Appended last on purpose: the retry below rewrites headers.back(), which must be this header.
  // request is a copy, so the caller's request never gains it.
  request.headers.emplace_back("Authorization", "Bearer " + token.value->toUtf8());
  http::Response r = http::send(request);
  // Only a fully transferred 401 earns one renewal; if the retry answers 401 again it falls
  // through to the failure below as "HTTP 401: ...".
  if (r.transferred() && r.status == 401) {
    token = auth.accessToken(true);
    if (!token.ok()) return R::fail(token.error);
    request.headers.back().second = "Bearer " + token.value->toUtf8();
    r = http::send(request);
  }
  // Filled before the success check, so a caller such as downloadFile sees the final status and
  // flags even when the exchange failed.
  if (last) *last = r;
  if (!r.success()) return R::fail(failureText(r));
  return {std::move(r), {}};
}

}  // namespace

Result<std::vector<DriveFile>> Drive::list(const QString& q) {
  using R = Result<std::vector<DriveFile>>;
  std::vector<DriveFile> out;
  // A null token marks the first request, which goes without pageToken.
  QString pageToken;
  // Pages are fetched until an answer has no text nextPageToken, and files are appended in page
  // order: five files with the server paging by two take three requests.
  for (;;) {
    std::vector<std::pair<QString, QString>> params{
        {QStringLiteral("q"), q},
        {QStringLiteral("spaces"), QStringLiteral("drive")},
        {QStringLiteral("pageSize"), QStringLiteral("1000")},
        {QStringLiteral("fields"), QStringLiteral("nextPageToken,files(id,name,size,appProperties,modifiedTime)")}};
    if (!pageToken.isNull()) params.emplace_back(QStringLiteral("pageToken"), pageToken);
    const Result<http::Response> r = authorised(
        *auth_, {"GET", http::withQuery(auth_->config().endpoints.drive + QStringLiteral("/files"), params)});
    if (!r.ok()) return R::fail(r.error);
    const Result<QJsonObject> page = jsonAnswer(*r.value);
    // A malformed page mid-way fails the whole listing; the files already gathered are discarded.
    if (!page.ok()) return R::fail(page.error);
    for (const QJsonValue& v : page.value->value(QLatin1String("files")).toArray()) {
      const QJsonObject f = v.toObject();
      DriveFile file{f.value(QLatin1String("id")).toString(),
                     f.value(QLatin1String("name")).toString(),
                     0,
                     {},
                     f.value(QLatin1String("modifiedTime")).toString()};
      // Drive reports size as a decimal string and folders have none; only a non-empty all-digit
      // string is converted, so "", "12a" or a missing field leave 0.
      const QString size = f.value(QLatin1String("size")).toString();
      bool plain = !size.isEmpty();
      for (const QChar c : size) plain = plain && c >= QLatin1Char('0') && c <= QLatin1Char('9');
      if (plain) file.size = size.toULongLong();
      const QJsonObject props = f.value(QLatin1String("appProperties")).toObject();
      // Non-text property values are skipped here, unlike propsOf in the commands, which rejects
      // the whole object.
      for (auto it = props.begin(); it != props.end(); ++it)
        if (it.value().isString()) file.appProperties[it.key()] = it.value().toString();
      out.push_back(std::move(file));
    }
    const QJsonValue next = page.value->value(QLatin1String("nextPageToken"));
    if (!next.isString()) break;
    pageToken = next.toString();
  }
  return {std::move(out), {}};
}

QString Drive::listQuery(const QString& parent, const Props& props) {
  const auto quoted = [](QString v) {
    // Backslashes are doubled before quotes are escaped; in the other order the backslash added
    // for each quote would itself be doubled. O'Neil becomes 'O\'Neil'.
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
  };
  // Trashed files are always excluded. With parent "p" and {nuvra: chunk} the result is: trashed =
  // false and 'p' in parents and appProperties has { key='nuvra' and value='chunk' }.
  QStringList terms{QStringLiteral("trashed = false")};
  if (!parent.isEmpty()) terms << quoted(parent) + QStringLiteral(" in parents");
  for (const auto& [k, v] : props)
    terms << QStringLiteral("appProperties has { key=%1 and value=%2 }").arg(quoted(k), quoted(v));
  return terms.join(QStringLiteral(" and "));
}

Result<QString> Drive::createFolder(const QString& name, const QString& parent, const Props& props) {
  QJsonObject body{{QStringLiteral("name"), name},
                   {QStringLiteral("mimeType"), QStringLiteral("application/vnd.google-apps.folder")},
                   {QStringLiteral("appProperties"), propsJson(props)}};
  // An empty parent sends no parents field at all, not an empty id.
  if (!parent.isEmpty()) body.insert(QStringLiteral("parents"), QJsonArray{parent});
  const Result<http::Response> r =
      authorised(*auth_, {"POST",
                          http::withQuery(auth_->config().endpoints.drive + QStringLiteral("/files"),
                                          {{QStringLiteral("fields"), QStringLiteral("id")}}),
                          {{"Content-Type", "application/json"}},
                          compact(body)});
  if (!r.ok()) return Result<QString>::fail(r.error);
  return idOf(*r.value);
}

Result<QString> Drive::putText(const QString& name, const QString& parent, const Props& props, const QString& content,
                               const QString& fileId) {
  // Content is always stored as gzip-compressed UTF-8; getText turns it back into text, as the
  // round-trip test shows.
  const QByteArray compressed = detail::gzip(content.toUtf8());
  const Endpoints& e = auth_->config().endpoints;
  http::Request request;
  if (!fileId.isEmpty()) {
    // Only the content: the file keeps its name, parent and properties.
    request = {"PATCH",
               http::withQuery(e.upload + QStringLiteral("/files/") + fileId,
                               {{QStringLiteral("uploadType"), QStringLiteral("media")},
                                {QStringLiteral("fields"), QStringLiteral("id")}}),
               {{"Content-Type", "application/gzip"}},
               compressed};
  } else {
    // A new file is one multipart/related request: a JSON metadata part, then the gzip bytes,
    // separated by a fresh random boundary.
    const QJsonObject metadata{{QStringLiteral("name"), name},
                               {QStringLiteral("parents"), QJsonArray{parent}},
                               {QStringLiteral("appProperties"), propsJson(props)},
                               {QStringLiteral("mimeType"), QStringLiteral("application/gzip")}};
    const QByteArray b = boundary();
    // Parts open with "--boundary" and CRLF-separated headers, and the body ends with
    // "--boundary--"; the boundary must not occur inside the compressed bytes.
    const QByteArray body = "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + compact(metadata) +
                            "\r\n--" + b + "\r\nContent-Type: application/gzip\r\n\r\n" + compressed + "\r\n--" + b +
                            "--";
    request = {"POST",
               http::withQuery(e.upload + QStringLiteral("/files"),
                               {{QStringLiteral("uploadType"), QStringLiteral("multipart")},
                                {QStringLiteral("fields"), QStringLiteral("id")}}),
               {{"Content-Type", "multipart/related; boundary=" + b}},
               body};
  }
  // Both forms ask for fields=id, so the same id is read whether a file was created or its content
  // replaced.
  const Result<http::Response> r = authorised(*auth_, std::move(request));
  if (!r.ok()) return Result<QString>::fail(r.error);
  return idOf(*r.value);
}

// A PATCH with only appProperties adds or overwrites the given keys and keeps the rest, as the
// tests show; an unknown id gives an "HTTP 404: " error here, not swallowed as in remove.
Status Drive::setProps(const QString& id, const Props& props) {
  const Result<http::Response> r =
      authorised(*auth_, {"PATCH",
                          http::withQuery(auth_->config().endpoints.drive + QStringLiteral("/files/") + id,
                                          {{QStringLiteral("fields"), QStringLiteral("id")}}),
                          {{"Content-Type", "application/json"}},
                          compact(QJsonObject{{QStringLiteral("appProperties"), propsJson(props)}})});
  return r.error;
}

// alt=media asks for the content bytes instead of the metadata.
Result<QString> Drive::getText(const QString& id) {
  const Result<http::Response> r =
      authorised(*auth_, {"GET", http::withQuery(auth_->config().endpoints.drive + QStringLiteral("/files/") + id,
                                                 {{QStringLiteral("alt"), QStringLiteral("media")}})});
  if (!r.ok()) return Result<QString>::fail(r.error);
  return detail::readDocument(r.value->body);
}

Status Drive::remove(const QString& id, bool trash) {
  const QString address = auth_->config().endpoints.drive + QStringLiteral("/files/") + id;
  // Trashing is a metadata PATCH setting trashed; the other branch sends DELETE, which removes the
  // file outright.
  const Result<http::Response> r =
      trash ? authorised(*auth_, {"PATCH", address, {{"Content-Type", "application/json"}}, R"({"trashed":true})"})
            : authorised(*auth_, {"DELETE", address});
  // Already gone is what was asked for.
  if (r.error.startsWith(QLatin1String("HTTP 404"))) return {};
  // The 404 check matches the prefix httpErrorText gives; OFFLINE errors and every other status
  // are returned as they are.
  return r.error;
}

Result<QString> Drive::uploadFile(const QString& rel, const QString& parent, const Props& props) {
  using R = Result<QString>;
  // The path rule is applied before the disk is touched, so a refused path answers kBadPath even
  // when such a file exists.
  const std::optional<fs::path> path = attachmentPath(auth_->config().dataDir, rel);
  if (!path) return R::fail(kBadPath);
  std::error_code ec;
  // A missing path, a folder or an unreadable status all answer the same text, and so does a
  // failed size read just after.
  if (!fs::is_regular_file(fs::status(*path, ec))) return R::fail(QStringLiteral("O arquivo não está neste PC."));
  const std::uintmax_t size = fs::file_size(*path, ec);
  if (ec) return R::fail(QStringLiteral("O arquivo não está neste PC."));
  QString name = toText(path->filename());
  // The metadata needs a name; "arquivo" covers a file name that comes out empty.
  if (name.isEmpty()) name = QStringLiteral("arquivo");

  const QJsonObject metadata{{QStringLiteral("name"), name},
                             {QStringLiteral("parents"), QJsonArray{parent}},
                             {QStringLiteral("appProperties"), propsJson(props)}};
  // First leg of a resumable upload: an authorised POST of the metadata announcing the content
  // length, whose answer's Location header is the session address.
  const Result<http::Response> start = authorised(
      *auth_, {"POST",
               http::withQuery(auth_->config().endpoints.upload + QStringLiteral("/files"),
                               {{QStringLiteral("uploadType"), QStringLiteral("resumable")},
                                {QStringLiteral("fields"), QStringLiteral("id")}}),
               {{"Content-Type", "application/json"}, {"X-Upload-Content-Length", QByteArray::number(quint64(size))}},
               compact(metadata)});
  if (!start.ok()) return R::fail(start.error);
  const QByteArray location = start.value->header("location");
  // Without a Location there is nowhere to send the bytes.
  if (location.isEmpty()) return R::fail(QStringLiteral("O Google não aceitou o envio."));

  // Opened only after the session exists; if opening fails, errno's message is the error text.
  std::FILE* file = std::fopen(path->c_str(), "rb");
  if (!file) return R::fail(QString::fromLocal8Bit(std::strerror(errno)));
  // The session address is its own credential: no Authorization header, no retry. Streamed,
  // so a gigabyte never sits in memory.
  http::Request put("PUT", QString::fromUtf8(location));
  put.bodyFile = file;
  put.bodySize = size;
  put.connectMs = auth_->config().timeouts.connectMs;
  // The content leg has its own I/O timeout, separate from the one for ordinary requests.
  put.ioSeconds = auth_->config().timeouts.uploadIoSeconds;
  const http::Response r = http::send(put);
  // Closed whatever the outcome of the send.
  std::fclose(file);
  if (!r.success()) return R::fail(failureText(r));
  // The PUT's answer, not the session start, carries the new file's id.
  return idOf(r);
}

Result<std::uint64_t> Drive::downloadFile(const QString& id, const QString& rel) {
  using R = Result<std::uint64_t>;
  // Resolved by the same rule as uploads; an existing target is kept until the new content is
  // complete.
  const std::optional<fs::path> target = attachmentPath(auth_->config().dataDir, rel);
  if (!target) return R::fail(kBadPath);
  std::error_code ec;
  // Missing folders are created, e.g. novas/pastas for novas/pastas/foto.png.
  fs::create_directories(target->parent_path(), ec);
  if (ec) return R::fail(QString::fromStdString(ec.message()));
  // The folder check is repeated once the folders exist, against the same anexos root.
  if (!files::insideFolder(toPath(auth_->config().dataDir) / "anexos", target->parent_path())) return R::fail(kBadPath);

  const QString partial = detail::partialPathFor(toText(*target));
  QFile part(partial);
  // NewOnly refuses to open over an existing partial file, so a leftover one makes this download
  // fail with Qt's error text instead of mixing old bytes in.
  if (!part.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return R::fail(part.errorString());
  std::uint64_t written = 0;
  QString writeError;
  http::Request request("GET", http::withQuery(auth_->config().endpoints.drive + QStringLiteral("/files/") + id,
                                               {{QStringLiteral("alt"), QStringLiteral("media")}}));
  // The sink receives the body as it arrives; returning false stops the transfer, which the code
  // below reads back through last.sinkFailed.
  request.sink = [&](const char* data, size_t n) {
    // QFile buffers and writes through in pieces; a short write is a full disk or similar.
    if (part.write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
      writeError = part.errorString();
      return false;
    }
    written += n;
    return true;
  };
  http::Response last;
  // request is passed by copy; the sink's captures are references, so the copy still writes to
  // part and counts into written.
  const Result<http::Response> r = authorised(*auth_, request, &last);
  // Every failure after the partial file exists goes through drop, so the partial never outlives a
  // failed call and the old target stays untouched.
  const auto drop = [&](const QString& why) {
    part.close();
    part.remove();
    return R::fail(why);
  };
  if (!r.ok()) {
    // A 2xx final status means the body had started, so a broken transfer is reported as OFFLINE:
    // a sink failure with the write error, a short body as incomplete. Otherwise r.error stands,
    // e.g. "HTTP 403: ...".
    const bool bodyStarted = last.status >= 200 && last.status < 300;
    if (bodyStarted && last.sinkFailed)
      return drop(QStringLiteral("OFFLINE: a conexão caiu (") + writeError + QLatin1Char(')'));
    // The connection ended before the length it announced.
    if (bodyStarted && last.partial) return drop(QStringLiteral("OFFLINE: o download veio incompleto."));
    return drop(r.error);
  }
  // Flushed before the length check, so a buffered write that fails here still drops the download.
  if (!part.flush()) return drop(QStringLiteral("OFFLINE: a conexão caiu (") + part.errorString() + QLatin1Char(')'));
  const QByteArray announced = r.value->header("content-length");
  // The announced length counts only when all digits; absent or odd, length is 0 and the check is
  // skipped. With "5000" announced and 4096 written, the download is dropped.
  bool plain = !announced.isEmpty();
  for (const char c : announced) plain = plain && c >= '0' && c <= '9';
  const std::uint64_t length = plain ? announced.toULongLong() : 0;
  if (length > 0 && length != written) return drop(QStringLiteral("OFFLINE: o download veio incompleto."));
  part.close();
  // Replaces the old target in one step: it stays whole until the new one is complete.
  fs::rename(toPath(partial), *target, ec);
  if (ec) {
    // The target keeps its old content; only the partial is removed.
    QFile::remove(partial);
    return R::fail(QString::fromStdString(ec.message()));
  }
  // The number of body bytes written, which equals the announced length whenever one was given.
  return {written, {}};
}

}  // namespace nuvra::google
