/*
 * Checks the sample conversions, Resampler, down-mixing, mixSample and the queue helpers against
 * known numbers. Raw byte buffers come from bytesOf and sine, are fed through feedFrames, and the
 * 16 kHz output is measured with toneAmplitude. No sound server is needed.
 */
#include "dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace nuvra::audio {
namespace {

template <typename T>
std::vector<unsigned char> bytesOf(T v) {
  // The bytes are in the machine's own order, the order toFloat reads.
  std::vector<unsigned char> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

TEST(SampleFormats, EveryTakenFormatConvertsToTheSameScale) {
  struct Case {
    const char* what;
    SampleFormat format;
    std::vector<unsigned char> bytes;
    float expected;
  };
  const Case cases[] = {
      {"s16 lowest", SampleFormat::S16, bytesOf<std::int16_t>(-32768), -1.0f},
      {"s16 half", SampleFormat::S16, bytesOf<std::int16_t>(16384), 0.5f},
      {"s32 lowest", SampleFormat::S32, bytesOf<std::int32_t>(INT32_MIN), -1.0f},
      {"s32 quarter", SampleFormat::S32, bytesOf<std::int32_t>(1 << 29), 0.25f},
      {"u8 middle is silence", SampleFormat::U8, {128}, 0.0f},
      {"u8 lowest", SampleFormat::U8, {0}, -1.0f},
      {"u8 highest", SampleFormat::U8, {255}, 127.0f / 128.0f},
      {"u16 middle is silence", SampleFormat::U16, bytesOf<std::uint16_t>(32768), 0.0f},
      {"u16 lowest", SampleFormat::U16, bytesOf<std::uint16_t>(0), -1.0f},
      {"f32 passes", SampleFormat::F32, bytesOf<float>(-0.75f), -0.75f},
      {"f64 narrows", SampleFormat::F64, bytesOf<double>(0.125), 0.125f},
  };
  for (const Case& c : cases) {
    // ASSERT stops the test before toFloat reads a case whose bytes have the wrong width.
    ASSERT_EQ(c.bytes.size(), static_cast<std::size_t>(bytesPerSample(c.format))) << c.what;
    EXPECT_FLOAT_EQ(toFloat(c.format, c.bytes.data()), c.expected) << c.what;
  }
}

// Interleaved frames of a sine in `format`, every channel the same.
std::vector<unsigned char> sine(double rate, int channels, SampleFormat format, double hz, double amplitude,
                                double seconds) {
  // Truncated: 44100 Hz for 2 s gives 88200 frames.
  const auto frames = static_cast<std::size_t>(rate * seconds);
  const int width = bytesPerSample(format);
  std::vector<unsigned char> out(frames * channels * width);
  unsigned char* p = out.data();
  for (std::size_t f = 0; f < frames; ++f) {
    // The value comes from the frame index alone, so every channel of a frame carries it.
    const double v = amplitude * std::sin(2 * std::numbers::pi * hz * f / rate);
    for (int c = 0; c < channels; ++c, p += width) {
      switch (format) {
        case SampleFormat::S16: {
          // Scaled by 32767: amplitude 0.5 rounds to 16384, which toFloat reads back as exactly
          // 0.5.
          const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
          std::memcpy(p, &s, 2);
          break;
        }
        case SampleFormat::S32: {
          const auto s = static_cast<std::int32_t>(std::llround(v * 2147483647.0));
          std::memcpy(p, &s, 4);
          break;
        }
        // Centred on 128: 0.5 gives 191.5, rounded to 192, read back as 64/128 = 0.5.
        case SampleFormat::U8: *p = static_cast<unsigned char>(std::lround(v * 127 + 128)); break;
        case SampleFormat::U16: {
          const auto s = static_cast<std::uint16_t>(std::lround(v * 32767 + 32768));
          std::memcpy(p, &s, 2);
          break;
        }
        case SampleFormat::F32: {
          const auto s = static_cast<float>(v);
          std::memcpy(p, &s, 4);
          break;
        }
        case SampleFormat::F64: std::memcpy(p, &v, 8); break;
      }
    }
  }
  return out;
}

// Strength of `hz` in 16 kHz samples (Goertzel), as an amplitude.
double toneAmplitude(const std::deque<float>& x, double hz) {
  // Goertzel recurrence at the tone's angular step per 16 kHz sample. 440 Hz over 2 s is a whole
  // 880 cycles, so the tone does not leak into neighbouring bins.
  const double w = 2 * std::numbers::pi * hz / kOutputRate, coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  // max keeps a power that rounding pushes slightly below zero out of sqrt. 2·sqrt(power)/N turns
  // the bin's magnitude into the sine's amplitude.
  return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(x.size());
}

TEST(Resampler, BringsEveryRateAndLayoutToSixteenKilohertzKeepingTheTone) {
  struct Case {
    double rate;
    int channels;
    SampleFormat format;
    int window;  // the moving average's length
  };
  // The windows are lround(rate / 16000), at least 1: 11025 and 22050 give 1, 32000 gives 2, 44100
  // and 48000 give 3, and 96000 gives 6.
  const Case cases[] = {
      {8000, 1, SampleFormat::S16, 1},  {11025, 2, SampleFormat::U8, 1},  {16000, 1, SampleFormat::S16, 1},
      {22050, 2, SampleFormat::S32, 1}, {44100, 2, SampleFormat::S16, 3}, {48000, 8, SampleFormat::F32, 3},
      {96000, 6, SampleFormat::F64, 6}, {32000, 1, SampleFormat::U16, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " canais");
    Resampler r(c.rate);
    EXPECT_EQ(r.windowLength(), c.window);
    const std::vector<unsigned char> in = sine(c.rate, c.channels, c.format, 440, 0.5, 2.0);
    std::deque<float> out;
    // Delivered in uneven buffers, as a server does.
    const std::size_t frameBytes = static_cast<std::size_t>(c.channels * bytesPerSample(c.format));
    const std::size_t frames = in.size() / frameBytes;
    float peak = 0;
    // Chunks run 97, 680, 709 and so on, always between 1 and 1013, so the loop always advances;
    // min trims the last one.
    for (std::size_t at = 0, chunk = 97; at < frames; at += chunk, chunk = chunk * 7 % 1013 + 1)
      peak = std::max(
          peak, feedFrames(in.data() + at * frameBytes, std::min(chunk, frames - at), c.channels, c.format, r, out));
    // 2 s at 16 kHz is 32000 samples; the margin allows for where the phase stops.
    EXPECT_NEAR(static_cast<double>(out.size()), 2.0 * kOutputRate, 2);
    EXPECT_NEAR(peak, 0.5, 0.01);
    EXPECT_NEAR(toneAmplitude(out, 440), 0.5, 0.03);
    // 1234 Hz is absent from the input, so anything found there is distortion added by the
    // resampler.
    EXPECT_LT(toneAmplitude(out, 1234), 0.01);
  }
}

TEST(Resampler, DownMixesByAveragingTheChannels) {
  // Left and right in opposite phase cancel; a one-sided signal comes out at half strength.
  std::vector<float> frames;
  // At 16 kHz for one second, 500 Hz fills whole cycles.
  for (int i = 0; i < 16000; ++i) {
    const float v = static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 500 * i / 16000.0));
    frames.insert(frames.end(), {v, -v, v, 0.0f});
  }
  Resampler opposite(16000), oneSided(16000);
  std::deque<float> a, b;
  // Two stereo streams interleaved in one buffer would be 4 channels; read them as pairs.
  std::vector<float> pairs1, pairs2;
  // The first pairs are (v, -v) and the second are (v, 0).
  for (std::size_t i = 0; i < frames.size(); i += 4) {
    pairs1.insert(pairs1.end(), {frames[i], frames[i + 1]});
    pairs2.insert(pairs2.end(), {frames[i + 2], frames[i + 3]});
  }
  // v + (-v) is exactly 0, so both the averages and their peak are 0.
  EXPECT_FLOAT_EQ(
      feedFrames(reinterpret_cast<const unsigned char*>(pairs1.data()), 16000, 2, SampleFormat::F32, opposite, a),
      0.0f);
  feedFrames(reinterpret_cast<const unsigned char*>(pairs2.data()), 16000, 2, SampleFormat::F32, oneSided, b);
  EXPECT_LT(toneAmplitude(a, 500), 1e-6);
  // (v + 0) / 2 halves the 0.8 amplitude to 0.4.
  EXPECT_NEAR(toneAmplitude(b, 500), 0.4, 0.01);
}

