// Where the island window goes: the arithmetic of its placement on monitors, clamping while
// dragged, the check that follows monitors being plugged, unplugged or rescaled, and the
// hover test. Pure functions over plain values, so that every rule is tested without a
// display; the X11 side feeds them the monitors and moves the window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuvra::platform::island {

// Physical pixels; right and bottom exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Monitor {
  std::string device;  // the output's name ("HDMI-1", "DUMMY0")
  Rect rect;
  double scale = 1;  // effective DPI ÷ 96
  bool primary = false;
};

// Logical px, from island_config: the window, and the visible panel inside it.
struct Geometry {
  int winW = 0;
  int winH = 0;
  int padTop = 0;
  int maxW = 0;
  int maxH = 0;
};

// Where the user left the island: window centre and top relative to the monitor, in px.
struct SavedPosition {
  std::string device;
  int x = 0;
  int y = 0;
  bool operator==(const SavedPosition&) const = default;
};

// A window rectangle to apply; `report`: save the new position and tell the main window.
struct Move {
  Rect window;
  bool report = false;
  bool operator==(const Move&) const = default;
};

// A logical length in pixels at `scale`, rounded.
int px(int logical, double scale);

// The window position that keeps the visible panel on `monitor` (margins of 8, 4 above);
// where the monitor is too small, the right and bottom limits win.
Point clamp(Point proposed, int windowWidth, const Monitor& monitor, const Geometry& geometry);

// The monitor sharing the most area with `r`, else the closest one; null when there is none.
const Monitor* nearestMonitor(const std::vector<Monitor>& monitors, const Rect& r);
// The primary monitor, else the first; null when there is none.
const Monitor* primaryMonitor(const std::vector<Monitor>& monitors);

// The window sized for `monitor` at its top centre.
Rect topCentre(const Monitor& monitor, const Geometry& geometry);

// What island_config and island_place apply: the saved spot when its monitor is there, the
// island is not pinned and the panel fits; else the top centre (reported when a saved spot
// had to be given up).
std::optional<Move> applyPlacement(const std::vector<Monitor>& monitors, const Geometry& geometry,
                                   const std::optional<SavedPosition>& saved, bool pinned);

// The monitor thread's check: nothing while the window is where it belongs; the top centre
// when the panel left every monitor (reported) or while pinned; the size of a new scale
// around the same centre (reported). `windowScale` is the scale the window is drawn at now.
std::optional<Move> placementCheck(const std::vector<Monitor>& monitors, const Geometry& geometry, const Rect& window,
                                   double windowScale, bool pinned);

// Where a dragged window comes to rest: sized for `monitor` around the same centre, clamped.
Rect settle(const Rect& window, const Monitor& monitor, const Geometry& geometry);

// The position to save for a window: its nearest monitor's name, centre and top offsets.
std::optional<SavedPosition> savedPositionOf(const std::vector<Monitor>& monitors, const Rect& window);

// The pointer is over the pill: inside the window and, unless `full`, inside the hit box
// (logical px from the window's top-left; left and top inclusive).
bool hovers(Point cursor, const Rect& window, double scale, const Rect& hitLogical, bool full);

// The hit box in px, relative to the window's top-left.
Rect hitBox(const Rect& hitLogical, double scale);

// A hash of every monitor's name, rectangle and scale in order: changes when the layout does.
std::uint64_t layoutSignature(const std::vector<Monitor>& monitors);

}  // namespace nuvra::platform::island
