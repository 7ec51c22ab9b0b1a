#include "../bridge/bridge.h"
#include "../platform/platform.h"
#include "focus.h"

namespace nuvra::focus {
namespace {

QString cutTitle(QString title) {
  if (title.size() <= kTitleLimit) return title;
  qsizetype end = kTitleLimit;
  // Never keep half of a character written as two UTF-16 units.
  if (title.at(end - 1).isHighSurrogate()) --end;
  title.truncate(end);
  return title;
}

QString textOrNull(const QString& text) { return text.isEmpty() ? QStringLiteral("null") : bridge::toJsonText(text); }

}  // namespace

QString sampleJson(const Sample& s) {
  static const QString kTrue = QStringLiteral("true"), kFalse = QStringLiteral("false");
  return QStringLiteral(R"({"exe":%1,"title":%2,"isSelf":%3,"isIsland":%4,"idleMs":%5})")
      .arg(textOrNull(s.exe), textOrNull(s.title), s.isSelf ? kTrue : kFalse, s.isIsland ? kTrue : kFalse,
           QString::number(s.idleMs));
}

Sample takeSample(platform::DesktopProbe& probe, std::uint32_t selfPid, std::uint64_t islandWindow) {
  const platform::DesktopProbe::Foreground front = probe.foreground();
  Sample s;
  if (front.window) {
    s.title = cutTitle(front.title);
    if (s.title.isEmpty()) s.title = QString();
    if (front.pid) s.exe = probe.executableName(front.pid);
  }
  s.idleMs = probe.idleMs().value_or(0);
  s.isSelf = front.window && front.pid != 0 && front.pid == selfPid;
  s.isIsland = islandWindow != 0 && front.window == islandWindow;
  return s;
}

ActivitySampler::ActivitySampler(ProbeFactory openProbe, std::uint32_t selfPid, IslandWindow islandWindow)
    : openProbe_(std::move(openProbe)), selfPid_(selfPid), islandWindow_(std::move(islandWindow)) {}

ActivitySampler::~ActivitySampler() = default;

Sample ActivitySampler::take() {
  if (!probe_) probe_ = openProbe_();
  return takeSample(*probe_, selfPid_, islandWindow_ ? islandWindow_() : 0);
}

bool ActivitySampler::seesWindows() {
  if (!probe_) probe_ = openProbe_();
  return probe_->seesWindows();
}

WakeDetector::WakeDetector(WallClock clock) : clock_(std::move(clock)) {}

bool WakeDetector::pass() {
  const auto now = clock_();
  const auto previous = std::exchange(previous_, now);
  return previous && now >= *previous && now - *previous > kWakeGap;
}

}  // namespace nuvra::focus
