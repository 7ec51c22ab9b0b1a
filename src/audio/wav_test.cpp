/*
 * Tests the WAV writer and `probeWav` with real files in temporary folders. Written files are read
 * back byte by byte and their header fields are checked at fixed offsets. An unfinished writer is
 * probed between steps to show that the disk holds a playable file covering what the last header
 * refresh counted. Files built by hand with other rates, widths and a LIST chunk check probing,
 * and damaged or foreign files check the refusal texts.
 */
#include "wav.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace nuvra::audio {
namespace {

// The open is not checked: a file that cannot be opened reads as an empty array.
QByteArray readAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Reads a little-endian field at byte offset `at`, the byte order WAV headers use.
std::uint32_t u32(const QByteArray& b, int at) { return qFromLittleEndian<std::uint32_t>(b.constData() + at); }
std::uint16_t u16(const QByteArray& b, int at) { return qFromLittleEndian<std::uint16_t>(b.constData() + at); }

TEST(WavWriter, WritesASixteenKilohertzMonoFileThatProbesToItsLength) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.wav");
  WavWriter wav;
  ASSERT_EQ(wav.create(path), "");
  // 48000 samples are 3 seconds at 16 kHz and 96000 bytes at 2 bytes each.
  std::vector<std::int16_t> samples(16000 * 3);
  // Alternating values make both the byte order and the sample order visible in the first two
  // samples.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i % 2 ? -1234 : 32767);
  // Two appends of 16000 and 32000 samples check that counts add up across calls.
  ASSERT_EQ(wav.append(samples.data(), 16000), "");
  ASSERT_EQ(wav.append(samples.data() + 16000, samples.size() - 16000), "");
  ASSERT_EQ(wav.finish(), "");

  const QByteArray b = readAll(path);
  ASSERT_EQ(b.size(), 44 + 96000);
  EXPECT_EQ(b.left(4), "RIFF");
  // The RIFF size is the file size minus the 8 bytes of "RIFF" and itself: 36 header bytes after
  // it plus 96000 data bytes.
  EXPECT_EQ(u32(b, 4), 36u + 96000);
  EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(b, 16), 16u);
  EXPECT_EQ(u16(b, 20), 1);       // PCM
  EXPECT_EQ(u16(b, 22), 1);       // mono
  EXPECT_EQ(u32(b, 24), 16000u);  // rate
  // 16000 samples per second × 1 channel × 2 bytes.
  EXPECT_EQ(u32(b, 28), 32000u);  // byte rate
  EXPECT_EQ(u16(b, 32), 2);       // block align
  EXPECT_EQ(u16(b, 34), 16);      // bits
  EXPECT_EQ(b.mid(36, 4), "data");
  EXPECT_EQ(u32(b, 40), 96000u);
  // Samples little-endian, in order.
  EXPECT_EQ(qFromLittleEndian<std::int16_t>(b.constData() + 44), 32767);
  EXPECT_EQ(qFromLittleEndian<std::int16_t>(b.constData() + 46), -1234);

  const WavProbe p = probeWav(path);
  ASSERT_TRUE(p.info) << p.error.toStdString();
  // 96000 data bytes at 32000 bytes per second give 3000 ms.
  EXPECT_EQ(p.info->durationMs, 3000);
  EXPECT_EQ(p.info->size, 44 + 96000);
}

TEST(WavWriter, AKilledRecordingLeavesAFileValidUpToTheLastHeaderRefresh) {
  QTemporaryDir dir;
  const QString path = dir.filePath("rec.wav");
  const std::vector<std::int16_t> second(16000, 1000);
  // The writer is never finished: what is on the disk at each moment is what a kill leaves.
  WavWriter wav;
  ASSERT_EQ(wav.create(path), "");
  WavProbe p = probeWav(path);
  ASSERT_TRUE(p.info) << "valid from the first byte: " << p.error.toStdString();
  EXPECT_EQ(p.info->durationMs, 0);

  ASSERT_EQ(wav.append(second.data(), second.size()), "");
  // At the refresh 16000 + 8000 = 24000 samples are counted, which is 48000 bytes and 1500 ms.
  ASSERT_EQ(wav.append(second.data(), 8000), "");
  ASSERT_EQ(wav.refreshHeader(), "");
  ASSERT_EQ(wav.append(second.data(), second.size()), "");  // after the refresh: not counted yet

  const QByteArray left = readAll(path);
  // 40000 samples reached the file, so it is 44 + 80000 bytes long while its header still
  // announces 48000. A file longer than its header is accepted.
  EXPECT_EQ(left.size(), 44 + 2 * 40000) << "every appended sample reached the file";
  p = probeWav(path);
  ASSERT_TRUE(p.info) << p.error.toStdString();
  EXPECT_EQ(p.info->durationMs, 1500);
  // The size reported is the file's length, not the header's.
  EXPECT_EQ(p.info->size, left.size());

  // A copy of the file at that moment (the process gone) reads the same.
  writeBytes(dir.filePath("copy.wav"), left);
  EXPECT_EQ(probeWav(dir.filePath("copy.wav")).info->durationMs, 1500);

  ASSERT_EQ(wav.refreshHeader(), "");
  // After the second refresh all 40000 samples are counted: 80000 bytes at 32000 per second is
  // 2500 ms.
  EXPECT_EQ(probeWav(path).info->durationMs, 2500);
}

