#include "island_control.h"

#include "../bridge/bridge.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace nuvra::focus {

namespace island = platform::island;

namespace {
const QString kHover = QStringLiteral("island-hover");
const QString kMoved = QStringLiteral("island-moved");
// Beyond any desktop's pixels: what a document sends is cut to this before it becomes an int.
constexpr double kLimit = 100000;

// The scale the window is drawn at now: it is always sized winW × the scale of its monitor.
double windowScale(const island::Rect& window, const std::optional<island::Geometry>& geometry) {
  if (!geometry || geometry->winW <= 0 || window.width() <= 0) return 1;
  return double(window.width()) / geometry->winW;
}

std::optional<island::SavedPosition> savedFromJson(const QJsonValue& value) {
  const QJsonObject o = value.toObject();
  const QJsonValue device = o.value("device"), x = o.value("x"), y = o.value("y");
  if (!device.isString() || !x.isDouble() || !y.isDouble()) return std::nullopt;
  const auto n = [](double v) { return int(std::lround(std::clamp(v, -kLimit, kLimit))); };
  return island::SavedPosition{device.toString().toStdString(), n(x.toDouble()), n(y.toDouble())};
}
}  // namespace

IslandControl::IslandControl(OpenWindow open, Emit send, std::uint64_t (*islandHandle)())
    : open_(std::move(open)), emit_(std::move(send)), islandHandle_(islandHandle) {}

IslandControl::~IslandControl() {
  stopping_ = true;  // a drag held at quit ends here instead of waiting for the button
  joinDrag();
}

void IslandControl::setHost(Host host) { host_ = std::move(host); }

void IslandControl::registerCommands(bridge::CommandRegistry& registry) {
  using bridge::Args;
  using bridge::ArgType;
  using bridge::CallContext;
  using bridge::CommandResult;
  using bridge::ThreadKind;
  registry.addEvent(kHover, bridge::EventTarget::Island);
  registry.addEvent(kMoved, bridge::EventTarget::Main);
  const auto ok = [] { return CommandResult::ok(); };

  registry.add("island_show", ThreadKind::Main, {{"show", ArgType::Bool}},
               [this, ok](const Args& a, const CallContext&) {
                 show(a.boolean("show"));
                 return ok();
               });
  registry.add("island_config", ThreadKind::Main,
               {{"winW", ArgType::Number},
                {"winH", ArgType::Number},
                {"padTop", ArgType::Number},
                {"maxW", ArgType::Number},
                {"maxH", ArgType::Number}},
               [this, ok](const Args& a, const CallContext&) {
                 const auto n = [&a](const char* name) {
                   return int(std::lround(std::clamp(a.number(name), -kLimit, kLimit)));
                 };
                 const island::Geometry g{n("winW"), n("winH"), n("padTop"), n("maxW"), n("maxH")};
                 if (g.winW <= 0 || g.winH <= 0 || g.maxW <= 0 || g.maxH <= 0 || g.padTop < 0 || g.maxW > g.winW ||
                     g.padTop + g.maxH > g.winH || g.winW > 4000 || g.winH > 4000)
                   return CommandResult::fail(QStringLiteral("Medidas da ilha inválidas."));
                 config(g);
                 return ok();
               });
  registry.add("island_hit", ThreadKind::Main,
               {{"x", ArgType::Number},
                {"y", ArgType::Number},
                {"width", ArgType::Number},
                {"height", ArgType::Number},
                {"full", ArgType::Bool},
                {"resync", ArgType::Bool}},
               [this, ok](const Args& a, const CallContext&) {
                 const auto n = [&a](const char* name) {
                   return int(std::lround(std::clamp(a.number(name), -kLimit, kLimit)));
                 };
                 const int x = n("x"), y = n("y"), w = std::max(0, n("width")), h = std::max(0, n("height"));
                 hit({x, y, x + w, y + h}, a.boolean("full"), a.boolean("resync"));
                 return ok();
               });
  registry.add("island_place", ThreadKind::Main, {{"saved", ArgType::Object, true}, {"pinned", ArgType::Bool}},
               [this, ok](const Args& a, const CallContext&) {
                 // A spot that cannot be read is refused rather than taken for none: that would
                 // forget where the user left the island.
                 std::optional<island::SavedPosition> saved;
                 if (a.has("saved") && !(saved = savedFromJson(a.value("saved"))))
                   return CommandResult::fail(QStringLiteral("Posição da ilha inválida."));
                 place(std::move(saved), a.boolean("pinned"));
                 return ok();
               });
  registry.add("island_recenter", ThreadKind::Main, {}, [this, ok](const Args&, const CallContext&) {
    recenter();
    return ok();
  });
  registry.add("island_drag_start", ThreadKind::Main, {}, [this, ok](const Args&, const CallContext&) {
    dragStart();
    return ok();
  });
  registry.add("island_focus_mode", ThreadKind::Main, {{"on", ArgType::Bool}},
               [this, ok](const Args& a, const CallContext&) {
                 focusMode(a.boolean("on"));
                 return ok();
               });
}

