// The meeting recorder's commands: rec_devices, rec_start, rec_pause, rec_stop, rec_status and
// rec_probe, and its events rec-tick and rec-warning. The recording files live in the
// attachments folder. See docs/recorder.md.
#pragma once

#include "capture.h"

#include <QString>

#include <memory>

namespace nuvra::bridge {
class CommandRegistry;
class EventHub;
}  // namespace nuvra::bridge

namespace nuvra::audio {

class Recorder;

// Adds the commands and declares the events. The recorder lives as long as the registry's
// commands; `connect` is the sound system (the platform's unless a test gives another).
void registerCommands(bridge::CommandRegistry& registry, bridge::EventHub& events, const QString& dataDir,
                      AudioSystemFactory connect = connectSoundSystem);

}  // namespace nuvra::audio
