/*
 * Unit tests for the rules helpers, each feeding literal inputs and checking exact outputs.
 * transcript and segment build JSON the way the engine lays it out, splicing raw bytes so that
 * unescaped control characters and broken UTF-8 reach readTranscript exactly as written. wavHeader
 * builds a minimal PCM header byte by byte, so wavDurationMs can be checked on plain files, a
 * padded extra chunk, a placeholder size and a header that promises more than the file holds.
 */
#include "rules.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <QtEndian>

namespace nuvra::transcribe {
namespace {

TEST(Models, TableOrderFilesAndSizes) {
  const auto& table = models();
  ASSERT_EQ(table.size(), 4u);
  const char* ids[] = {"base", "small", "turbo-q5", "turbo"};
  for (size_t i = 0; i < 4; ++i) EXPECT_STREQ(table[i].id, ids[i]);
  EXPECT_STREQ(findModel("turbo-q5")->file, "ggml-large-v3-turbo-q5_0.bin");
  EXPECT_EQ(findModel("turbo")->expectedSize, 1624555275);
  EXPECT_EQ(findModel("base")->expectedSize, 147951465);
  // Case, trailing spaces and path-like ids all miss, since findModel only accepts an exact id
  // from the table.
  for (const char* unknown : {"", "Base", "large", "../base", "base "})
    EXPECT_EQ(findModel(unknown), nullptr) << unknown;
}

TEST(Models, PartialFileNeverEndsInTheModelsExtension) {
  EXPECT_EQ(partialName("ggml-base.bin"), "ggml-base.nuvra-part");
  EXPECT_EQ(partialName("ggml-large-v3-turbo-q5_0.bin"), "ggml-large-v3-turbo-q5_0.nuvra-part");
  // Only the last dot is replaced, so the version's dots survive.
  EXPECT_EQ(partialName("ggml-silero-v5.1.2.bin"), "ggml-silero-v5.1.2.nuvra-part");
}

TEST(EngineCommandLine, ThreadsAreHalfTheCoresBetweenTwoAndEight) {
  const std::pair<int, int> cases[] = {{0, 2}, {1, 2}, {2, 2},  {4, 2},  {5, 2},  {6, 3},
                                       {7, 3}, {8, 4}, {16, 8}, {17, 8}, {32, 8}, {128, 8}};
  for (auto [cores, threads] : cases) EXPECT_EQ(engineThreads(cores), threads) << cores << " cores";
}

TEST(EngineCommandLine, OnlyTheOfferedLanguagesPassOthersArePortuguese) {
  const std::pair<const char*, const char*> cases[] = {{"pt", "pt"}, {"en", "en"},    {"auto", "auto"},
                                                       {"", "pt"},   {"es", "pt"},    {"EN", "pt"},
                                                       {"xx", "pt"}, {"pt-BR", "pt"}, {"-h", "pt"}};
  for (auto [in, out] : cases) EXPECT_EQ(engineLanguage(in), out) << in;
}

TEST(EngineCommandLine, ArgumentsInOrderWithVadAndNoGpu) {
  // Aggregate order follows EngineRun's fields: model, audio, language, threads, outputBase,
  // vadModel (empty here), gpu.
  EngineRun run{"/m/ggml-base.bin", "/a/reuniao.wav", "pt", 3, "/w/job", {}, true};
  EXPECT_EQ(engineArguments(run), QStringList({"-m", "/m/ggml-base.bin", "-f", "/a/reuniao.wav", "-l", "pt", "-t", "3",
                                               "-oj", "-pp", "-of", "/w/job"}));
  run.vadModel = "/m/ggml-silero-v5.1.2.bin";
  run.gpu = false;
  // mid(12) skips the twelve base arguments checked above, leaving the VAD flags and then "-ng".
  EXPECT_EQ(engineArguments(run).mid(12), QStringList({"--vad", "-vm", "/m/ggml-silero-v5.1.2.bin", "-ng"}));
}

TEST(EngineOutput, LinesClassified) {
  using K = Line::Kind;
  struct Case {
    const char* line;
    K kind;
    int pct;
  };
  const Case cases[] = {
      {"whisper_print_progress_callback: progress =  36%", K::Progress, 36},
      {"whisper_print_progress_callback: progress = 100%", K::Progress, 100},
      {"whisper_print_progress_callback: progress = 109%", K::Progress, 100},
      {"progress = 5", K::Progress, 5},
      {"progress = abc%", K::Progress, 0},
      {"progress = -3%", K::Progress, 0},
      {"progress =", K::Progress, 0},
      {"whisper_backend_init_gpu: using Vulkan0 backend", K::Gpu, 0},
      {"whisper_backend_init: using vulkan backend", K::Gpu, 0},
      {"ggml_vulkan: 0 = NVIDIA GeForce RTX 3060 (NVIDIA) | uma: 0", K::Gpu, 0},
      {"ggml_vulkan: Found 1 Vulkan devices:", K::Other, 0},
      {"whisper_backend_init_gpu: no GPU found", K::Cpu, 0},
      {"whisper_backend_init: using CPU backend", K::Cpu, 0},
      {"whisper_model_load: ERROR not all tensors loaded", K::Other, 0},
  };
  for (const Case& c : cases) {
    const Line l = classifyLine(c.line);
    EXPECT_EQ(int(l.kind), int(c.kind)) << c.line;
    EXPECT_EQ(l.pct, c.pct) << c.line;
  }
}

TEST(EngineOutput, TailKeepsTheLastTwelveLinesThatSaySomething) {
  Tail tail;
  EXPECT_EQ(tail.joined(), "");
  for (int i = 1; i <= 15; ++i) {
    tail.add(QString("linha %1").arg(i));
    tail.add("   ");
    tail.add("");
  }
  QStringList expected;
  for (int i = 4; i <= 15; ++i) expected << QString("linha %1").arg(i);
  EXPECT_EQ(tail.joined(), expected.join(" | "));
}

// The engine's JSON as it writes it, with a segment list.
QByteArray transcript(QByteArray segments) {
  // segment ends every entry with ",\n", so the last one would leave a trailing comma that makes
  // the JSON invalid.
  if (segments.endsWith(",\n")) segments.chop(2);  // the engine's last entry has no comma
  return "{\n\t\"systeminfo\": \"x\",\n\t\"transcription\": [\n" + segments + "\n\t]\n}\n";
}
QByteArray segment(const QByteArray& text, const QByteArray& from, const QByteArray& to) {
  // The text is spliced in raw, with no escaping, so a test can put in exactly the bytes the
  // engine would.
  return "\t\t{\n\t\t\t\"offsets\": {\"from\": " + from + ", \"to\": " + to + "},\n\t\t\t\"text\": \"" + text +
         "\"\n\t\t},\n";
}

QStringList texts(const std::vector<Segment>& segments) {
  QStringList out;
  for (const Segment& s : segments) out << s.text;
  return out;
}

TEST(Transcript, RawControlCharactersAndSplitUtf8AreRepaired) {
  // A tab inside a text, a character split between two tokens (the first byte of "ç" alone),
  // a lone continuation byte, and escapes the engine did write.
  QByteArray seg = segment("  a\tb  ", "0", "1000");
  seg += segment(
      "fun\xC3"
      "c\xA7\xC3\xA3o",
      "1000", "2000");
  // Escapes already present pass through repairJson untouched and the parser turns them into a
  // quote and a backslash.
  seg += segment("disse \\\"oi\\\" e \\\\ fim", "2000", "3000");
  seg += segment("linha\r\nquebrada", "3000", "4000");
  QString error;
  auto segments = readTranscript(transcript(seg), "", std::nullopt, &error);
  ASSERT_TRUE(segments) << error.toStdString();
  EXPECT_EQ(texts(*segments), QStringList({"a\tb", QString::fromUtf8("fun\uFFFDc\uFFFD\u00E3o"),
                                           QString::fromUtf8("disse \"oi\" e \\ fim"), "linha\r\nquebrada"}));
}

TEST(Transcript, RepairLeavesValidJsonAlone) {
  const QByteArray valid = R"({"a":"x\ty\u00e7 \"q\" \\","b":[1,2.5,{"c":"ção"}]})";
  // repairJson must give back byte-identical output when nothing is broken, including escapes and
  // multi-byte UTF-8.
  EXPECT_EQ(repairJson(valid), valid);
}

