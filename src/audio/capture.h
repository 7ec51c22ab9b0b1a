// The seam between the recorder and the platform's sound system: list the inputs, find the
// defaults, open a capture stream on an input or on what the output plays (loopback), and
// get interleaved buffers and errors on the sound system's own thread.
//
// Linux: the desktop's sound server through libpulse (PulseAudio, or PipeWire's pulse server)
// in linux/pulse_capture.cpp. Windows maps it onto WASAPI in shared mode:
//   inputs()/defaultInput()  IMMDeviceEnumerator::EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE)
//                            and GetDefaultAudioEndpoint(eCapture, eConsole), names from
//                            PKEY_Device_FriendlyName;
//   openInput()              IAudioClient::Initialize(AUDCLNT_SHAREMODE_SHARED,
//                            AUDCLNT_STREAMFLAGS_EVENTCALLBACK) with GetMixFormat() as the format
//                            (WAVE_FORMAT_EXTENSIBLE: PCM 16/32 or IEEE float), read through
//                            IAudioCaptureClient on a thread of its own;
//   openLoopback()           the same on GetDefaultAudioEndpoint(eRender, eConsole) with
//                            AUDCLNT_STREAMFLAGS_LOOPBACK;
//   error callback           AUDCLNT_E_DEVICE_INVALIDATED and IMMNotificationClient's
//                            OnDeviceStateChanged for a device that went away.
#pragma once

#include "dsp.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace nuvra::audio {

struct StreamFormat {
  int rate = 0;
  int channels = 0;
  std::optional<SampleFormat> format;  // none: one the recorder does not take
  QString formatName;                  // the sound system's name of the format, for errors
};

struct StreamCallbacks {
  // Frames of interleaved samples in the stream's format; called on the sound system's thread.
  std::function<void(const unsigned char* data, std::size_t frames)> data;
  // The stream stopped delivering (device gone, server gone): why, in words for the user.
  std::function<void(const QString& error)> error;
};

// An opened stream; it delivers nothing until started. Destroying it stops and releases it.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  virtual StreamFormat format() const = 0;
  // Empty on success, else why not.
  virtual QString start() = 0;
};

struct Opened {
  std::unique_ptr<CaptureStream> stream;
  QString error;
};

// One connection to the sound system, for one recording or one listing.
class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  // The names of the input devices (microphones; never the outputs' loopbacks), in order.
  virtual std::vector<QString> inputs() = 0;
  virtual std::optional<QString> defaultInput() = 0;
  virtual bool hasDefaultOutput() = 0;
  // `name` is one of inputs(); the stream calls `callbacks` until it is destroyed.
  virtual Opened openInput(const QString& name, StreamCallbacks callbacks) = 0;
  // What the default output device plays.
  virtual Opened openLoopback(StreamCallbacks callbacks) = 0;
};

// Connects to the sound system: null, with the reason in `error`, when there is none.
using AudioSystemFactory = std::function<std::unique_ptr<AudioSystem>(QString* error)>;

// The platform's sound system.
std::unique_ptr<AudioSystem> connectSoundSystem(QString* error);

}  // namespace nuvra::audio
