/*
 * Writes and reads 16 kHz mono 16-bit PCM WAV files. wavHeader builds the fixed header for a given
 * data size. WavWriter creates the file with a header that counts no data and appends samples as
 * little-endian. refreshHeader rewrites the header at offset 0 to count every sample appended so
 * far, then returns to the end, so the file on disk stays a readable WAV between refreshes. finish
 * refreshes and closes, and the destructor does the same for a file still open. probeWav walks the
 * RIFF chunks of any WAV file to report its duration and size.
 */
#include "wav.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace nuvra::audio {

namespace {

// Chunk sizes are 32-bit. The RIFF size is the data size plus 36, so the data is capped at
// kMaxChunk - 36 to keep that sum from wrapping.
constexpr std::uint32_t kMaxChunk = 0xFFFFFFFFu;

void put16(char* p, std::uint16_t v) { qToLittleEndian(v, p); }
void put32(char* p, std::uint32_t v) { qToLittleEndian(v, p); }

}  // namespace

QByteArray wavHeader(std::uint64_t dataBytes) {
  QByteArray h(kWavHeaderBytes, '\0');
  char* p = h.data();
  // Past 4 GiB (about 37 hours) the sizes stop at the largest a WAV can say.
  const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes, kMaxChunk - 36));
  std::memcpy(p, "RIFF", 4);
  put32(p + 4, 36 + data);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  put32(p + 16, 16);
  put16(p + 20, 1);      // PCM
  put16(p + 22, 1);      // mono
  put32(p + 24, 16000);  // samples per second
  // 16000 samples of 2 bytes each per second; block align is one 2-byte mono frame.
  put32(p + 28, 32000);  // bytes per second
  put16(p + 32, 2);      // block align
  put16(p + 34, 16);     // bits per sample
  std::memcpy(p + 36, "data", 4);
  put32(p + 40, data);
  return h;
}

WavWriter::~WavWriter() {
  if (file_.isOpen()) finish();
}

QString WavWriter::create(const QString& path) {
  file_.setFileName(path);
  // Reset here so a reused writer counts only this file's samples in its headers.
  samples_ = 0;
  // Unbuffered: what was appended is in the system's hands at once, so a killed process
  // leaves it on the disk.
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return file_.errorString();
  const QByteArray header = wavHeader(0);
  if (file_.write(header) != header.size()) {
    const QString error = file_.errorString();
    file_.close();
    return error;
  }
  return {};
}

QString WavWriter::append(const std::int16_t* samples, std::size_t count) {
  if (count == 0) return {};
  QByteArray bytes(static_cast<qsizetype>(count * 2), '\0');
  for (std::size_t i = 0; i < count; ++i) qToLittleEndian(samples[i], bytes.data() + 2 * i);
  // After a short write samples_ is not advanced, so later headers do not count this block.
  if (file_.write(bytes) != bytes.size()) return file_.errorString();
  samples_ += count;
  return {};
}

QString WavWriter::refreshHeader() {
  const QByteArray header = wavHeader(samples_ * 2);
  // The end is saved so the next append continues after the samples instead of over the header.
  const qint64 end = file_.pos();
  if (!file_.seek(0) || file_.write(header) != header.size() || !file_.seek(end)) return file_.errorString();
#ifdef Q_OS_UNIX
  // The samples the header now counts must reach the disk even if the machine goes down.
  ::fdatasync(file_.handle());
#endif
  return {};
}

QString WavWriter::finish() {
  const QString error = refreshHeader();
  // The file is closed even when the refresh failed, and that error is what finish returns.
  file_.close();
  return error;
}

WavProbe probeWav(const QString& path) {
  const QString notWav = QStringLiteral("O arquivo não é um áudio WAV.");
  const QString broken = QStringLiteral("O arquivo WAV está incompleto ou corrompido.");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (!file.exists()) return {std::nullopt, QStringLiteral("O arquivo não foi encontrado.")};
    return {std::nullopt, file.errorString()};
  }
  const qint64 size = file.size();
  const QByteArray riff = file.read(12);
  if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE") return {std::nullopt, notWav};

  std::optional<std::uint16_t> channels, bits;
  std::optional<std::uint32_t> rate;
  qint64 at = 12;
  // Each chunk is a 4-byte id and a 32-bit little-endian length, then its body; chunks other than
  // fmt and data are skipped.
  while (at + 8 <= size) {
    file.seek(at);
    const QByteArray head = file.read(8);
    if (head.size() < 8) break;
    const QByteArray id = head.left(4);
    const std::uint32_t length = qFromLittleEndian<std::uint32_t>(head.constData() + 4);
    const qint64 body = at + 8;
    if (id == "fmt ") {
      // Only the first 16 bytes of fmt are read: channels at offset 2, rate at 4, bits per sample
      // at 14.
      if (length < 16 || body + 16 > size) return {std::nullopt, broken};
      const QByteArray fmt = file.read(16);
      channels = qFromLittleEndian<std::uint16_t>(fmt.constData() + 2);
      rate = qFromLittleEndian<std::uint32_t>(fmt.constData() + 4);
      bits = qFromLittleEndian<std::uint16_t>(fmt.constData() + 14);
    } else if (id == "data") {
      // A data chunk before any fmt chunk, or one whose format has zero channels or bits, cannot
      // be measured.
      if (!channels || *channels == 0 || !bits || *bits == 0) return {std::nullopt, broken};
      if (body + static_cast<qint64>(length) > size)
        return {std::nullopt, QStringLiteral("O arquivo WAV está cortado: faltam dados que o cabeçalho anuncia.")};
      // Bits round up to whole bytes (24 gives 3). For example, a 32000-byte data chunk of 16-bit
      // mono at 16000 Hz is 16000 frames, so 1000 ms. A rate below 2 counts as 1, so the division
      // is never by zero. The size reported is the whole file's.
      const std::int64_t bytesPerSample = std::max(1, (*bits + 7) / 8);
      const std::int64_t frames = static_cast<std::int64_t>(length) / bytesPerSample / *channels;
      const std::int64_t perSecond = *rate < 2 ? 1 : *rate;
      return {WavInfo{frames * 1000 / perSecond, size}, {}};
    }
    at = body + length + (length & 1);  // chunks are padded to an even length
  }
  // Reached when the file ends before any data chunk.
  return {std::nullopt, broken};
}

}  // namespace nuvra::audio
