/*
 * Turns interleaved capture buffers in any of the six sample formats into mono floats at
 * kOutputRate and mixes two such streams into clipped 16-bit samples. feedFrames reads each frame
 * through toFloat, averages its channels and hands the average to Resampler::push, which appends
 * finished output samples to a caller's deque. takeFront and capQueue then move samples out of
 * that deque or trim its oldest ones. A Resampler carries its window, running sum and phase from
 * call to call, so one instance must see one source's samples in order.
 */
#include "dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nuvra::audio {

int bytesPerSample(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8: return 1;
    case SampleFormat::S16:
    case SampleFormat::U16: return 2;
    case SampleFormat::S32:
    case SampleFormat::F32: return 4;
    case SampleFormat::F64: return 8;
  }
  // Reached only for a value outside the enum; answering 1 keeps the width nonzero.
  return 1;
}

namespace {
template <typename T>
T load(const unsigned char* p) {
  // memcpy reads from a byte pointer that may be unaligned without breaking aliasing rules.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
}  // namespace

float toFloat(SampleFormat format, const unsigned char* p) {
  switch (format) {
    // Example: -32768 gives -1.0 and 16384 gives 0.5; the highest value, 32767, stays just below
    // 1.
    case SampleFormat::S16: return static_cast<float>(load<std::int16_t>(p) * (1.0 / 32768.0));
    case SampleFormat::S32: return static_cast<float>(load<std::int32_t>(p) * (1.0 / 2147483648.0));
    // 128 is silence: 0 gives -1.0 and 255 gives 127/128.
    case SampleFormat::U8: return static_cast<float>((static_cast<int>(*p) - 128) * (1.0 / 128.0));
    case SampleFormat::U16:
      return static_cast<float>((static_cast<int>(load<std::uint16_t>(p)) - 32768) * (1.0 / 32768.0));
    case SampleFormat::F32: return load<float>(p);
    case SampleFormat::F64: return static_cast<float>(load<double>(p));
  }
  return 0;
}

// Example: 44100 Hz gives a step of 2.75625 and a window of 3; 8000 Hz gives a step of 0.5, and
// max keeps the window at 1.
Resampler::Resampler(double inputRate)
    : n_(std::max(1, static_cast<int>(std::lround(inputRate / kOutputRate)))),
      step_(inputRate / kOutputRate),
      window_(static_cast<std::size_t>(n_), 0.0) {}

void Resampler::push(float x, std::deque<float>& out) {
  sum_ = sum_ - window_[i_] + x;
  window_[i_] = x;
  i_ = (i_ + 1) % n_;
  // The running sum drifts with rounding; once per window it is made exact again.
  if (i_ == 0) {
    sum_ = 0;
    for (double v : window_) sum_ += v;
  }
  // phase_ is where the next output falls between previous_ and a, in input samples. At a step of
  // 0.5, each push emits at phases 0 and 0.5. At a step of 3, one push emits and the next two emit
  // nothing.
  const double a = sum_ / n_;
  while (phase_ < 1) {
    out.push_back(static_cast<float>(previous_ + phase_ * (a - previous_)));
    phase_ += step_;
  }
  phase_ -= 1;
  previous_ = a;
}

float feedFrames(const unsigned char* data, std::size_t frames, int channels, SampleFormat format, Resampler& resampler,
                 std::deque<float>& out) {
  const int width = bytesPerSample(format);
  float peak = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    double sum = 0;
    // data moves one sample width per channel, so it ends on the next frame; channels must be at
    // least 1.
    for (int c = 0; c < channels; ++c, data += width) sum += toFloat(format, data);
    const float average = static_cast<float>(sum / channels);
    resampler.push(average, out);
    // Peak of the mono average: channels in opposite phase give 0.
    peak = std::max(peak, std::fabs(average));
  }
  return peak;
}

std::int16_t mixSample(float mic, float system) {
  // NaN from a broken float stream counts as silence rather than reaching the cast.
  float v = mic + system;
  // Only NaN compares unequal to itself.
  if (!(v == v)) v = 0;
  v = std::clamp(v, -1.0f, 1.0f);
  // Example: 0.5 + 0.25 gives 0.75 * 32767 = 24575.25, which the cast truncates to 24575; -1 maps
  // to -32767.
  return static_cast<std::int16_t>(std::clamp(v * 32767.0f, -32768.0f, 32767.0f));
}

void takeFront(std::deque<float>& queue, std::size_t k, std::vector<float>& out) {
  out.clear();
  const std::size_t have = std::min(k, queue.size());
  out.insert(out.end(), queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(have));
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(have));
  // When the queue ran short, zeros fill the rest: {4, 5} with k = 4 gives {4, 5, 0, 0}.
  out.resize(k, 0.0f);
}

void capQueue(std::deque<float>& queue, std::size_t cap) {
  if (queue.size() > cap) queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(queue.size() - cap));
}

}  // namespace nuvra::audio