void IslandControl::setMonitors(std::vector<island::Monitor> monitors) {
  std::lock_guard lock(monitorsMutex_);
  monitors_ = std::move(monitors);
}

std::vector<island::Monitor> IslandControl::monitors(platform::IslandWindow* window) const {
  std::vector<island::Monitor> toolkit;
  {
    std::lock_guard lock(monitorsMutex_);
    toolkit = monitors_;
  }
  // The display server's own list wins for names and rectangles: the toolkit can keep a
  // monitor where it was after the one left of it went away. Scales are the toolkit's.
  std::vector<island::Monitor> server = window ? window->monitors() : std::vector<island::Monitor>();
  if (server.empty()) return toolkit;
  for (island::Monitor& m : server)
    for (const island::Monitor& t : toolkit)
      if (t.device == m.device) m.scale = t.scale;
  return server;
}

std::optional<island::Geometry> IslandControl::geometry() const {
  std::lock_guard lock(geometryMutex_);
  return geometry_;
}

void IslandControl::setShown(bool shown) {
  shown_ = shown;
  // A hidden window takes no clicks and is over nothing: the next showing starts afresh.
  if (!shown) lastHover_ = -1;
}

void IslandControl::windowRemade() {
  remade_ = true;
  lastHover_ = -1;
}

platform::IslandWindow* IslandControl::mainWindow() {
  if (!mainWindow_ && islandHandle_()) mainWindow_ = open_();
  return mainWindow_.get();
}

void IslandControl::show(bool show) {
  if (!islandHandle_() || !host_.show) return;
  host_.show(show);
  if (!show) return;
  if (platform::IslandWindow* w = mainWindow()) {
    placementCheck(*w);
    w->raise();
  }
}

void IslandControl::config(const island::Geometry& geometry) {
  {
    std::lock_guard lock(geometryMutex_);
    geometry_ = geometry;
  }
  applyPlacement();
}

void IslandControl::hit(const island::Rect& logical, bool full, bool resync) {
  if (resync) lastHover_ = -1;
  std::lock_guard lock(hitMutex_);
  hit_ = {logical, full};
}

void IslandControl::place(std::optional<island::SavedPosition> saved, bool pinned) {
  {
    std::lock_guard lock(savedMutex_);
    saved_ = std::move(saved);
  }
  pinned_ = pinned;
  applyPlacement();
}

void IslandControl::applyPlacement() {
  const std::optional<island::Geometry> g = geometry();
  platform::IslandWindow* w = g ? mainWindow() : nullptr;
  if (!w) return;
  std::optional<island::SavedPosition> saved;
  {
    std::lock_guard lock(savedMutex_);
    saved = saved_;
  }
  const std::vector<island::Monitor> all = monitors(w);
  const std::optional<island::Move> move = island::applyPlacement(all, *g, saved, pinned_);
  if (!move || !w->place(move->window)) return;
  if (move->report) report(all, move->window);
}

