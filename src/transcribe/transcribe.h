// Speech to text on this computer: the whisper.cpp command-line tool run as a child process
// on a recording, and the speech models it needs, downloaded into the data directory. No
// audio ever leaves the machine; the only traffic is the models' download.
#pragma once

#include "../bridge/bridge.h"

#include <QString>

#include <functional>
#include <memory>

namespace nuvra::transcribe {

struct Config {
  QString dataDir;    // models in "whisper/modelos", the engine's output in "whisper/tmp"
  QString engineDir;  // the folder that holds the engine ("whisper" beside the executable)
  // Where the models are downloaded from: the public model hub unless set otherwise
  // (NUVRA_MODEL_HUB, so that tests and mirrors can serve them).
  QString hubUrl;
  // Segments containing this text are dropped: the credit line the models invent on silence.
  QString transcriptFilter;
  // The machine's logical processors; the engine gets part of them.
  std::function<int()> cores;
};

// The configuration of the installed app: the engine in "whisper" beside the executable,
// the hub from NUVRA_MODEL_HUB or the public address.
Config defaultConfig(const QString& dataDir);

QString modelUrl(const Config& config, const QString& file);
QString vadUrl(const Config& config);

// Registers whisper_info, whisper_download, whisper_cancel_download, whisper_remove_model,
// whisper_transcribe and whisper_cancel, and declares "whisper-download",
// "whisper-progress" and "whisper-done" (to the main window). Downloads and jobs run on
// threads of their own and hold what they need, so they may outlive the registry's caller.
void registerCommands(bridge::CommandRegistry& registry, bridge::EventHub& events, Config config);

}  // namespace nuvra::transcribe
