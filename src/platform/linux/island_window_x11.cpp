// The island window on X11. It bypasses the window manager: a managed window, even one "above"
// the others, goes under a full-screen window that has the focus, and managers place, frame
// and delay the moves of the windows they manage. So the island stays above because it is
// raised again whenever another window comes to the front, is kept out of taskbars and window
// switching by not being managed at all, and takes the keyboard only when focus mode sets
// the focus on it. Its properties still say what it is (a utility window above the others,
// taking no input, without WM_TAKE_FOCUS), for a desktop that reads them.
// Click-through is the window's input shape (the Shape extension): an empty shape lets every
// click reach the window underneath, a rectangle takes the clicks that land on the pill.
#include "../platform.h"
#include "x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace nuvra::platform {
namespace {

class X11IslandWindow final : public IslandWindow {
 public:
  explicit X11IslandWindow(Display* display) : display_(display) {
    root_ = DefaultRootWindow(display_);
    netActiveWindow_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
    compositorSelection_ = XInternAtom(display_, selection.c_str(), False);
    int eventBase = 0, errorBase = 0;
    shape_ = XShapeQueryExtension(display_, &eventBase, &errorBase);
    int major = 0, minor = 0;
    // Monitors (XRRGetMonitors) came with version 1.5.
    randr_ = XRRQueryExtension(display_, &eventBase, &errorBase) && XRRQueryVersion(display_, &major, &minor) &&
             (major > 1 || (major == 1 && minor >= 5));
    XSelectInput(display_, root_, PropertyChangeMask);
  }
  ~X11IslandWindow() override { XCloseDisplay(display_); }

  // Read at every call: the toolkit makes the window anew when its page first loads.
  Window window() const { return static_cast<Window>(islandWindowHandle()); }

  std::optional<island::Rect> rect() override {
    drainEvents();
    if (rect_) return rect_;
    const Window w = window();
    if (!w) return std::nullopt;
    Window rootOut = None;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display_, w, &rootOut, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
    if (!rootChild_) {
      Window child = None;
      if (!XTranslateCoordinates(display_, w, root_, 0, 0, &x, &y, &child)) return std::nullopt;
    }
    const island::Rect r{x, y, x + static_cast<int>(width), y + static_cast<int>(height)};
    if (rootChild_) rect_ = r;  // kept up to date by the server's ConfigureNotify from now on
    return r;
  }

  std::vector<island::Monitor> monitors() override {
    std::vector<island::Monitor> out;
    if (!randr_) return out;
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
    if (!info) return out;
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& m = info[i];
      out.push_back({nameOf(m.name), {m.x, m.y, m.x + m.width, m.y + m.height}, 1.0, m.primary != 0});
    }
    XRRFreeMonitors(info);
    return out;
  }

