// The island's native costs, on a real X display (bench/island.mjs sets one up).
//
//   nuvra_bench_island pass
//     One 30 ms monitor pass (IslandControl::pass on the X11 IslandWindow) against the raw
//     requests it makes, on a window of our own that stands for the island: shown, sized
//     488x466 at the top centre, the pointer away from it, a window in front. Each call is
//     timed alone, pass and floor alternating call by call; prints the BENCH line.
//
//   nuvra_bench_island drag <window id> [moves]
//     With a drag of the app's island running (the button held, island_drag_start called),
//     moves the pointer in steps and, after each, polls the window's position until it has
//     followed; prints one lag per move in ms, one a line.
#include "focus/island_control.h"
#include "platform/platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace island = nuvra::platform::island;

constexpr island::Geometry kGeometry{488, 466, 12, 372, 166};
constexpr island::Rect kCompactHit{138, 12, 138 + 212, 12 + 36};  // the pill at rest, logical px

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum / v.size();
}

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

template <typename F>
double micros(F&& f) {
  const auto begin = Clock::now();
  f();
  return std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
}

// Where a window is on the desktop, the way the island window reads it.
bool windowAt(Display* d, Window root, Window w, int* x, int* y, unsigned* width = nullptr,
              unsigned* height = nullptr) {
  Window rootOut = None, child = None;
  int gx = 0, gy = 0;
  unsigned gw = 0, gh = 0, border = 0, depth = 0;
  if (!XGetGeometry(d, w, &rootOut, &gx, &gy, &gw, &gh, &border, &depth)) return false;
  if (!XTranslateCoordinates(d, w, root, 0, 0, x, y, &child)) return false;
  if (width) *width = gw;
  if (height) *height = gh;
  return true;
}

// The requests one steady pass makes, raw, on a connection of their own.
struct RawPass {
  Display* d;
  Window root;
  Window island;
  unsigned passes = 0;
  volatile long sink = 0;

  RawPass(Display* display, Window w) : d(display), root(DefaultRootWindow(display)), island(w) {}

  // What a pass asks of the server: whether it sent news (the island moved, another window
  // came to the front), then the pointer; every 33rd pass the monitors for the placement check.
  void take() {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
    }
    if (++passes % nuvra::focus::kPlacementEvery == 0) {
      int count = 0;
      if (XRRMonitorInfo* m = XRRGetMonitors(d, root, True, &count)) {
        sink = sink + count;
        XRRFreeMonitors(m);
      }
    }
    Window rootOut = None, child = None;
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, root, &rootOut, &child, &px, &py, &wx, &wy, &mask);
    sink = sink + px + py + mask;
  }
};

int passBench() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fputs("bench island: no X display\n", stderr);
    return 1;
  }
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);

  // The island's stand-in: a window no manager handles, at the top centre, shown.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(d, screen);
  const Window w =
      XCreateWindow(d, root, (width - kGeometry.winW) / 2, 0, kGeometry.winW, kGeometry.winH, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XStoreName(d, w, "bench island");
  XMapRaised(d, w);
  // The pointer away from it, over whatever lies at the bottom left.
  XWarpPointer(d, None, root, 0, 0, 0, 0, 20, height - 20);
  XSync(d, False);
  nuvra::platform::setIslandWindowHandle(w);

  int hoverEvents = 0;
  nuvra::focus::IslandControl control(
      &nuvra::platform::openIslandWindow,
      [&hoverEvents](const QString&, const QString&, const QJsonValue&) { ++hoverEvents; },
      &nuvra::platform::islandWindowHandle);
  control.setMonitors({{"bench", {0, 0, width, height}, 1.0, true}});
  control.config(kGeometry);
  control.hit(kCompactHit, false, true);
  control.setShown(true);

  RawPass raw(d, w);
  const int calls = envInt("BENCH_ISLAND_PASSES", 20000);
  for (int i = 0; i < 200; ++i) {  // warm both paths; the first passes set the input shape
    control.pass(false);
    raw.take();
  }
  int x = 0, y = 0;
  unsigned ww = 0, wh = 0;
  windowAt(d, root, w, &x, &y, &ww, &wh);
  std::printf("island pass: window %ux%u at %d,%d on %dx%d, click-through %s, %d hover event(s) while warming\n", ww,
              wh, x, y, width, height, control.clickThrough() ? "on" : "off", hoverEvents);

  std::vector<double> values, floors;
  values.reserve(calls);
  floors.reserve(calls);
  for (int i = 0; i < calls; ++i) {
    // Alternate which goes first, so neither always meets a warmer server.
    if (i % 2) {
      values.push_back(micros([&] { control.pass(false); }));
      floors.push_back(micros([&] { raw.take(); }));
    } else {
      floors.push_back(micros([&] { raw.take(); }));
      values.push_back(micros([&] { control.pass(false); }));
    }
  }
  const double value = median(values), floor = median(floors);
  std::printf("BENCH island_pass value=%.1fus floor=%.1fus ratio=%.2f target=1.5\n", value, floor, value / floor);
  std::printf("  %d passes of each; mean %.1f us against %.1f; p90 %.1f against %.1f; max %.0f against %.0f\n", calls,
              mean(values), mean(floors), quantile(values, 0.9), quantile(floors, 0.9),
              *std::max_element(values.begin(), values.end()), *std::max_element(floors.begin(), floors.end()));
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return 0;
}