void IslandControl::recenter() {
  const std::optional<island::Geometry> g = geometry();
  platform::IslandWindow* w = g ? mainWindow() : nullptr;
  if (!w) return;
  const std::optional<island::Rect> now = w->rect();
  if (!now) return;
  const std::vector<island::Monitor> all = monitors(w);
  const island::Monitor* on = nullptr;
  const island::Point centre{now->left + now->width() / 2, now->top + now->height() / 2};
  for (const island::Monitor& m : all)
    if (!on && centre.x >= m.rect.left && centre.x < m.rect.right && centre.y >= m.rect.top && centre.y < m.rect.bottom)
      on = &m;
  if (!on) on = island::primaryMonitor(all);
  if (!on) return;
  const island::Rect there = island::topCentre(*on, *g);
  if (w->place(there)) report(all, there);
}

void IslandControl::report(const std::vector<island::Monitor>& monitors, const island::Rect& window) {
  const std::optional<island::SavedPosition> saved = island::savedPositionOf(monitors, window);
  if (!saved) return;
  {
    std::lock_guard lock(savedMutex_);
    saved_ = saved;
  }
  emit_(QStringLiteral("main"), kMoved,
        QJsonObject{{"device", QString::fromStdString(saved->device)}, {"x", saved->x}, {"y", saved->y}});
}

void IslandControl::placementCheck(platform::IslandWindow& window) {
  const std::optional<island::Geometry> g = geometry();
  if (dragging_ || !shown_ || !g) return;
  const std::vector<island::Monitor> all = monitors(&window);
  if (all.empty()) return;
  const std::uint64_t signature = island::layoutSignature(all);
  const bool changed = signature_.exchange(signature) != signature;
  if (const std::optional<island::Rect> now = window.rect()) {
    const std::optional<island::Move> move = island::placementCheck(all, *g, *now, windowScale(*now, g), pinned_);
    if (move && window.place(move->window) && move->report) report(all, move->window);
  }
  if (changed) window.raise();
}

void IslandControl::pass(bool woke) {
  if (!monitorWindow_) {
    if (monitorWindowTried_ || !islandHandle_()) return;
    monitorWindowTried_ = true;
    monitorWindow_ = open_();
    if (!monitorWindow_) return;
  }
  platform::IslandWindow& w = *monitorWindow_;
  if (remade_.exchange(false)) {
    appliedRegion_.reset();
    appliedDrawn_.reset();
    lastForeground_ = 0;
  }
  // A drag moves the window itself; the monitor stands still until it ends.
  if (dragging_) return;
  if (const std::uint64_t front = w.foreground(); front != lastForeground_) {
    lastForeground_ = front;
    // Another window came to the front: a window manager may have stacked it over the island.
    if (shown_) w.raise();
  }
  if (woke || ++passes_ % kPlacementEvery == 0) placementCheck(w);
  if (!shown_) return;

  const std::optional<island::Rect> rect = w.rect();
  const std::optional<platform::IslandWindow::Pointer> pointer = rect ? w.pointer() : std::nullopt;
  if (!pointer) return;
  Hit hit;
  {
    std::lock_guard lock(hitMutex_);
    hit = hit_;
  }
  const double scale = windowScale(*rect, geometry());
  const bool hover = island::hovers(pointer->at, *rect, scale, hit.logical, hit.full);
  // Drawn: the pill (the whole window while a menu is open), for desktops that show the
  // window's transparent part as black.
  const std::optional<island::Rect> drawn =
      hit.full ? std::optional<island::Rect>() : std::optional(island::hitBox(hit.logical, scale));
  if (!appliedDrawn_ || *appliedDrawn_ != drawn) {
    if (w.setDrawnRegion(drawn)) appliedDrawn_ = drawn;
  }
  if (!pointer->any) {
    // Over the pill the window takes the clicks on the pill (the whole window while a menu
    // is open); anywhere else every click goes to the window underneath.
    std::optional<island::Rect> region;
    if (hover)
      region = hit.full ? island::Rect{0, 0, rect->width(), rect->height()} : island::hitBox(hit.logical, scale);
    if (!appliedRegion_ || *appliedRegion_ != region) {
      if (w.setInputRegion(region)) appliedRegion_ = region;
      clickThrough_ = !hover;
    }
  } else if (clickThrough_) {
    return;  // a press that began elsewhere (a drag in another program) passes over the island
  }
  if (lastHover_.exchange(hover ? 1 : 0) != (hover ? 1 : 0)) emit_(QStringLiteral("island"), kHover, hover);
}

