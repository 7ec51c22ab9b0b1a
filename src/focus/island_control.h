// The native half of the island: its commands, the 30 ms monitor pass (hover, click-through,
// staying above, following the monitors) and the drag loop. The desktop is reached through
// platform::IslandWindow, one per thread, so a fake desktop stands in for it in tests.
#pragma once

#include "../platform/island_geometry.h"
#include "../platform/platform.h"

#include <QJsonValue>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace nuvra::bridge {
class CommandRegistry;
}

namespace nuvra::focus {

class IslandControl {
 public:
  // A handle on the island window for the calling thread; null when there is none.
  using OpenWindow = std::function<std::unique_ptr<platform::IslandWindow>()>;
  // Sends an event to one window ("main", "island"); from any thread.
  using Emit = std::function<void(const QString& window, const QString& event, const QJsonValue& payload)>;
  // What only the toolkit can do with the window, on the main thread.
  struct Host {
    std::function<void(bool show)> show;            // shows without activating, or hides
    std::function<void(bool focusable)> focusable;  // lets the page take the keyboard
  };

  IslandControl(OpenWindow open, Emit send, std::uint64_t (*islandHandle)());
  ~IslandControl();
  IslandControl(const IslandControl&) = delete;
  IslandControl& operator=(const IslandControl&) = delete;

  void setHost(Host host);
  void registerCommands(bridge::CommandRegistry& registry);
  // The monitors as the toolkit sees them; on the main thread, whenever they change.
  void setMonitors(std::vector<platform::island::Monitor> monitors);
  // The window was shown or hidden.
  void setShown(bool shown);
  // The toolkit made the window anew: it has none of the states set on the old one.
  void windowRemade();

  // One pass of the monitor thread; `woke`: the computer has just woken from sleep.
  void pass(bool woke);

  // The commands' work (main thread).
  void show(bool show);
  void config(const platform::island::Geometry& geometry);
  void hit(const platform::island::Rect& logical, bool full, bool resync);
  void place(std::optional<platform::island::SavedPosition> saved, bool pinned);
  void recenter();
  bool dragStart();
  void focusMode(bool on);

  // For tests: waits for a drag in progress to end.
  void joinDrag();
  bool clickThrough() const { return clickThrough_; }

 private:
  struct Hit {
    platform::island::Rect logical;
    bool full = false;
  };
  std::vector<platform::island::Monitor> monitors(platform::IslandWindow* window) const;
  std::optional<platform::island::Geometry> geometry() const;
  platform::IslandWindow* mainWindow();
  void applyPlacement();
  void placementCheck(platform::IslandWindow& window);
  void report(const std::vector<platform::island::Monitor>& monitors, const platform::island::Rect& window);
  void dragLoop(platform::island::Point offset, platform::island::Rect start);

  OpenWindow open_;
  Emit emit_;
  std::uint64_t (*islandHandle_)();
  Host host_;

  mutable std::mutex monitorsMutex_;
  std::vector<platform::island::Monitor> monitors_;
  mutable std::mutex geometryMutex_;
  std::optional<platform::island::Geometry> geometry_;
  mutable std::mutex hitMutex_;
  Hit hit_;
  mutable std::mutex savedMutex_;
  std::optional<platform::island::SavedPosition> saved_;

  std::atomic<bool> shown_{false};
  std::atomic<bool> pinned_{false};
  std::atomic<bool> dragging_{false};
  std::atomic<bool> clickThrough_{false};
  std::atomic<int> lastHover_{-1};  // -1: not yet told
  std::atomic<std::uint64_t> signature_{0};
  std::atomic<bool> remade_{false};
  std::atomic<bool> stopping_{false};

  // Each thread's own handle on the window.
  std::unique_ptr<platform::IslandWindow> mainWindow_;
  std::unique_ptr<platform::IslandWindow> monitorWindow_;
  bool monitorWindowTried_ = false;
  // Monitor thread only.
  std::uint64_t lastForeground_ = 0;
  unsigned passes_ = 0;
  std::optional<std::optional<platform::island::Rect>> appliedRegion_;
  std::optional<std::optional<platform::island::Rect>> appliedDrawn_;
  // Main thread only: who had the keyboard before the form took it.
  std::uint64_t beforeFocusMode_ = 0;

  std::thread drag_;
};

inline constexpr unsigned kPlacementEvery = 33;  // monitor passes: about once a second
inline constexpr std::chrono::milliseconds kDragStep{8};

}  // namespace nuvra::focus
