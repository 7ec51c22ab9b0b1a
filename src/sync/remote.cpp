/*
 * Builds the Drive search expression used for listing and turns text documents into their stored
 * gzip form and back. listQuery quotes each value through quoted; gzipText compresses in a single
 * deflate call into a buffer sized in advance; readText undoes this, and a body without the gzip
 * magic bytes goes straight to the UTF-8 decoder. The functions share no state.
 */
#include "remote.h"

#include <QStringConverter>
#include <QStringList>

#include <zlib.h>

namespace nuvra::sync {

namespace {

// Backslashes are doubled before quotes are escaped, because the other order would also double the
// backslash added before each quote. For example, o'k\x becomes 'o\'k\\x'.
QString quoted(QString value) {
  value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  value.replace(QLatin1Char('\''), QLatin1String("\\'"));
  return QLatin1Char('\'') + value + QLatin1Char('\'');
}

}  // namespace

QString listQuery(const QString& parent, const Props& props) {
  QStringList parts{QStringLiteral("trashed = false")};
  if (!parent.isEmpty()) parts << quoted(parent) + QStringLiteral(" in parents");
  // QMap iterates in key order, so the same properties always give the same expression, with one
  // clause per property.
  for (auto it = props.cbegin(); it != props.cend(); ++it)
    parts << QStringLiteral("appProperties has { key=%1 and value=%2 }").arg(quoted(it.key()), quoted(it.value()));
  return parts.join(QStringLiteral(" and "));
}

QByteArray gzipText(const QString& text) {
  const QByteArray in = text.toUtf8();
  z_stream z{};
  // 15 window bits + 16: a gzip wrapper instead of zlib's.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // An explicit header fixes the time and system bytes instead of leaving them to zlib's defaults.
  gz_header header{};
  header.time = 0;
  header.os = 255;
  deflateSetHeader(&z, &header);
  QByteArray out;
  // The buffer is sized after the header is set, so one Z_FINISH call has room for the whole
  // stream. Any result other than Z_STREAM_END answers an empty array.
  out.resize(qsizetype(deflateBound(&z, uLong(in.size()))) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const auto written = qsizetype(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return {};
  out.resize(written);
  return out;
}

Result<QString> readText(const QByteArray& body) {
  QByteArray bytes = body;
  // Only the two magic bytes decide the path. A shorter body, including an empty one, is decoded
  // as it stands, so empty reads as empty text.
  if (body.size() >= 2 && uchar(body[0]) == 0x1F && uchar(body[1]) == 0x8B) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
      return Result<QString>::fail(QStringLiteral("Arquivo de sincronização corrompido: %1").arg(z.msg ? z.msg : ""));
    bytes.clear();
    char buffer[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    z.avail_in = uInt(body.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      rc = inflate(&z, Z_NO_FLUSH);
      bytes.append(buffer, qsizetype(sizeof buffer - z.avail_out));
      // Z_OK with all input used and output room left means the stream needs bytes that are not
      // there. Turning it into Z_BUF_ERROR ends the loop, as with a stream that has lost its tail
      // or holds only the magic bytes.
      if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) rc = Z_BUF_ERROR;  // cut short
    }
    // The message is taken before inflateEnd releases the stream. When zlib gives none, the fixed
    // fallback text is used.
    const QString why = z.msg ? QString::fromUtf8(z.msg) : QStringLiteral("fim inesperado dos dados");
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
      return Result<QString>::fail(QStringLiteral("Arquivo de sincronização corrompido: %1").arg(why));
  }
  // Stateless decoding plus hasError rejects invalid UTF-8 in plain bodies and decompressed bodies
  // alike.
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return Result<QString>::fail(QStringLiteral("Arquivo de sincronização corrompido."));
  return Result<QString>::ok(std::move(text));
}

}  // namespace nuvra::sync