TEST(Transcript, FilterEmptyTextsAndTimes) {
  QByteArray seg;
  seg += segment("   ", "0", "500");                                                   // blank: dropped
  // The filter "amara.org" matches this line case-insensitively.
  seg += segment("Legendas pela comunidade Amara.org", "500", "900");                  // credit line: dropped
  seg += segment("bom dia", "1000", "2500");                                           // kept
  seg += segment("negativo", "-5", "800");                                             // bad start → 0
  seg += segment("fração", "1.5", "2e3");                                              // 1.5 → 0, 2e3 = 2000
  seg += "\t\t{\"text\": \"sem tempos\"},\n";                                          // no offsets → 0, 0
  seg += segment("texto", "\"10\"", "null");                                           // not numbers → 0
  seg += "\t\t{\"offsets\": {\"from\": 100, \"to\": 50}, \"text\": \"fim antes\"}\n";  // end before start → start
  QString error;
  auto segments = readTranscript(transcript(seg), "amara.org", std::nullopt, &error);
  ASSERT_TRUE(segments) << error.toStdString();
  // Eight entries go in; the blank one and the credit line are dropped.
  ASSERT_EQ(segments->size(), 6u);
  const std::tuple<const char*, std::int64_t, std::int64_t> expected[] = {
      {"bom dia", 1000, 2500}, {"negativo", 0, 800}, {"fração", 0, 2000},
      {"sem tempos", 0, 0},    {"texto", 0, 0},      {"fim antes", 100, 100}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ((*segments)[i].text, QString::fromUtf8(std::get<0>(expected[i])));
    EXPECT_EQ((*segments)[i].start, std::get<1>(expected[i])) << i;
    EXPECT_EQ((*segments)[i].end, std::get<2>(expected[i])) << i;
  }
}

