#include "../bridge/bridge.h"
#include "../platform/platform.h"
#include "focus.h"

namespace nuvra::focus {
namespace {
const QString kFocusTick = QStringLiteral("focus-tick");
const QString kSystemWake = QStringLiteral("system-wake");
}  // namespace

FocusService::FocusService(bridge::EventHub& events, std::uint32_t selfPid, OnError onError)
    : events_(events),
      samplerThreadSampler_(&platform::openDesktopProbe, selfPid, &platform::islandWindowHandle),
      mainThreadSampler_(&platform::openDesktopProbe, selfPid, &platform::islandWindowHandle),
      island_(
          &platform::openIslandWindow,
          [this](const QString& window, const QString& event, const QJsonValue& payload) {
            events_.emitTo(window, event, payload);
          },
          &platform::islandWindowHandle),
      islandMonitor_(
          std::chrono::milliseconds(0), [this] { islandMonitorPass(); },
          [onError](const std::string& e) { onError(QStringLiteral("ilha: ") + QString::fromStdString(e)); },
          "nuvra-island"),
      sampler_(
          kSamplerQuietPeriod, [this] { samplerTick(); },
          [onError](const std::string& e) { onError(QStringLiteral("amostragem: ") + QString::fromStdString(e)); },
          "nuvra-sampler") {
  events_.onListeningChanged(
      [this] { sampler_.setPeriod(events_.isHeard(kFocusTick) ? kSamplerPeriod : kSamplerQuietPeriod); });
}

FocusService::~FocusService() { stop(); }

void FocusService::registerCommands(bridge::CommandRegistry& registry) {
  using bridge::Args;
  using bridge::CallContext;
  using bridge::CommandResult;
  using bridge::ThreadKind;
  registry.addEvent(kFocusTick, bridge::EventTarget::All);
  registry.addEvent(kSystemWake, bridge::EventTarget::All);
  // A sample of its own, through the main thread's connection to the display: the sampler
  // thread's ticks go on undisturbed.
  registry.add("focus_now", ThreadKind::Main, {}, [this](const Args&, const CallContext&) {
    return CommandResult::okJsonText(sampleJson(mainThreadSampler_.take()));
  });
  registry.add("focus_status", ThreadKind::Main, {}, [this](const Args&, const CallContext&) {
    return CommandResult::ok(QJsonObject{{"windows", mainThreadSampler_.seesWindows()}});
  });
  island_.registerCommands(registry);
}

void FocusService::startIslandMonitor() { islandMonitor_.start(); }

void FocusService::startSampler() { sampler_.start(); }

void FocusService::stop() {
  sampler_.stop();
  islandMonitor_.stop();
}

void FocusService::setIslandShown(bool shown) {
  island_.setShown(shown);
  islandMonitor_.setPeriod(shown ? kIslandMonitorPeriod : std::chrono::milliseconds(0));
}

void FocusService::samplerTick() {
  // The main window listens only while a timer runs: with none, the pass takes no sample
  // and delivers nothing, and the machine stays idle.
  if (events_.isHeard(kFocusTick)) events_.emitAllJsonText(kFocusTick, sampleJson(samplerThreadSampler_.take()));
  if (islandMonitor_.running()) checkWake();
}

void FocusService::islandMonitorPass() { island_.pass(checkWake()); }

bool FocusService::checkWake() {
  // Either thread may see the gap first; the detector reports it once.
  std::lock_guard lock(wakeMutex_);
  if (!wake_.pass()) return false;
  events_.emitAll(kSystemWake);
  return true;
}

}  // namespace nuvra::focus