  std::optional<Pointer> pointer() override {
    Window rootOut = None, child = None;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, root_, &rootOut, &child, &x, &y, &wx, &wy, &mask)) return std::nullopt;
    return Pointer{{x, y}, (mask & Button1Mask) != 0, (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0};
  }

  std::uint64_t foreground() override {
    drainEvents();
    if (active_) return *active_;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::uint64_t active = 0;
    if (XGetWindowProperty(display_, root_, netActiveWindow_, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                           &data) == Success &&
        data) {
      if (type == XA_WINDOW && format == 32 && items == 1) active = *reinterpret_cast<unsigned long*>(data);
      XFree(data);
    }
    if (type != None) {
      active_ = active;  // until the root says the property changed
      return active;
    }
    Window focus = None;  // no window manager: whoever holds the input focus
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus == None || focus == PointerRoot ? 0 : focus;
  }

  bool place(const island::Rect& r) override {
    const Window w = window();
    if (!w || r.width() <= 0 || r.height() <= 0) return false;
    rect_.reset();  // until the server confirms
    XMoveResizeWindow(display_, w, r.left, r.top, static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
    XRaiseWindow(display_, w);
    XFlush(display_);
    return true;
  }

  bool raise() override {
    const Window w = window();
    if (!w) return false;
    XRaiseWindow(display_, w);
    XFlush(display_);
    return true;
  }

  bool setInputRegion(const std::optional<island::Rect>& region) override {
    const Window w = window();
    if (!shape_ || !w) return false;
    XRectangle box{};
    int count = 0;
    if (region && region->width() > 0 && region->height() > 0) {
      box = {static_cast<short>(region->left), static_cast<short>(region->top),
             static_cast<unsigned short>(region->width()), static_cast<unsigned short>(region->height())};
      count = 1;
    }
    XShapeCombineRectangles(display_, w, ShapeInput, 0, 0, &box, count, ShapeSet, Unsorted);
    XFlush(display_);
    return true;
  }

  bool setDrawnRegion(const std::optional<island::Rect>& region) override {
    const Window w = window();
    if (!shape_ || !w) return false;
    // A compositing manager owns this selection while it blends the windows of the screen.
    const bool blended = XGetSelectionOwner(display_, compositorSelection_) != None;
    if (blended || !region) {
      XShapeCombineMask(display_, w, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
      XRectangle box{static_cast<short>(region->left), static_cast<short>(region->top),
                     static_cast<unsigned short>(std::max(0, region->width())),
                     static_cast<unsigned short>(std::max(0, region->height()))};
      XShapeCombineRectangles(display_, w, ShapeBounding, 0, 0, &box, box.width && box.height ? 1 : 0, ShapeSet,
                              Unsorted);
    }
    XFlush(display_);
    return true;
  }

  bool setFocusable(bool focusable) override {
    const Window w = window();
    if (!w) return false;
    XWMHints* hints = XGetWMHints(display_, w);
    XWMHints fresh{};
    XWMHints* h = hints ? hints : &fresh;
    h->flags |= InputHint;
    h->input = focusable ? True : False;
    XSetWMHints(display_, w, h);
    if (hints) XFree(hints);
    XSync(display_, False);  // before any request to activate it
    return true;
  }

  bool activate(std::uint64_t window) override {
    if (!window) return false;
    // Source 2 ("a pager"): the window manager honours it whatever its focus-stealing rules.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = netActiveWindow_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // The island is no window manager's to activate, and a manager may take a request for
    // the window it believes active already as done: the focus is set here too.
    XSetInputFocus(display_, static_cast<Window>(window), RevertToParent, CurrentTime);
    XFlush(display_);
    return true;
  }

 private:
  // What the server tells without being asked: the island's moves and resizes, and changes of
  // the active window. A pass of the monitor then costs one round trip (the pointer), not four.
  void drainEvents() {
    if (const Window w = window(); w != watched_) {
      watched_ = w;
      rect_.reset();
      rootChild_ = false;
      if (w) {
        XSelectInput(display_, w, StructureNotifyMask);
        Window rootOut = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        // An unmanaged window stays a child of the root: its ConfigureNotify is in root terms.
        if (XQueryTree(display_, w, &rootOut, &parent, &children, &count)) rootChild_ = parent == root_;
        if (children) XFree(children);
      }
    }
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == ConfigureNotify && e.xconfigure.window == watched_ && rootChild_) {
        const XConfigureEvent& c = e.xconfigure;
        rect_ = island::Rect{c.x, c.y, c.x + c.width, c.y + c.height};
      } else if (e.type == PropertyNotify && e.xproperty.window == root_ && e.xproperty.atom == netActiveWindow_) {
        active_.reset();
      } else if (e.type == DestroyNotify && e.xdestroywindow.window == watched_) {
        rect_.reset();
      }
    }
  }

  // Monitor names are atoms; each is looked up once.
  std::string nameOf(Atom atom) {
    if (auto it = names_.find(atom); it != names_.end()) return it->second;
    std::string name;
    if (char* text = XGetAtomName(display_, atom)) {
      name = text;
      XFree(text);
    }
    return names_[atom] = name;
  }

  Display* display_;
  Window watched_ = None;
  bool rootChild_ = false;
  std::optional<island::Rect> rect_;
  std::optional<std::uint64_t> active_;
  bool randr_ = false;
  std::map<Atom, std::string> names_;
  Window root_ = None;
  Atom netActiveWindow_ = None;
  Atom compositorSelection_ = None;
  bool shape_ = false;
};

}  // namespace

std::unique_ptr<IslandWindow> openIslandWindow() {
  Display* display = x11::openDisplay();
  if (!display) return nullptr;
  return std::make_unique<X11IslandWindow>(display);
}

void prepareIslandWindow(std::uint64_t handle) {
  if (!handle) return;
  Display* display = x11::openDisplay();
  if (!display) return;
  const Window window = static_cast<Window>(handle);
  // Without WM_TAKE_FOCUS a window that says it takes no input is never given the focus, not
  // even when clicked: the program the user types in keeps it.
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, window, &protocols, &count)) {
    const Atom takeFocus = XInternAtom(display, "WM_TAKE_FOCUS", False);
    std::vector<Atom> kept;
    for (int i = 0; i < count; ++i)
      if (protocols[i] != takeFocus) kept.push_back(protocols[i]);
    XFree(protocols);
    XSetWMProtocols(display, window, kept.data(), static_cast<int>(kept.size()));
  }
  XWMHints* hints = XGetWMHints(display, window);
  XWMHints fresh{};
  XWMHints* h = hints ? hints : &fresh;
  h->flags |= InputHint;
  h->input = False;
  XSetWMHints(display, window, h);
  if (hints) XFree(hints);
  // Read by the window manager when the window is mapped; the toolkit adds its own states to
  // these rather than replacing them.
  const Atom states[] = {XInternAtom(display, "_NET_WM_STATE_ABOVE", False),
                         XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                         XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(states), 3);
  const Atom utility = XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&utility), 1);
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace nuvra::platform