TEST(Mix, SumsTheSourcesAndClipsInsteadOfWrapping) {
  struct Case {
    float mic, system;
    std::int16_t expected;
  };
  // -0.25 * 32767 = -8191.75 truncates toward zero to -8191. -1 + -1 clips to -1, giving -32767.
  // NaN gives 0, and 1e30 clips like any sum above 1.
  const Case cases[] = {
      {0, 0, 0},           {0.5f, 0.25f, 24575}, {-0.5f, 0.25f, -8191}, {1, 1, 32767},     {-1, -1, -32767},
      {0.9f, 0.9f, 32767}, {-3, 0, -32767},      {NAN, 0.5f, 0},        {1e30f, 0, 32767}, {0, -1e30f, -32767},
  };
  for (const Case& c : cases) EXPECT_EQ(mixSample(c.mic, c.system), c.expected) << c.mic << " + " << c.system;
}

TEST(Queues, TakePadsWithSilenceAndCapsDropTheOldest) {
  std::deque<float> q{1, 2, 3, 4, 5};
  std::vector<float> out;
  // Leaves {4, 5}, so the next take of 4 pads with two zeros.
  takeFront(q, 3, out);
  EXPECT_EQ(out, (std::vector<float>{1, 2, 3}));
  takeFront(q, 4, out);
  EXPECT_EQ(out, (std::vector<float>{4, 5, 0, 0}));
  EXPECT_TRUE(q.empty());

  std::deque<float> full{1, 2, 3, 4, 5, 6};
  // Drops 1 and 2; capping at 10 changes nothing.
  capQueue(full, 4);
  EXPECT_EQ(full, (std::deque<float>{3, 4, 5, 6}));
  capQueue(full, 10);
  EXPECT_EQ(full.size(), 4u);
}

}  // namespace
}  // namespace nuvra::audio
