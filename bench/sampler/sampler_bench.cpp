// One activity sample (probe, decoding, JSON text) against the floor: the same X11 requests
// and the same /proc read, made raw on a connection of their own. Runs on $DISPLAY with some
// window in front; bench/sampler.sh sets that up.
#include "focus/focus.h"
#include "platform/platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The requests one sample makes, with nothing around them.
struct RawSample {
  Display* d = XOpenDisplay(nullptr);
  Window root = d ? DefaultRootWindow(d) : 0;
  Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  Atom pid = XInternAtom(d, "_NET_WM_PID", False);
  Atom name = XInternAtom(d, "_NET_WM_NAME", False);
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  volatile unsigned long sink = 0;

  unsigned long property(Window w, Atom a, long longs, bool* present) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    unsigned long first = 0;
    *present = XGetWindowProperty(d, w, a, 0, longs, False, AnyPropertyType, &type, &format, &items, &after, &data) ==
                   Success &&
               type != None;
    if (data) {
      if (items) first = format == 32 ? *reinterpret_cast<unsigned long*>(data) : data[0];
      XFree(data);
    }
    return first;
  }

  void take() {
    bool present = false;
    const Window w = property(root, active, 1, &present);
    const unsigned long p = property(w, pid, 1, &present);
    sink = sink + property(w, name, 512, &present);
    if (!present) sink = sink + property(w, XA_WM_NAME, 512, &present);
    const std::string link = "/proc/" + std::to_string(p) + "/exe";
    char buffer[PATH_MAX];
    sink = sink + readlink(link.c_str(), buffer, sizeof buffer);
    XScreenSaverQueryInfo(d, root, info);
    sink = sink + info->idle;
  }
};

template <typename F>
double microsPerCall(F&& f, int calls) {
  const auto begin = Clock::now();
  for (int i = 0; i < calls; ++i) f();
  return std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / calls;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

}  // namespace

int main() {
  RawSample raw;
  if (!raw.d) {
    std::fputs("bench sampler: no X display\n", stderr);
    return 1;
  }
  auto probe = nuvra::platform::openDesktopProbe();
  const auto self = static_cast<std::uint32_t>(getpid());
  volatile qsizetype jsonSink = 0;
  auto sample = [&] {
    jsonSink = jsonSink + nuvra::focus::sampleJson(nuvra::focus::takeSample(*probe, self, 0)).size();
  };

  const nuvra::focus::Sample shown = nuvra::focus::takeSample(*probe, self, 0);
  std::printf("sampler: in front exe=%s title=%s\n", qPrintable(shown.exe), qPrintable(shown.title));
  if (shown.exe.isNull() || shown.title.isNull()) {
    std::fputs("bench sampler: no program in front; the figures would not be comparable\n", stderr);
    return 1;
  }

  const int rounds = envInt("BENCH_SAMPLER_ROUNDS", 15), calls = envInt("BENCH_SAMPLER_CALLS", 300);
  microsPerCall(sample, calls / 4);  // warm both paths
  microsPerCall([&] { raw.take(); }, calls / 4);
  std::vector<double> values, floors;
  for (int r = 0; r < rounds; ++r) {
    // Alternate which goes first, so neither always meets a warmer server.
    if (r % 2) {
      values.push_back(microsPerCall(sample, calls));
      floors.push_back(microsPerCall([&] { raw.take(); }, calls));
    } else {
      floors.push_back(microsPerCall([&] { raw.take(); }, calls));
      values.push_back(microsPerCall(sample, calls));
    }
  }
  const double value = median(values), floor = median(floors);
  std::printf("BENCH sampler_sample value=%.1fus floor=%.1fus ratio=%.2f target=1.5\n", value, floor, value / floor);
  XFree(raw.info);
  XCloseDisplay(raw.d);
  return 0;
}
