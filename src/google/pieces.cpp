// The pure pieces: error texts, token lifetimes, PKCE values, the compressed text format.
#include "google.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <zlib.h>

namespace nuvra::google::detail {

namespace {

// URL-safe alphabet (letters, digits, '-' and '_') without '=' padding, so the text can go into a
// query string or a file name unchanged; n bytes give ceil(4n/3) characters, e.g. 16 bytes give
// 22.
QString base64url(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Random bytes from the system's cryptographic source (getrandom on Linux, the CNG on Windows).
QByteArray randomBytes(int n) {
  QByteArray out(n, Qt::Uninitialized);
  // fillRange writes n/4 32-bit words, so only whole words are filled; every caller here passes a
  // multiple of four (48, 16, 8).
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(out.data()), n / 4);
  return out;
}

}  // namespace

// Takes the most specific text a JSON error carries: error.message, then error_description, then a
// string error. Any other body, JSON or not, is shown as its first 200 characters.
QString httpErrorText(int status, const QByteArray& body) {
  QString message;
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (doc.isObject()) {
    const QJsonObject o = doc.object();
    const QJsonValue nested = o.value(QLatin1String("error")).toObject().value(QLatin1String("message"));
    if (nested.isString()) message = nested.toString();
    else if (o.value(QLatin1String("error_description")).isString())
      message = o.value(QLatin1String("error_description")).toString();
    else if (o.value(QLatin1String("error")).isString()) message = o.value(QLatin1String("error")).toString();
  }
  if (message.isNull()) message = QString::fromUtf8(body).left(200);
  return QStringLiteral("HTTP %1: %2").arg(status).arg(message);
}

// Seconds to treat an access token as valid: expires_in minus 120, floored at 0, e.g. 3599 gives
// 3479 and 60 gives 0. A missing, textual, negative or fractional value falls back to 3480.
qint64 tokenLifetime(const QJsonObject& answer) {
  const QJsonValue v = answer.value(QLatin1String("expires_in"));
  const double d = v.toDouble(-1);
  if (!v.isDouble() || d < 0 || d != static_cast<double>(static_cast<qint64>(d))) return 3480;
  return std::max<qint64>(0, static_cast<qint64>(d) - 120);
}

// 48 random bytes give a 64-character verifier, inside the 43 to 128 characters PKCE allows.
QString makeVerifier() { return base64url(randomBytes(48)); }

// S256 challenge: the SHA-256 of the verifier's Latin-1 bytes in unpadded base64url, always 43
// characters.
QString challengeOf(const QString& verifier) {
  return base64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

QString makeState() { return base64url(randomBytes(16)); }

// One-shot compression: deflateBound sizes the buffer so a single Z_FINISH call holds the whole
// stream. The fixed header, time 0 and system 255, makes equal input give equal bytes whatever the
// clock or operating system.
QByteArray gzip(const QByteArray& data) {
  z_stream z{};
  // 16 + 15: a gzip wrapper around a 32 KiB window.
  deflateInit2(&z, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
  gz_header header{};
  header.time = 0;
  header.os = 255;  // "unknown": the same bytes whichever system wrote them
  deflateSetHeader(&z, &header);
  QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))), Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.truncate(static_cast<qsizetype>(z.total_out));
  deflateEnd(&z);
  return out;
}

Result<QString> readDocument(const QByteArray& body) {
  QByteArray bytes = body;
  // Only the gzip magic bytes 1f 8b mark compressed input; anything else is taken as plain UTF-8,
  // as older writers store it.
  if (body.startsWith("\x1f\x8b")) {
    z_stream z{};
    inflateInit2(&z, 16 + 15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    z.avail_in = static_cast<uInt>(body.size());
    bytes.clear();
    char buffer[65536];
    int rc = Z_OK;
    // Inflates in 64 KiB slices and appends what each slice produced, until zlib reports the
    // stream's end or an error.
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      rc = inflate(&z, Z_NO_FLUSH);
      bytes.append(buffer, static_cast<qsizetype>(sizeof buffer - z.avail_out));
      // Input used up without the stream's end: the file was cut.
      if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) rc = Z_BUF_ERROR;
    }
    // zlib's own message is preferred; otherwise a premature end or the bare return code is
    // reported.
    const QString reason = z.msg               ? QString::fromUtf8(z.msg)
                           : rc == Z_BUF_ERROR ? QStringLiteral("o arquivo compactado termina antes da hora")
                                               : QStringLiteral("erro %1 do zlib").arg(rc);
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
      return Result<QString>::fail(QStringLiteral("Arquivo de sincronização corrompido: ") + reason);
  }
  // Decodes the whole buffer at once and drops a leading byte-order mark; any invalid sequence
  // rejects the document instead of becoming replacement characters.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) return Result<QString>::fail(QStringLiteral("Arquivo de sincronização corrompido."));
  return {std::move(text), {}};
}

// 8 random bytes, with '-' and '_' mapped to 'x', give an 11-character tag, e.g. foto.png becomes
// foto.png.<tag>.nuvra-part in the same folder.
QString partialPathFor(const QString& target) {
  // The target's own name and a random part: two downloads into one folder (foto.png and
  // foto.jpg, or the same file twice) never share a partial file.
  return target + QLatin1Char('.') +
         base64url(randomBytes(8))
             .replace(QLatin1Char('-'), QLatin1Char('x'))
             .replace(QLatin1Char('_'), QLatin1Char('x')) +
         QStringLiteral(".nuvra-part");
}

}  // namespace nuvra::google::detail
