/*
 * Makes each HTTP exchange as one blocking libcurl transfer on a fresh easy handle, and builds
 * form bodies and query strings. `send` configures the handle from a Request and points three
 * callbacks at a Transfer record on its own stack. It runs the transfer and fills a Response with
 * the status, headers, body or failure text. Headers reach `onHeader`. Body bytes reach `onBody`,
 * which passes them to the request's sink on a success answer and keeps them in the response body
 * otherwise. An upload file is read through `onRead`.
 */
#include "http.h"

#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace nuvra::google::http {

namespace {

// What the callbacks share: pointers to `send`'s own locals, valid only while that call runs.
struct Transfer {
  CURL* curl = nullptr;
  const Request* request = nullptr;
  Response* response = nullptr;
};

int statusOf(CURL* curl) {
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  return static_cast<int>(code);
}

// Names are trimmed and lowercased, so "Content-Type: x" is stored under "content-type". A
// repeated name keeps its last value.
size_t onHeader(char* data, size_t size, size_t count, void* target) {
  auto* t = static_cast<Transfer*>(target);
  const size_t n = size * count;
  const QByteArray line = QByteArray(data, static_cast<qsizetype>(n)).trimmed();
  // Each answer (a redirect, a "100 Continue") starts its own header block.
  if (line.startsWith("HTTP/")) {
    t->response->headers.clear();
  } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
    t->response->headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
  }
  return n;
}

// Only a 2xx answer goes to the sink; an error answer's body stays in `response.body`, where its
// text can be read. Returning 0 after a refused write makes curl abort the transfer with a write
// error.
size_t onBody(char* data, size_t size, size_t count, void* target) {
  auto* t = static_cast<Transfer*>(target);
  const size_t n = size * count;
  const int status = statusOf(t->curl);
  if (t->request->sink && status >= 200 && status < 300) {
    if (!t->request->sink(data, n)) {
      t->response->sinkFailed = true;
      return 0;
    }
    return n;
  }
  t->response->body.append(data, static_cast<qsizetype>(n));
  return n;
}

// A short read at end of file returns 0, which ends the upload. A read error aborts the transfer
// instead of sending a truncated body.
size_t onRead(char* buffer, size_t size, size_t count, void* source) {
  auto* file = static_cast<std::FILE*>(source);
  const size_t n = std::fread(buffer, 1, size * count, file);
  if (n == 0 && std::ferror(file)) return CURL_READFUNC_ABORT;
  return n;
}

}  // namespace

Response send(const Request& request) {
  static std::once_flag ready;
  // The first call, on whichever thread, does libcurl's global setup exactly once.
  std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  Response response;
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.failure = QStringLiteral("o cliente HTTP não iniciou");
    return response;
  }
  Transfer transfer{curl, &request, &response};
  // curl writes its detailed message here. It is zeroed so that an empty first byte means curl
  // left no message.
  char errors[CURL_ERROR_SIZE] = {0};
  const QByteArray url = request.url.toUtf8();
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers)
    headers = curl_slist_append(headers, (name + ": " + value).constData());
  // curl would otherwise wait for "100 Continue" before a large body.
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
  // Timeouts must not use signals, because requests run on many threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Only http and https are allowed, for the first request and for each of the at most five
  // redirects.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectMs));
  // No limit on a whole request; a connection that moves nothing for ioSeconds is dropped.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.ioSeconds));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  // The file is streamed with its announced size. curl's upload is a PUT, so any other method is
  // named explicitly.
  if (request.bodyFile) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, request.bodyFile);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.bodySize));
    if (request.method != "PUT") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
  } else if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "DELETE" && request.body.isEmpty()) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
  } else {
    // The size first: the body may hold zero bytes (gzip).
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.constData());
    if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
  }

  const CURLcode code = curl_easy_perform(curl);
  // Read even on failure; 0 when no answer arrived.
  response.status = statusOf(curl);
  if (code != CURLE_OK) {
    // Marks an answer that ended before the length it announced.
    response.partial = code == CURLE_PARTIAL_FILE;
    response.failure = errors[0] ? QString::fromUtf8(errors).trimmed() : QString::fromUtf8(curl_easy_strerror(code));
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

// Percent-encodes each name and value and joins the pairs with '&': {("a","x y"),("b","1")} gives
// "a=x%20y&b=1".
QByteArray form(const std::vector<std::pair<QString, QString>>& fields) {
  QByteArray out;
  for (const auto& [name, value] : fields) {
    if (!out.isEmpty()) out += '&';
    out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return out;
}

// The '?' is always added, so empty params give "base?".
QString withQuery(const QString& base, const std::vector<std::pair<QString, QString>>& params) {
  return base + QLatin1Char('?') + QString::fromLatin1(form(params));
}

}  // namespace nuvra::google::http
