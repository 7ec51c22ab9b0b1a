/*
 * Registers the recorder's bridge commands, all six given the same "main" list, around one shared
 * Recorder whose events are sent to the window named main. rec_start reserves an empty file in the
 * attachments store, then records into that file's path, and removes the file again if the
 * recording cannot start. rec_pause, rec_stop and rec_status act on that same recorder.
 * rec_devices opens a sound-system connection of its own for each listing. rec_probe reads the
 * duration and size of a WAV file already in the store.
 */
#include "../bridge/bridge.h"
#include "../files/attachment_names.h"
#include "../files/attachments.h"
#include "audio.h"
#include "recorder.h"

#include <QJsonArray>
#include <QJsonObject>

namespace nuvra::audio {

namespace {

const QString kBadOptions = QStringLiteral("As opções da gravação são inválidas.");

struct Options {
  QString folder;
  QString name;
  RecordOptions record;
};

// Answers nothing unless folder and name are strings and mic and system are booleans; micName may
// be a string, null or absent, and the last two become an empty string through toString(), so
// {"folder":"a","name":"r.wav","mic":true,"system":false} yields an empty micName.
std::optional<Options> readOptions(const QJsonObject& o) {
  const QJsonValue micName = o.value("micName");
  if (!o.value("folder").isString() || !o.value("name").isString() || !o.value("mic").isBool() ||
      !o.value("system").isBool() || !(micName.isString() || micName.isNull() || micName.isUndefined()))
    return std::nullopt;
  return Options{o.value("folder").toString(), o.value("name").toString(),
                 RecordOptions{o.value("mic").toBool(), o.value("system").toBool(), micName.toString()}};
}

}  // namespace

void registerCommands(bridge::CommandRegistry& registry, bridge::EventHub& events, const QString& dataDir,
                      AudioSystemFactory connect) {
  using bridge::Args;
  using bridge::ArgType;
  using bridge::CallContext;
  using bridge::CommandResult;
  using bridge::ThreadKind;
  const QStringList mainOnly{QStringLiteral("main")};
  registry.addEvent(QString::fromLatin1(kTickEvent), bridge::EventTarget::Main);
  registry.addEvent(QString::fromLatin1(kWarningEvent), bridge::EventTarget::Main);

  const files::AttachmentStore store(dataDir);
  // The commands' lambdas share this one recorder, so it lives as long as they do; it captures the
  // event hub by reference, so the hub must outlive the registered commands.
  auto recorder = std::make_shared<Recorder>(connect, [&events](const QString& event, const QJsonValue& payload) {
    events.emitTo(QStringLiteral("main"), event, payload);
  });

  registry.add(
      "rec_devices", ThreadKind::Async, {},
      [connect](const Args&, const CallContext&) {
        QJsonArray list;
        QString error;
        // A failed connection is not reported: the error text is dropped and the command answers
        // an empty list with success.
        if (std::unique_ptr<AudioSystem> system = connect(&error)) {
          const std::optional<QString> fallback = system->defaultInput();
          for (const QString& name : system->inputs())
            list.append(QJsonObject{{"name", name}, {"default", fallback && *fallback == name}});
        }
        return CommandResult::ok(list);
      },
      mainOnly);

  registry.add(
      "rec_start", ThreadKind::Async, {{"opts", ArgType::Object}},
      [store, recorder](const Args& a, const CallContext&) {
        const std::optional<Options> o = readOptions(a.object("opts"));
        if (!o) return CommandResult::fail(kBadOptions);
        // A present status means a recording is running, so a second start is refused before any
        // file is reserved.
        if (recorder->status()) return CommandResult::fail(QStringLiteral("Já existe uma gravação em andamento."));
        // The name is taken by creating the (empty) file, by the folder's own rules.
        const files::Outcome<files::StoredFile> reserved = store.saveBytes({}, o->name, o->folder);
        if (!reserved.value) return CommandResult::fail(reserved.error);
        const QString rel = reserved.value->rel;
        const std::optional<QString> path = store.readable(rel);
        if (!path) return CommandResult::fail(QStringLiteral("Caminho de anexo inválido."));
        const StartResult started = recorder->start(*path, rel, o->record);
        // Warnings are present only when the recording started; otherwise the empty reserved file
        // is deleted so its name is freed for a later start.
        if (!started.warnings) {
          store.removeFile(rel);
          return CommandResult::fail(started.error);
        }
        return CommandResult::ok(
            QJsonObject{{"rel", rel}, {"warnings", QJsonArray::fromStringList(*started.warnings)}});
      },
      mainOnly);

  registry.add(
      "rec_pause", ThreadKind::Main, {{"paused", ArgType::Bool}},
      [recorder](const Args& a, const CallContext&) {
        recorder->setPaused(a.boolean("paused"));
        return CommandResult::ok();
      },
      mainOnly);

  registry.add(
      "rec_stop", ThreadKind::Async, {},
      [recorder](const Args&, const CallContext&) {
        const StopResult stopped = recorder->stop();
        if (!stopped.info) return CommandResult::fail(stopped.error);
        // Duration and size go out as doubles, since JSON numbers are doubles.
        return CommandResult::ok(QJsonObject{{"rel", stopped.rel},
                                             {"durationMs", static_cast<double>(stopped.info->durationMs)},
                                             {"size", static_cast<double>(stopped.info->size)}});
      },
      mainOnly);

  registry.add(
      "rec_status", ThreadKind::Main, {},
      [recorder](const Args&, const CallContext&) {
        const std::optional<RecorderStatus> s = recorder->status();
        if (!s) return CommandResult::ok();
        return CommandResult::ok(
            QJsonObject{{"rel", s->rel}, {"elapsedMs", static_cast<double>(s->elapsedMs)}, {"paused", s->paused}});
      },
      mainOnly);

  registry.add(
      "rec_probe", ThreadKind::Async, {{"rel", ArgType::Text}},
      [store](const Args& a, const CallContext&) {
        const QString rel = a.text("rel");
        // The relative path's components are checked before the store resolves it, so a malformed
        // rel fails here with the path message rather than as a missing file.
        if (!files::relativeComponents(rel)) return CommandResult::fail(QStringLiteral("Caminho de anexo inválido."));
        const std::optional<QString> path = store.readable(rel);
        if (!path) return CommandResult::fail(QStringLiteral("O arquivo não foi encontrado."));
        const WavProbe probe = probeWav(*path);
        if (!probe.info) return CommandResult::fail(probe.error);
        return CommandResult::ok(QJsonObject{{"durationMs", static_cast<double>(probe.info->durationMs)},
                                             {"size", static_cast<double>(probe.info->size)}});
      },
      mainOnly);
}

}  // namespace nuvra::audio