TEST(Transcript, OnlyCreditLinesGiveAnEmptyListNotAnError) {
  QByteArray seg = segment("Legendas pela comunidade AMARA.ORG", "0", "30000");
  // Upper and lower case are both filtered, and a list that empties completely is still a value,
  // not nullopt.
  seg += segment("legendas amara.org", "30000", "60000");
  QString error;
  auto segments = readTranscript(transcript(seg), "amara.org", std::nullopt, &error);
  ASSERT_TRUE(segments);
  EXPECT_TRUE(segments->empty());
}

TEST(Transcript, TimesPastTheAudioAreBroughtBack) {
  QByteArray seg = segment("um", "0", "29000");
  seg += segment("dois", "31000", "59000");
  QString error;
  // With a 3000 ms duration, both ends of every later segment are pulled back to 3000.
  auto segments = readTranscript(transcript(seg), "", 3000, &error);
  ASSERT_TRUE(segments && segments->size() == 2);
  EXPECT_EQ((*segments)[0].start, 0);
  EXPECT_EQ((*segments)[0].end, 3000);
  EXPECT_EQ((*segments)[1].start, 3000);
  EXPECT_EQ((*segments)[1].end, 3000);
}

TEST(Transcript, MissingListIsEmptyBrokenJsonIsAnError) {
  QString error;
  // "[1,2]" is valid JSON, but its object is empty, so no list is found and the result is empty
  // rather than an error.
  for (const char* noList : {"{}", R"({"transcription": {}})", R"({"transcription": "x"})", "[1,2]"}) {
    auto segments = readTranscript(noList, "", std::nullopt, &error);
    ASSERT_TRUE(segments) << noList;
    EXPECT_TRUE(segments->empty()) << noList;
  }
  // The empty input, an unclosed array, a bare word and a trailing comma all fail to parse and set
  // the message.
  for (const char* broken : {"", "{\"transcription\": [", "nada", "{\"a\": 1,}"}) {
    error.clear();
    EXPECT_FALSE(readTranscript(broken, "", std::nullopt, &error)) << broken;
    EXPECT_FALSE(error.isEmpty()) << broken;
  }
}

// A PCM WAV header: `extra` chunk before "data", and the size the data chunk declares.
QByteArray wavHeader(quint32 byteRate, quint32 dataSize, bool extra = false) {
  QByteArray h = "RIFF";
  auto u32 = [&](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    h.append(b, 4);
  };
  auto u16 = [&](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    h.append(b, 2);
  };
  // RIFF size 0: wavDurationMs never reads it.
  u32(0);
  h += "WAVEfmt ";
  // A 16-byte fmt body: PCM format 1, one channel, sample rate byteRate / 2, byte rate, block
  // align 2, 16 bits, so without the extra chunk the header is 44 bytes.
  u32(16);
  u16(1);
  u16(1);
  u32(byteRate / 2);
  u32(byteRate);
  u16(2);
  u16(16);
  // A 5-byte LIST chunk plus its pad byte, so the reader must skip 14 bytes to reach "data".
  if (extra) {
    h += "LIST";
    u32(5);
    h += "abcde";
    h += '\0';  // odd chunks are padded
  }
  h += "data";
  u32(dataSize);
  return h;
}

TEST(Wav, DurationFromTheHeader) {
  const QByteArray plain = wavHeader(32000, 96000);
  // 96000 bytes at 32000 bytes per second give 3000 ms.
  EXPECT_EQ(wavDurationMs(plain, plain.size() + 96000), 3000);
  const QByteArray listed = wavHeader(32000, 64000, true);
  // 64000 bytes after skipping the padded LIST chunk give 2000 ms.
  EXPECT_EQ(wavDurationMs(listed, listed.size() + 64000), 2000);
  // A recording the crash left with a placeholder size: the file's length counts.
  const QByteArray open = wavHeader(32000, 0xFFFFFFFFu);
  EXPECT_EQ(wavDurationMs(open, open.size() + 48000), 1500);
  // A header promising more than the file holds.
  EXPECT_EQ(wavDurationMs(plain, plain.size() + 16000), 500);
  // A size of 0 is treated as a placeholder; the 44-byte file holds no data, so the length is 0
  // ms.
  EXPECT_EQ(wavDurationMs(wavHeader(32000, 0), 44), 0);
  EXPECT_FALSE(wavDurationMs("RIFF....WAVX", 100));
  EXPECT_FALSE(wavDurationMs(QByteArray(2000, '\x7f'), 2000));
  // A byte rate of 0 gives null instead of dividing by zero.
  EXPECT_FALSE(wavDurationMs(wavHeader(0, 100), 144));
}

TEST(Download, ModelFilesAreRecognisedByTheirMagic) {
  EXPECT_TRUE(looksLikeModel(QByteArray("lmgg\x80\xbb\x00\x00", 8)));
  // "ggml" has the right letters in the wrong order and "lmg" is too short, so neither matches.
  for (const QByteArray& head : {QByteArray(""), QByteArray("lmg"), QByteArray("<htm"), QByteArray("ggml")})
    EXPECT_FALSE(looksLikeModel(head)) << head.constData();
}

}  // namespace
}  // namespace nuvra::transcribe