// A WAV as other programs write them: any rate, channels and width, chunks before `data`.
QByteArray foreignWav(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits, std::uint32_t dataBytes,
                      bool listChunk) {
  QByteArray b;
  auto put32 = [&](std::uint32_t v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
  };
  auto put16 = [&](std::uint16_t v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
  };
  b.append("RIFF");
  put32(0);
  b.append("WAVE");
  if (listChunk) {
    b.append("LIST");
    put32(5);
    b.append("abcde");
    // A 5-byte chunk body is followed by one pad byte so the next chunk starts on an even offset.
    b.append('\0');  // padding of an odd chunk
  }
  b.append("fmt ");
  put32(18);
  put16(1);
  put16(channels);
  put32(rate);
  // The byte rate, for example 44100 × 2 × 16 / 8 = 176400.
  put32(rate * channels * bits / 8);
  put16(static_cast<std::uint16_t>(channels * bits / 8));
  put16(bits);
  put16(0);  // an 18-byte fmt chunk
  b.append("data");
  put32(dataBytes);
  b.append(QByteArray(dataBytes, '\x01'));
  // The RIFF size counts everything after the first 8 bytes.
  qToLittleEndian<std::uint32_t>(b.size() - 8, b.data() + 4);
  return b;
}

TEST(WavProbe, ReadsTheLengthOfAnyStoredWav) {
  struct Case {
    const char* what;
    std::uint32_t rate;
    std::uint16_t channels, bits;
    std::uint32_t dataBytes;
    bool list;
    std::int64_t durationMs;
  };
  // For example, 44100 × 4 × 2 bytes at 176400 bytes per second is 2000 ms, and 48000 × 3 / 2 =
  // 72000 bytes at 144000 per second is 500 ms. In the last case the byte rate written is 0, and
  // 10 bytes are five 2-byte frames that last 5000 ms at one frame per second.
  const Case cases[] = {
      {"44.1 kHz stereo 16-bit", 44100, 2, 16, 44100 * 4 * 2, false, 2000},
      {"48 kHz mono 24-bit after a LIST chunk", 48000, 1, 24, 48000 * 3 / 2, true, 500},
      {"8 kHz 8-bit", 8000, 1, 8, 8000 * 3, false, 3000},
      {"no samples", 16000, 1, 16, 0, false, 0},
      {"a rate below 2 counts as 1", 0, 1, 16, 10, false, 5000},
  };
  QTemporaryDir dir;
  // Every case reuses the path `x.wav`; `writeBytes` truncates it each time.
  for (const Case& c : cases) {
    const QString path = dir.filePath("x.wav");
    const QByteArray bytes = foreignWav(c.rate, c.channels, c.bits, c.dataBytes, c.list);
    writeBytes(path, bytes);
    const WavProbe p = probeWav(path);
    ASSERT_TRUE(p.info) << c.what << ": " << p.error.toStdString();
    EXPECT_EQ(p.info->durationMs, c.durationMs) << c.what;
    EXPECT_EQ(p.info->size, bytes.size()) << c.what;
  }
}

TEST(WavProbe, RefusesWhatIsNotACompleteWav) {
  // A 46-byte header (12 for RIFF/WAVE, 26 for the 18-byte `fmt `, 8 for `data`) followed by 32000
  // data bytes.
  const QByteArray good = foreignWav(16000, 1, 16, 32000, false);
  struct Case {
    const char* what;
    QByteArray bytes;
    QString error;
  };
  const QString notWav = "O arquivo não é um áudio WAV.";
  const QString broken = "O arquivo WAV está incompleto ou corrompido.";
  const QString cut = "O arquivo WAV está cortado: faltam dados que o cabeçalho anuncia.";
  QByteArray noFmt = good;
  // Offset 12 holds the `fmt ` tag, so this file reaches its `data` chunk without any format.
  noFmt.replace(12, 4, "fmx ");
  QByteArray riffNotWave = good;
  // Offset 8 holds "WAVE"; replacing it leaves a RIFF file of another kind.
  riffNotWave.replace(8, 4, "AVI ");
  // The `fmt ` chunk spans bytes 12 to 37, so 30 bytes end inside it and 38 bytes end just before
  // `data`. The last case lacks 100 of the bytes that `data` announces.
  const Case cases[] = {
      {"empty file", {}, notWav},
      {"text", "isto não é áudio nenhum, só texto", notWav},
      {"another RIFF", riffNotWave, notWav},
      {"header only, cut inside fmt", good.left(30), broken},
      {"no data chunk", good.left(38), broken},
      {"data before any fmt", noFmt, broken},
      {"copy cut short", good.left(good.size() - 100), cut},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    const QString path = dir.filePath("x.wav");
    writeBytes(path, c.bytes);
    const WavProbe p = probeWav(path);
    EXPECT_FALSE(p.info) << c.what;
    EXPECT_EQ(p.error, c.error) << c.what;
  }
  // A path with no file gets its own text, not the "not a WAV" one.
  EXPECT_EQ(probeWav(dir.filePath("nada.wav")).error, "O arquivo não foi encontrado.");
}

}  // namespace
}  // namespace nuvra::audio