bool IslandControl::dragStart() {
  if (pinned_ || dragging_.exchange(true)) return false;
  platform::IslandWindow* w = geometry() ? mainWindow() : nullptr;
  const std::optional<island::Rect> start = w ? w->rect() : std::nullopt;
  const std::optional<platform::IslandWindow::Pointer> pointer = start ? w->pointer() : std::nullopt;
  if (!pointer) {
    dragging_ = false;
    return false;
  }
  if (drag_.joinable()) drag_.join();  // the previous drag's thread, already at its end
  const island::Point offset{pointer->at.x - start->left, pointer->at.y - start->top};
  drag_ = std::thread([this, offset, start = *start] {
    platform::nameThisThread("nuvra-drag");
    dragLoop(offset, start);
  });
  return true;
}

void IslandControl::dragLoop(island::Point offset, island::Rect start) {
  std::unique_ptr<platform::IslandWindow> w = open_();
  const std::optional<island::Geometry> g = geometry();
  island::Rect at = start;
  if (w && g) {
    // Read once: monitors do not come and go under a held button, and a step must be cheap.
    const std::vector<island::Monitor> during = monitors(w.get());
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      const std::optional<platform::IslandWindow::Pointer> pointer = w->pointer();
      if (!pointer || !pointer->left || stopping_) break;
      const std::vector<island::Monitor>& all = during;
      if (const island::Monitor* m =
              island::nearestMonitor(all, {pointer->at.x, pointer->at.y, pointer->at.x + 1, pointer->at.y + 1})) {
        const island::Point p = island::clamp({pointer->at.x - offset.x, pointer->at.y - offset.y}, at.width(), *m, *g);
        if (p.x != at.left || p.y != at.top) {
          const island::Rect moved{p.x, p.y, p.x + at.width(), p.y + at.height()};
          if (w->place(moved)) at = moved;
        }
      }
      next += kDragStep;
      std::this_thread::sleep_until(next);
    }
    const std::vector<island::Monitor> all = monitors(w.get());
    if (const island::Monitor* m = island::nearestMonitor(all, at)) {
      const island::Rect rest = island::settle(at, *m, *g);
      if (rest != at && w->place(rest)) at = rest;
      dragging_ = false;
      report(all, at);
      return;
    }
  }
  dragging_ = false;
}

void IslandControl::joinDrag() {
  if (drag_.joinable()) drag_.join();
}

void IslandControl::focusMode(bool on) {
  platform::IslandWindow* w = mainWindow();
  if (!w) return;
  if (on) {
    const std::uint64_t front = w->foreground();
    if (front && front != islandHandle_()) beforeFocusMode_ = front;
    w->setFocusable(true);
    if (host_.focusable) host_.focusable(true);
    w->activate(islandHandle_());
    return;
  }
  w->setFocusable(false);
  if (host_.focusable) host_.focusable(false);
  if (const std::uint64_t back = std::exchange(beforeFocusMode_, 0)) w->activate(back);
}

}  // namespace nuvra::focus