int dragBench(Window island, int moves) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fputs("bench island: no X display\n", stderr);
    return 1;
  }
  const Window root = DefaultRootWindow(d);
  int left = 0, top = 0;
  Window rootOut = None, child = None;
  int px = 0, py = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!windowAt(d, root, island, &left, &top) || !XQueryPointer(d, root, &rootOut, &child, &px, &py, &wx, &wy, &mask)) {
    std::fputs("bench island: the island window or the pointer cannot be read\n", stderr);
    return 1;
  }
  if (!(mask & Button1Mask)) {
    std::fputs("bench island: the main button is not down; no drag to follow\n", stderr);
    return 1;
  }
  // The drag keeps the pointer's offset from the window's corner from its start.
  const int offsetX = px - left, offsetY = py - top;
  std::fprintf(stderr, "drag: window at %d,%d, pointer at %d,%d\n", left, top, px, py);

  // A back-and-forth path that keeps the panel well inside a 1600x1000 screen, so that no
  // clamping changes where the window goes.
  constexpr int kLeftMin = 200, kLeftMax = 900, kTopMin = 0, kTopMax = 500;
  int dx = 6, dy = 3;
  std::mt19937 random(7);
  // Moves come at random points of the drag loop's 8 ms step; moving right after the window
  // followed would always land just after the loop's read, the worst case every time.
  std::uniform_int_distribution<int> pause(0, 8000);
  int timeouts = 0;
  for (int i = 0; i < moves; ++i) {
    if (left + dx < kLeftMin || left + dx > kLeftMax) dx = -dx;
    if (top + dy < kTopMin || top + dy > kTopMax) dy = -dy;
    const int wantLeft = left + dx, wantTop = top + dy;
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    const auto t0 = Clock::now();
    XWarpPointer(d, None, root, 0, 0, 0, 0, wantLeft + offsetX, wantTop + offsetY);
    XFlush(d);
    double lag = -1;
    for (;;) {
      int x = 0, y = 0;
      if (windowAt(d, root, island, &x, &y) && x == wantLeft && y == wantTop) {
        lag = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        break;
      }
      if (Clock::now() - t0 > std::chrono::milliseconds(500)) break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (lag < 0) {
      // The window did not follow: read where it is and go on from there.
      ++timeouts;
      windowAt(d, root, island, &left, &top);
      std::printf("timeout\n");
      continue;
    }
    left = wantLeft;
    top = wantTop;
    std::printf("%.3f\n", lag);
  }
  std::fflush(stdout);
  XCloseDisplay(d);
  return timeouts == moves ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "pass";
  if (mode == "pass") return passBench();
  if (mode == "drag" && argc > 2)
    return dragBench(static_cast<Window>(std::strtoul(argv[2], nullptr, 0)), argc > 3 ? std::atoi(argv[3]) : 200);
  std::fputs("usage: nuvra_bench_island pass | drag <window id> [moves]\n", stderr);
  return 2;
}
