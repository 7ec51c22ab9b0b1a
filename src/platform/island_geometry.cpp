/*
 * Pure arithmetic for placing a window on a list of monitors, where only a panel centred inside
 * the window must stay on screen. It scales logical sizes to device pixels and clamps the panel
 * within margins. It picks a monitor by overlap or by nearest gap. It stores a position as the
 * window's horizontal centre and top relative to its monitor, so the position survives that
 * monitor moving in the layout. Nothing here touches the system: callers pass monitors and rects
 * in and apply any Move returned.
 */
#include "island_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace nuvra::platform::island {

namespace {

// The box of the visible panel inside a window of width `windowWidth`, at `scale`.
struct Panel {
  int width;
  int height;
  int offset;  // from the window's top
  // The integer division drops the odd pixel: a window 401 wide with a panel 360 wide gets an
  // inset of 20.
  int inset(int windowWidth) const { return (windowWidth - width) / 2; }
};

// Width, height and offset are each rounded on their own, so they can differ by a pixel from the
// scaled window.
Panel panelAt(const Geometry& g, double scale) { return {px(g.maxW, scale), px(g.maxH, scale), px(g.padTop, scale)}; }

// Only the panel has to lie within m; the rest of the window may hang past the monitor's edge.
bool panelInside(const Rect& window, const Panel& p, const Rect& m) {
  const int left = window.left + p.inset(window.width());
  const int top = window.top + p.offset;
  return top >= m.top && left >= m.left && left + p.width <= m.right && top + p.height <= m.bottom;
}

Rect sized(Point at, int width, int height) { return {at.x, at.y, at.x + width, at.y + height}; }

// The 64-bit product cannot overflow for large rects. Rects that only touch or are apart give
// zero.
std::int64_t overlap(const Rect& a, const Rect& b) {
  const std::int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const std::int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The gap between the nearest edges is zero when the rects touch or overlap. Squaring keeps the
// order of distances without taking a square root.
std::int64_t gapSquared(const Rect& a, const Rect& b) {
  const std::int64_t dx = std::max({0, b.left - a.right, a.left - b.right});
  const std::int64_t dy = std::max({0, b.top - a.bottom, a.top - b.bottom});
  return dx * dx + dy * dy;
}

}  // namespace

// std::lround rounds halves away from zero: 15 at scale 1.5 is 22.5, which gives 23.
int px(int logical, double scale) { return int(std::lround(logical * scale)); }

// clamp moves the panel rather than the window. It keeps 8 logical pixels of margin at the sides
// and bottom and 4 at the top, then converts back to a window origin. max runs before min, so a
// panel bigger than the monitor ends at the right or bottom margin.
Point clamp(Point proposed, int windowWidth, const Monitor& monitor, const Geometry& geometry) {
  const double s = monitor.scale;
  const Panel p = panelAt(geometry, s);
  const int margin = px(8, s), topMargin = px(4, s);
  const Rect& m = monitor.rect;
  int left = proposed.x + p.inset(windowWidth);
  left = std::min(std::max(left, m.left + margin), m.right - margin - p.width);
  int top = proposed.y + p.offset;
  top = std::min(std::max(top, m.top + topMargin), m.bottom - margin - p.height);
  return {left - p.inset(windowWidth), top - p.offset};
}

// Only a strictly larger overlap replaces the current pick, so ties go to the earlier monitor.
// With no overlap anywhere, the smallest gap decides. The result is null only for an empty list.
const Monitor* nearestMonitor(const std::vector<Monitor>& monitors, const Rect& r) {
  const Monitor* best = nullptr;
  std::int64_t bestArea = 0;
  for (const Monitor& m : monitors)
    if (const std::int64_t a = overlap(m.rect, r); a > bestArea) {
      bestArea = a;
      best = &m;
    }
  if (best) return best;
  std::int64_t bestGap = std::numeric_limits<std::int64_t>::max();
  for (const Monitor& m : monitors)
    if (const std::int64_t g = gapSquared(m.rect, r); g < bestGap) {
      bestGap = g;
      best = &m;
    }
  return best;
}

const Monitor* primaryMonitor(const std::vector<Monitor>& monitors) {
  for (const Monitor& m : monitors)
    if (m.primary) return &m;
  return monitors.empty() ? nullptr : &monitors.front();
}

Rect topCentre(const Monitor& monitor, const Geometry& geometry) {
  const int w = px(geometry.winW, monitor.scale), h = px(geometry.winH, monitor.scale);
  return sized({monitor.rect.left + (monitor.rect.width() - w) / 2, monitor.rect.top}, w, h);
}

// The device name is matched without a break, so the last matching monitor wins. With no saved
// position, no matching monitor, or pinned set, the window goes to the top centre. Otherwise the
// saved centre and top are rebuilt against the monitor's current rect. If that puts the panel
// outside, the window goes to the top centre and the Move's flag is set.
std::optional<Move> applyPlacement(const std::vector<Monitor>& monitors, const Geometry& geometry,
                                   const std::optional<SavedPosition>& saved, bool pinned) {
  const Monitor* home = nullptr;
  if (saved)
    for (const Monitor& m : monitors)
      if (m.device == saved->device) home = &m;
  const Monitor* use = home ? home : primaryMonitor(monitors);
  if (!use) return std::nullopt;
  const Rect centre = topCentre(*use, geometry);
  if (!saved || !home || pinned) return Move{centre, false};
  const Rect there = sized({home->rect.left + saved->x - centre.width() / 2, home->rect.top + saved->y}, centre.width(),
                           centre.height());
  if (panelInside(there, panelAt(geometry, home->scale), home->rect)) return Move{there, false};
  return Move{centre, true};
}

// The first monitor holding the whole panel at the window's scale is used, else the primary. The
// checks run in order: a panel outside at the monitor's scale returns to the top centre, and a
// pinned window snaps back there. A size off by more than one pixel is resized about its centre
// and clamped.
std::optional<Move> placementCheck(const std::vector<Monitor>& monitors, const Geometry& geometry, const Rect& window,
                                   double windowScale, bool pinned) {
  const Panel now = panelAt(geometry, windowScale);
  const Monitor* on = nullptr;
  for (const Monitor& m : monitors)
    if (!on && panelInside(window, now, m.rect)) on = &m;
  if (!on) on = primaryMonitor(monitors);
  if (!on) return std::nullopt;

  const Rect centre = topCentre(*on, geometry);
  const bool resized = std::abs(centre.width() - window.width()) > 1 || std::abs(centre.height() - window.height()) > 1;
  if (!panelInside(window, panelAt(geometry, on->scale), on->rect)) return Move{centre, true};
  if (pinned && (resized || window.left != centre.left || window.top != centre.top)) return Move{centre, false};
  if (resized) {
    const Point keep{window.left + window.width() / 2 - centre.width() / 2,
                     window.top + window.height() / 2 - centre.height() / 2};
    return Move{sized(clamp(keep, centre.width(), *on, geometry), centre.width(), centre.height()), true};
  }
  return std::nullopt;
}

// The new size keeps the old centre, as in placementCheck's resize branch, then clamp keeps the
// panel on this monitor.
Rect settle(const Rect& window, const Monitor& monitor, const Geometry& geometry) {
  const int w = px(geometry.winW, monitor.scale), h = px(geometry.winH, monitor.scale);
  const Point keep{window.left + window.width() / 2 - w / 2, window.top + window.height() / 2 - h / 2};
  return sized(clamp(keep, w, monitor, geometry), w, h);
}

// This is the inverse of applyPlacement's rebuild. With equal widths, window.left comes back
// exactly.
std::optional<SavedPosition> savedPositionOf(const std::vector<Monitor>& monitors, const Rect& window) {
  const Monitor* m = nearestMonitor(monitors, window);
  if (!m) return std::nullopt;
  return SavedPosition{m->device, window.left + window.width() / 2 - m->rect.left, window.top - m->rect.top};
}

// Right and bottom edges count as outside. When full is false, only the scaled hit box, placed at
// the window's origin, counts.
bool hovers(Point cursor, const Rect& window, double scale, const Rect& hitLogical, bool full) {
  const auto inside = [&](const Rect& r) {
    return cursor.x >= r.left && cursor.x < r.right && cursor.y >= r.top && cursor.y < r.bottom;
  };
  if (!inside(window)) return false;
  if (full) return true;
  const Rect box = hitBox(hitLogical, scale);
  return inside({window.left + box.left, window.top + box.top, window.left + box.right, window.top + box.bottom});
}

Rect hitBox(const Rect& hitLogical, double scale) {
  const int left = px(hitLogical.left, scale), top = px(hitLogical.top, scale);
  return {left, top, left + px(hitLogical.width(), scale), top + px(hitLogical.height(), scale)};
}

// FNV-1a over each monitor's device name, edges and scale in thousandths, in list order.
// Reordering the monitors changes the signature, and scales that round to the same thousandth hash
// alike.
std::uint64_t layoutSignature(const std::vector<Monitor>& monitors) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  const auto add = [&h](const void* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      h ^= static_cast<const unsigned char*>(data)[i];
      h *= 1099511628211ull;
    }
  };
  for (const Monitor& m : monitors) {
    add(m.device.data(), m.device.size() + 1);
    const std::int64_t values[] = {m.rect.left, m.rect.top, m.rect.right, m.rect.bottom, std::llround(m.scale * 1000)};
    add(values, sizeof values);
  }
  return h;
}

}  // namespace nuvra::platform::island
