// What happens to the samples between the sound server and the file: conversion of every
// sample format we take to a float, down-mixing to mono, the resampler to 16 kHz and the mix
// of the two sources. Pure code, tested without a sound server.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace nuvra::audio {

// The file's rate and the rate every source is brought to.
inline constexpr int kOutputRate = 16000;

// Interleaved samples in the machine's own byte order.
enum class SampleFormat { S16, S32, U8, U16, F32, F64 };

int bytesPerSample(SampleFormat format);
// The sample at `p` as a float in about −1.0 … 1.0.
float toFloat(SampleFormat format, const unsigned char* p);

// A moving average over about one output period followed by linear interpolation at the
// output rate: cheap, with no state beyond a short window, and good enough for speech.
class Resampler {
 public:
  explicit Resampler(double inputRate);

  void push(float x, std::deque<float>& out);
  int windowLength() const { return n_; }

 private:
  int n_;
  double step_;
  double phase_ = 0;
  double previous_ = 0;
  double sum_ = 0;
  std::vector<double> window_;
  int i_ = 0;
};

// Down-mixes `frames` interleaved frames of `channels` samples, feeds each average to the
// resampler and answers the largest absolute average (the buffer's peak level, not clamped).
float feedFrames(const unsigned char* data, std::size_t frames, int channels, SampleFormat format, Resampler& resampler,
                 std::deque<float>& out);

// One output sample of the two sources: a plain sum, clipped rather than wrapped.
std::int16_t mixSample(float mic, float system);

// Takes `k` samples from the front of `queue`, padding with silence when it holds fewer.
void takeFront(std::deque<float>& queue, std::size_t k, std::vector<float>& out);
// Drops the oldest samples so that at most `cap` remain.
void capQueue(std::deque<float>& queue, std::size_t cap);

}  // namespace nuvra::audio
