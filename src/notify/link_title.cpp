// Fetching a page for its title. libcurl here: one blocking request on a pool thread, with a
// single deadline covering name look-up, connection, redirects and reading.
#include "notify.h"
#include "notify_internal.h"

#include <QRegularExpression>
#include <QSet>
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

// The charset label of a Content-Type value or of the page's own <meta charset="…"> or
// <meta http-equiv="Content-Type" content="…; charset=…">; empty when there is none.
QByteArray charsetLabel(const QByteArray& text) {
  static const QRegularExpression label(QStringLiteral(R"(charset\s*=\s*["']?([A-Za-z0-9._:-]+))"),
                                        QRegularExpression::CaseInsensitiveOption);
  const auto m = label.match(QString::fromLatin1(text));
  return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

// Labels that browsers read as windows-1252: pages that say Latin-1 or ASCII use its curly
// quotes, dashes and euro sign all the same.
bool windows1252Label(const QByteArray& label) {
  static const QSet<QByteArray> labels = {"ansi_x3.4-1968", "ascii",           "cp1252",     "cp819",     "csisolatin1",
                                          "ibm819",         "iso-8859-1",      "iso-ir-100", "iso8859-1", "iso88591",
                                          "iso_8859-1",     "iso_8859-1:1987", "l1",         "latin1",    "us-ascii",
                                          "windows-1252",   "x-cp1252"};
  return labels.contains(label);
}

QString undeclared(const QByteArray& body) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(body);  // a sequence cut by the size limit is pending, not an error
  if (!utf8.hasError()) return text;
  QStringDecoder windows1252("windows-1252");
  return windows1252.isValid() ? windows1252.decode(body) : QString::fromLatin1(body);
}

}  // namespace

QString decodePage(const QByteArray& body, const QByteArray& contentType) {
  if (body.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(body.mid(3));
  if (body.startsWith("\xFF\xFE")) return QStringDecoder(QStringDecoder::Utf16LE).decode(body.mid(2));
  if (body.startsWith("\xFE\xFF")) return QStringDecoder(QStringDecoder::Utf16BE).decode(body.mid(2));
  QByteArray label = charsetLabel(contentType);
  if (label.isEmpty()) {
    label = charsetLabel(body.left(4096));
    // A page whose <meta> could be read as ASCII is not UTF-16, whatever it says.
    if (label.startsWith("utf-16") || label == "unicode") label = "utf-8";
  }
  if (label.isEmpty()) return undeclared(body);
  if (windows1252Label(label)) label = "windows-1252";
  QStringDecoder decoder(label.constData());
  return decoder.isValid() ? decoder.decode(body) : undeclared(body);
}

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
  return pageTitle(decodePage(body, type));
}

}  // namespace nuvra::notify
