// One blocking HTTP exchange with libcurl, on the calling thread. Internal to this library.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace nuvra::google::http {

struct Request {
  using Headers = std::vector<std::pair<QByteArray, QByteArray>>;
  Request() = default;
  Request(QByteArray m, QString u, Headers h = {}, QByteArray b = {})
      : method(std::move(m)), url(std::move(u)), headers(std::move(h)), body(std::move(b)) {}

  QByteArray method = "GET";
  QString url;
  Headers headers;
  QByteArray body;
  // A body streamed from an open file instead of `body` (PUT with Content-Length).
  std::FILE* bodyFile = nullptr;
  std::uint64_t bodySize = 0;
  // When set, a successful answer's body goes here piece by piece instead of into memory;
  // answering false stops the transfer (a write that failed).
  std::function<bool(const char* data, size_t size)> sink;
  int connectMs = 15000;
  int ioSeconds = 90;
};

struct Response {
  int status = 0;  // 0: no HTTP answer at all
  QByteArray body;
  std::map<QByteArray, QByteArray> headers;  // of the final answer, names in lower case
  QString failure;                           // the client's description when the transfer failed
  bool partial = false;                      // the connection ended before the announced length
  bool sinkFailed = false;

  bool transferred() const { return failure.isEmpty(); }
  bool success() const { return transferred() && status >= 200 && status < 300; }
  QByteArray header(const QByteArray& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? QByteArray() : it->second;
  }
};

Response send(const Request& request);

// A form-encoded body: name=value pairs joined with "&", each percent-encoded.
QByteArray form(const std::vector<std::pair<QString, QString>>& fields);
// `base` + "?" + the parameters percent-encoded as query components, in the order given.
QString withQuery(const QString& base, const std::vector<std::pair<QString, QString>>& params);

}  // namespace nuvra::google::http
