// The recording file: 16 kHz mono 16-bit PCM WAV, written so that it is a valid file at every
// header refresh (a crash or a kill leaves one that plays up to the last refresh), and the
// reading of any stored WAV's length.
#pragma once

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace nuvra::audio {

inline constexpr int kWavHeaderBytes = 44;

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates (or empties) the file and writes a header for no samples. Empty on success, else
  // the system's text.
  QString create(const QString& path);
  QString append(const std::int16_t* samples, std::size_t count);
  // Writes the sizes of what was appended into the header and pushes everything to the disk,
  // then goes back to the end.
  QString refreshHeader();
  // Refreshes the header and closes the file.
  QString finish();

  std::uint64_t samples() const { return samples_; }

 private:
  QFile file_;
  std::uint64_t samples_ = 0;
};

// The 44 bytes of a 16 kHz mono 16-bit header for `dataBytes` of samples.
QByteArray wavHeader(std::uint64_t dataBytes);

struct WavInfo {
  std::int64_t durationMs = 0;
  std::int64_t size = 0;
};

struct WavProbe {
  std::optional<WavInfo> info;
  QString error;
};

// Reads a WAV file's header: the duration its `data` chunk covers and the file's size.
// Anything but a RIFF/WAVE file with a `fmt ` and a `data` chunk, or a file shorter than its
// header says, is refused with a Portuguese text.
WavProbe probeWav(const QString& path);

}  // namespace nuvra::audio
