// Fetching a page for its title. libcurl here: one blocking request on a pool thread, with a
// single deadline covering name look-up, connection, redirects and reading.
#include "notify.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace nuvra::notify {

namespace {

constexpr long kMaxRedirects = 6;
constexpr size_t kMaxBody = 786432;
constexpr char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Safari/537.36";

bool webAddress(const QString& url) {
  return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

// Sign-in pages have nothing to say about the link.
bool loginHost(const QString& url) {
  const QString host = QUrl(url).host().toLower();
  return host.startsWith(QLatin1String("accounts.")) || host.contains(QLatin1String("login"));
}

size_t collect(char* data, size_t size, size_t count, void* target) {
  auto* body = static_cast<QByteArray*>(target);
  const size_t n = size * count;
  const size_t room = kMaxBody - std::min<size_t>(kMaxBody, body->size());
  body->append(data, static_cast<qsizetype>(std::min(n, room)));
  // Enough read: stopping the transfer here is how the limit is kept.
  return n <= room ? n : 0;
}

QByteArray charsetOf(const QByteArray& contentType, const QByteArray& head) {
  static const QRegularExpression inHeader(QStringLiteral(R"(charset\s*=\s*["']?([A-Za-z0-9._:-]+))"),
                                           QRegularExpression::CaseInsensitiveOption);
  if (auto m = inHeader.match(QString::fromLatin1(contentType)); m.hasMatch()) return m.captured(1).toLatin1();
  // <meta charset="…"> or <meta http-equiv="Content-Type" content="…; charset=…">
  if (auto m = inHeader.match(QString::fromLatin1(head.left(4096))); m.hasMatch()) return m.captured(1).toLatin1();
  return "utf-8";
}

QString decode(const QByteArray& body, const QByteArray& charset) {
  const QByteArray name = charset.toLower();
  // Pages that say Latin-1 are, as browsers read them, windows-1252; the printable range
  // that matters for titles is the same.
  if (name == "iso-8859-1" || name == "latin1" || name == "latin-1" || name == "windows-1252" ||
      name == "cp1252" || name == "us-ascii" || name == "ascii")
    return QString::fromLatin1(body);
  QStringDecoder decoder(name.constData());
  if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
  return decoder(body);
}

}  // namespace

QString fetchLinkTitle(const QString& url, int timeoutMs) {
  if (!webAddress(url) || loginHost(url)) return {};
  static std::once_flag curlReady;
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  CURL* curl = curl_easy_init();
  if (!curl) return {};
  QByteArray body;
  const QByteArray address = url.toUtf8();
  curl_slist* headers = curl_slist_append(nullptr, "Accept-Language: pt-BR,pt;q=0.9,en;q=0.6");
  curl_easy_setopt(curl, CURLOPT_URL, address.constData());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Never anything but the web, not even where a redirect points.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);

  const CURLcode code = curl_easy_perform(curl);
  char* contentType = nullptr;
  char* finalUrl = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &finalUrl);
  const QByteArray type = contentType ? QByteArray(contentType) : QByteArray();
  const QString landedOn = finalUrl ? QString::fromUtf8(finalUrl) : url;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  const bool complete = code == CURLE_OK || (code == CURLE_WRITE_ERROR && body.size() >= qsizetype(kMaxBody));
  if (!complete) return {};
  if (!type.toLower().contains("html") || loginHost(landedOn)) return {};
  return pageTitle(decode(body, charsetOf(type, body)));
}

}  // namespace nuvra::notify
