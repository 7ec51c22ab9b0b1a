// The transcription engine's rules that need no process, network or disk: the models, the
// engine's command line, what its error output means, and how its transcript is read.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace nuvra::transcribe {

struct Model {
  const char* id;
  const char* file;
  std::int64_t expectedSize;
};

// Smallest first; the order the settings list them in.
const std::vector<Model>& models();
const Model* findModel(const QString& id);

inline constexpr char kVadFile[] = "ggml-silero-v5.1.2.bin";

// "ggml-base.bin" → "ggml-base.nuvra-part": the file a download writes into. Its own extension
// keeps a half-written file from ever being taken for a model.
QString partialName(const QString& file);

// How many threads the engine gets on a machine with `logicalCores` processors.
int engineThreads(int logicalCores);
// The language actually sent: the three the app offers, anything else Portuguese.
QString engineLanguage(const QString& requested);

struct EngineRun {
  QString model;
  QString audio;
  QString language;
  int threads = 2;
  QString outputBase;
  QString vadModel;  // empty: no voice-activity model
  bool gpu = true;
};
QStringList engineArguments(const EngineRun& run);

// One line of the engine's error output, as far as it concerns us.
struct Line {
  enum class Kind { Other, Progress, Gpu, Cpu } kind = Kind::Other;
  int pct = 0;  // for Progress: 0–100
};
Line classifyLine(const QString& line);

// Keeps the last lines of the engine's output that say something, for the error message.
class Tail {
 public:
  void add(const QString& line);
  QString joined() const;

 private:
  QStringList lines_;
};

struct Segment {
  std::int64_t start = 0;
  std::int64_t end = 0;
  QString text;
};

// The engine writes its transcript as JSON escaping only quotes and backslashes: a control
// character or a UTF-8 sequence split between two tokens lands raw in a string. Makes such
// text valid JSON: invalid UTF-8 becomes U+FFFD, control characters inside strings escapes.
QByteArray repairJson(const QByteArray& raw);

// The segments of the engine's JSON transcript: texts trimmed, empty ones and those that
// contain `filter` (case-insensitive) dropped, times in ms; with `durationMs`, times past
// the audio's end are brought back to it. Null with `error` set when the text is not JSON.
std::optional<std::vector<Segment>> readTranscript(const QByteArray& json, const QString& filter,
                                                   std::optional<std::int64_t> durationMs, QString* error);

// The length of a PCM WAV file in ms, from its header; null when the header cannot be read.
std::optional<std::int64_t> wavDurationMs(const QByteArray& header, std::int64_t fileSize);

// Whether the first bytes of a downloaded file are those of a model in the engine's format.
bool looksLikeModel(const QByteArray& head);

}  // namespace nuvra::transcribe
