/*
 * Pure helpers that turn settings into the engine's command line and turn the engine's output into
 * data. They cover a fixed model table, thread and language choices, the argument order, the
 * classification of error-output lines, a bounded tail of that output, a mender and reader for the
 * JSON transcript, and a WAV header reader that gives the audio's length. Only Tail keeps state,
 * in its own list. readTranscript runs repairJson before parsing and uses a duration from
 * wavDurationMs to clamp times.
 */
#include "rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace nuvra::transcribe {

const std::vector<Model>& models() {
  // Built once on the first call; findModel hands out pointers into this static table, which stay
  // valid for the program's life.
  static const std::vector<Model> table = {
      {"base", "ggml-base.bin", 147951465},
      {"small", "ggml-small.bin", 487601967},
      {"turbo-q5", "ggml-large-v3-turbo-q5_0.bin", 574041195},
      {"turbo", "ggml-large-v3-turbo.bin", 1624555275},
  };
  return table;
}

const Model* findModel(const QString& id) {
  for (const Model& m : models())
    if (id == QLatin1String(m.id)) return &m;
  return nullptr;
}

QString partialName(const QString& file) {
  // Only the last dot counts: "ggml-silero-v5.1.2.bin" keeps "v5.1.2" and loses ".bin".
  const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  // With no dot, or with a dot only at the start (dot 0), the whole name gets the suffix appended.
  return (dot > 0 ? file.left(dot) : file) + QStringLiteral(".nuvra-part");
}

int engineThreads(int logicalCores) {
  const int half = logicalCores / 2;
  // Half the cores, floored, taken only from 3 up and capped at 8: 4 or 5 cores give 2, below 3,
  // so 2; 6 gives 3; 17 gives 8.
  return half >= 3 ? std::min(half, 8) : 2;
}

QString engineLanguage(const QString& requested) {
  // Exact match only, so "EN", "pt-BR" or an option-like "-h" all come out as "pt".
  if (requested == QLatin1String("en") || requested == QLatin1String("auto")) return requested;
  return QStringLiteral("pt");
}

QStringList engineArguments(const EngineRun& run) {
  QStringList args = {QStringLiteral("-m"),  run.model,
                      QStringLiteral("-f"),  run.audio,
                      QStringLiteral("-l"),  run.language,
                      QStringLiteral("-t"),  QString::number(run.threads),
                      QStringLiteral("-oj"), QStringLiteral("-pp"),
                      QStringLiteral("-of"), run.outputBase};
  // The VAD flags go after the twelve base arguments and only when a VAD model path is set.
  if (!run.vadModel.isEmpty()) args << QStringLiteral("--vad") << QStringLiteral("-vm") << run.vadModel;
  // "-ng" is the last argument, added only for a run without the GPU.
  if (!run.gpu) args << QStringLiteral("-ng");
  return args;
}

Line classifyLine(const QString& line) {
  const qsizetype at = line.indexOf(QLatin1String("progress ="));
  if (at >= 0) {
    // 10 is the length of "progress =", so rest starts after the equals sign.
    QString rest = line.mid(at + 10).trimmed();
    while (rest.endsWith(QLatin1Char('%')) || rest.endsWith(QLatin1Char(' '))) rest.chop(1);
    bool ok = false;
    const qlonglong n = rest.trimmed().toLongLong(&ok);
    // Unparsable or negative values give 0 and values above 100 give 100: "109%" → 100, "-3%" → 0,
    // "progress =" with nothing after it → 0.
    return {Line::Kind::Progress, !ok || n < 0 ? 0 : int(std::min<qlonglong>(n, 100))};
  }
  // Checked after progress, so a progress line never counts as a device line. A "ggml_vulkan" line
  // needs "= ", as in a device listing "0 = name"; "ggml_vulkan: Found 1 Vulkan devices:" has none
  // and stays Other.
  if (line.contains(QLatin1String("using vulkan"), Qt::CaseInsensitive) ||
      (line.contains(QLatin1String("ggml_vulkan")) && line.contains(QLatin1String("= "))))
    return {Line::Kind::Gpu, 0};
  if (line.contains(QLatin1String("no gpu found"), Qt::CaseInsensitive) ||
      line.contains(QLatin1String("using cpu backend"), Qt::CaseInsensitive))
    return {Line::Kind::Cpu, 0};
  return {};
}

void Tail::add(const QString& line) {
  // Blank or whitespace-only lines are ignored and never push out a real one.
  if (line.trimmed().isEmpty()) return;
  lines_.append(line);
  // At most 12 lines: the thirteenth pushes out the oldest.
  if (lines_.size() > 12) lines_.removeFirst();
}

QString Tail::joined() const { return lines_.join(QStringLiteral(" | ")); }

