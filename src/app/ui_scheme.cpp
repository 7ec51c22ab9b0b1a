#include "ui_scheme.h"

#include "../files/attachments.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace nuvra::app {

void registerUiScheme() {
  QWebEngineUrlScheme scheme(kUiScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure, so the documents get a secure context (crypto.randomUUID); CORS-enabled,
  // because module scripts are fetched in CORS mode.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

namespace {

QByteArray mimeFor(const QString& path) {
  static const QHash<QString, QByteArray> known = {
      {"html", "text/html"},    {"js", "text/javascript"},    {"mjs", "text/javascript"},   {"css", "text/css"},
      {"svg", "image/svg+xml"}, {"json", "application/json"}, {"png", "image/png"},         {"woff2", "font/woff2"},
      {"woff", "font/woff"},    {"ico", "image/x-icon"},      {"wasm", "application/wasm"},
  };
  const QString ext = path.section('.', -1).toLower();
  if (auto it = known.find(ext); it != known.end()) return it.value();
  return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
}

// Maps a request path to a resource path, or an empty string when it names nothing of ours.
QString resourceFor(const QString& urlPath) {
  const QString clean = QDir::cleanPath(urlPath.isEmpty() ? QStringLiteral("/") : urlPath);
  if (!clean.startsWith('/') || clean.contains(QStringLiteral(".."))) return {};
  // The web channel's client ships inside Qt; serving it from here keeps it in step with
  // the native side's protocol and lets the documents load it under their own policy.
  if (clean == QStringLiteral("/qwebchannel.js")) return QStringLiteral(":/qtwebchannel/qwebchannel.js");
  return QStringLiteral(":/ui") + clean;
}

}  // namespace

UiSchemeHandler::UiSchemeHandler(QString dataDir, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), dataDir_(std::move(dataDir)) {}

void UiSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(kUiHost) || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QString raw = url.path(QUrl::FullyEncoded);
  if (raw.startsWith(QLatin1String(kAttachmentsPath))) {
    // An encoded separator would turn one name into a path after decoding: refused.
    const bool encodedSeparator = raw.contains(QLatin1String("%2F"), Qt::CaseInsensitive) ||
                                  raw.contains(QLatin1String("%5C"), Qt::CaseInsensitive);
    const std::optional<QString> path =
        encodedSeparator ? std::nullopt
                         : files::AttachmentStore(dataDir_).readable(
                               url.path(QUrl::FullyDecoded).mid(qsizetype(sizeof kAttachmentsPath) - 1));
    auto* file = path ? new QFile(*path, job) : nullptr;
    if (!file || !file->open(QIODevice::ReadOnly)) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    job->reply(mimeFor(*path), file);
    return;
  }
  const QString resource = resourceFor(url.path());
  auto* file = new QFile(resource, job);
  if (resource.isEmpty() || !file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  job->reply(mimeFor(resource), file);
}

}  // namespace nuvra::app
