// What the core needs from the operating system, behind functions that have one
// implementation per platform (linux/ now, windows/ later).
#pragma once

#include "island_geometry.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace nuvra::platform {

// The per-user application-data directory ("com.quorin.nuvra" under the user's data
// folder), or the NUVRA_DATA_DIR override. Empty when it cannot be resolved.
QString appDataDirectory();

// Creates the directory when missing; returns false when that fails.
bool ensureDirectory(const QString& path);

// A private per-user folder for sockets: $XDG_RUNTIME_DIR, else a folder of our own under
// the temporary folder that only this user can enter. Empty when neither can be had.
QString runtimeDirectory();

// An exclusive lock on a file, seen by every process of the machine whatever path they
// reach the file by. It lasts until the object is destroyed or the process ends in any way
// (a crash frees it too), and is not inherited by child processes.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // Replaces the file's contents; other processes may read them while the lock is held.
  virtual bool write(const QByteArray& contents) = 0;
};
// Takes the lock on `path` (created when missing) without waiting. Null when another
// process holds it, or when the file cannot be opened: then `error` says why.
std::unique_ptr<FileLock> tryLockFile(const QString& path, QString* error);

// Whether a tray icon's tooltip is shown by a label of this process that reads markup
// (an XEmbed tray) rather than handed to the desktop as text (a StatusNotifier host).
bool trayTooltipReadsMarkup();

// Makes "nuvra://" links open this executable, for the current user. Rewritten at every
// start, so a moved executable takes the links along. Answers an error text on failure.
QString registerLinkScheme(const QString& executable);

// Start with the system: whether it is on, and turning it on (the executable with
// "--autostart") or off. setAutostart answers 0 or the system's error number; turning off
// what is already off succeeds.
bool autostartEnabled();
int setAutostart(bool on, const QString& executable);
// A display name for this computer (the host name here); may be empty.
QString computerName();

// The island window's native handle (an X11 window id here), written once at start-up
// and read by the activity sampler and the island monitor. 0 = no island.
void setIslandWindowHandle(std::uint64_t handle);
std::uint64_t islandWindowHandle();

// The island window as the desktop lets any thread handle it: one object per thread that
// uses it, each with its own connection to the display. Every call answers false or null
// when the window or the display is gone; nothing here ever takes the keyboard focus.
//
// On Windows the same duties map to: rect → GetWindowRect; monitors → EnumDisplayMonitors; pointer → GetCursorPos with
// GetAsyncKeyState; foreground → GetForegroundWindow; place → SetWindowPos(HWND_TOPMOST,
// SWP_NOACTIVATE); raise → SetWindowPos(HWND_TOPMOST, SWP_NOMOVE|SWP_NOSIZE|SWP_NOACTIVATE);
// setInputRegion → WS_EX_LAYERED|WS_EX_TRANSPARENT added (no region) or removed (a region);
// setDrawnRegion → nothing (windows are always blended); setFocusable → WS_EX_NOACTIVATE
// removed or added; activate → SetForegroundWindow. prepareIslandWindow →
// WS_EX_NOACTIVATE|WS_EX_TOOLWINDOW.
class IslandWindow {
 public:
  struct Pointer {
    island::Point at;   // physical px on the desktop
    bool left = false;  // the main button is down
    bool any = false;   // some button is down
  };
  virtual ~IslandWindow() = default;
  // The window's rectangle on the desktop, physical px.
  virtual std::optional<island::Rect> rect() = 0;
  // The monitors as the display server has them now: names, rectangles, the primary one;
  // scales stay 1 (the toolkit knows them). Empty when the server cannot tell.
  virtual std::vector<island::Monitor> monitors() = 0;
  virtual std::optional<Pointer> pointer() = 0;
  // The window that has the keyboard (0: none, or the desktop cannot tell).
  virtual std::uint64_t foreground() = 0;
  // Moves the window, resizing it when the size differs, keeping it above the others.
  virtual bool place(const island::Rect& window) = 0;
  // Puts the window back above every other one (after another was raised).
  virtual bool raise() = 0;
  // Where the window takes the mouse, relative to its top-left: null lets every click
  // through to what lies underneath.
  virtual bool setInputRegion(const std::optional<island::Rect>& region) = 0;
  // Where the window is drawn at all, relative to its top-left, on a desktop that cannot blend
  // a window with what lies underneath (there, its transparent part would show as black):
  // null draws all of it. Where windows are blended, all of it is drawn whatever is asked.
  virtual bool setDrawnRegion(const std::optional<island::Rect>& region) = 0;
  // Whether the window manager may give the island the keyboard (while its form is open).
  virtual bool setFocusable(bool focusable) = 0;
  // Hands the keyboard to `window` the way a taskbar would.
  virtual bool activate(std::uint64_t window) = 0;
};

// A handle on the island window (whichever islandWindowHandle names at each call); null
// without a display.
std::unique_ptr<IslandWindow> openIslandWindow();
// Before the window is first shown, and again whenever the toolkit makes it anew: never offered the keyboard by the
// window manager, kept out of the taskbar, the pager and window switching, above the other windows.
void prepareIslandWindow(std::uint64_t handle);

// What the desktop says about the window in front and the user's input. A probe holds one
// connection to the display, opened when it is made and kept for its life: each thread that
// samples makes one probe, once, and never shares it.
class DesktopProbe {
 public:
  struct Foreground {
    std::uint64_t window = 0;  // 0: no foreground window
    std::uint32_t pid = 0;     // 0: the window names no process
    QString title;             // decoded, invalid sequences replaced; empty when none
  };
  virtual ~DesktopProbe() = default;
  virtual Foreground foreground() = 0;
  // The file name (no folder) of a process's executable; null when it cannot be read.
  virtual QString executableName(std::uint32_t pid) = 0;
  // Milliseconds since the last keyboard or mouse input; nullopt when the desktop cannot tell.
  virtual std::optional<std::uint64_t> idleMs() = 0;
  // False when the desktop shows this process no windows at all (no X display).
  virtual bool seesWindows() const { return true; }
};

// A probe of this desktop. Without a display it still answers: no window, no idle time.
std::unique_ptr<DesktopProbe> openDesktopProbe();

// Whether a process with this id still runs (one of another user's counts too).
bool processExists(std::int64_t pid);
// Ends this process at once with `code`: no destructors, no exit handlers. For the quit
// watchdog, when the documents did not finish their part in time.
[[noreturn]] void exitNow(int code);

// Closes every descriptor above stderr that this process inherited. A copy started by a
// restart would otherwise hold the old process's sockets (its DevTools port, say).
void closeInheritedDescriptors();
// Lets the process keep freed memory for reuse instead of handing every large block back
// to the system: query answers of several megabytes are built and freed again and again,
// and re-faulting fresh pages for each cost more than building them.
void keepFreedMemoryForReuse();

// Names the calling thread for tools that list a process's threads (15 characters at most).
void nameThisThread(const char* name);

// Before the GUI starts: what the web engine needs on this machine (no sandbox as root,
// software rendering without a GPU, for the pages and for Qt's own drawing). Leaves any
// value the user set alone. The machine has a GPU when it has a render node (/dev/dri);
// the second form takes that answer as given.
void prepareWebEngineEnvironment();
void prepareWebEngineEnvironment(bool hasGpu);

}  // namespace nuvra::platform