QByteArray repairJson(const QByteArray& raw) {
  // Decoding replaces every invalid sequence; what is left to mend is inside strings.
  const QString text = QString::fromUtf8(raw);
  QString out;
  out.reserve(text.size() + 16);
  // inString and escaped track the position in the JSON, so an escaped quote such as \" does not
  // end a string and the character after a backslash is copied untouched.
  bool inString = false;
  bool escaped = false;
  for (QChar c : text) {
    if (!inString) {
      // Outside strings every character is copied as is, so whitespace and newlines between tokens
      // stay.
      if (c == QLatin1Char('"')) inString = true;
      out += c;
      continue;
    }
    if (escaped) {
      escaped = false;
      out += c;
      continue;
    }
    if (c == QLatin1Char('\\')) {
      escaped = true;
      out += c;
    } else if (c == QLatin1Char('"')) {
      inString = false;
      out += c;
    } else if (c.unicode() < 0x20) {
      out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out.toUtf8();
}

namespace {

std::int64_t milliseconds(const QJsonValue& v) {
  // Any non-number, such as a string "10", null or a missing key, gives 0.
  if (!v.isDouble()) return 0;
  const double d = v.toDouble();
  // Negative, fractional or too-large values give 0: -5 → 0, 1.5 → 0, while 2e3 is the integer
  // 2000 and is kept. The 9.0e15 bound lies below 2^53, so every value that passes converts
  // exactly.
  if (d < 0 || d != std::floor(d) || d > 9.0e15) return 0;
  return static_cast<std::int64_t>(d);
}

}  // namespace

std::optional<std::vector<Segment>> readTranscript(const QByteArray& json, const QString& filter,
                                                   std::optional<std::int64_t> durationMs, QString* error) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(repairJson(json), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    // error is optional; the message is written only when a pointer is given.
    if (error) *error = parseError.errorString();
    return std::nullopt;
  }
  std::vector<Segment> segments;
  const QJsonValue list = doc.object().value(QLatin1String("transcription"));
  // A missing or non-array list gives an empty vector rather than an error, and so does a
  // top-level array, whose doc.object() is empty.
  if (!list.isArray()) return segments;
  for (const QJsonValue& item : list.toArray()) {
    const QJsonObject entry = item.toObject();
    const QString text = entry.value(QLatin1String("text")).toString().trimmed();
    // Texts are trimmed before the checks, so one made only of spaces counts as empty and is
    // dropped.
    if (text.isEmpty() || (!filter.isEmpty() && text.contains(filter, Qt::CaseInsensitive))) continue;
    const QJsonObject offsets = entry.value(QLatin1String("offsets")).toObject();
    Segment s{milliseconds(offsets.value(QLatin1String("from"))), milliseconds(offsets.value(QLatin1String("to"))),
              text};
    // The engine pads the last window with silence and may time a segment past the end.
    if (durationMs) {
      // Both ends are clamped to the duration: with 3000 ms, a segment from 31000 to 59000 becomes
      // 3000 to 3000.
      s.start = std::min(s.start, *durationMs);
      s.end = std::min(s.end, *durationMs);
    }
    // An end before its start is raised to the start: from 100 to 50 becomes 100 to 100.
    s.end = std::max(s.end, s.start);
    segments.push_back(std::move(s));
  }
  return segments;
}

std::optional<std::int64_t> wavDurationMs(const QByteArray& header, std::int64_t fileSize) {
  // At least the 12 bytes "RIFF", a size and "WAVE" are needed; the RIFF size itself is never
  // read.
  if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE") return std::nullopt;
  // Reads a little-endian 32-bit value at a byte offset; the loop condition keeps each read inside
  // the header.
  const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(header.constData() + at); };
  std::int64_t byteRate = 0;
  qsizetype at = 12;
  // Each chunk has an 8-byte header, a 4-byte id and a 4-byte size, and the walk starts right
  // after "WAVE".
  while (at + 8 <= header.size()) {
    const QByteArray id = header.mid(at, 4);
    const quint32 size = u32(at + 4);
    const qsizetype body = at + 8;
    if (id == "fmt " && body + 12 <= header.size()) {
      // The byte rate sits 8 bytes into the fmt body, after the format, channel count and sample
      // rate; a fmt chunk too short to hold it is skipped.
      byteRate = u32(body + 8);
    } else if (id == "data") {
      // A data chunk before any usable fmt, or a zero byte rate, gives null, so the division below
      // never divides by zero.
      if (byteRate <= 0) return std::nullopt;
      // A recording cut short by a crash keeps a placeholder size: the file tells the truth.
      std::int64_t bytes = fileSize - body;
      if (size != 0 && size != 0xFFFFFFFFu) bytes = std::min<std::int64_t>(bytes, size);
      // With a 44-byte header, a file of 44 + 48000 bytes and a placeholder size, bytes = 48000
      // and 48000 * 1000 / 32000 = 1500 ms; a negative byte count becomes 0.
      return std::max<std::int64_t>(bytes, 0) * 1000 / byteRate;
    }
    // Odd chunk sizes are followed by one pad byte: a 5-byte LIST chunk moves the walk 8 + 5 + 1 =
    // 14 bytes on.
    at = body + qsizetype(size) + (size & 1);
  }
  // No data chunk within the given header bytes: the length is unknown.
  return std::nullopt;
}

// True only when the first four bytes equal the tag; input shorter than four bytes never matches.
bool looksLikeModel(const QByteArray& head) { return head.startsWith(QByteArray("lmgg", 4)); }

}  // namespace nuvra::transcribe
