/*
 * Tests IslandControl by calling its main-thread commands and its monitor passes against a fake
 * desktop, then comparing what reached that desktop and the documents. A Desktop holds the window
 * rectangle, the pointer and the front window, plus a log of calls. Every FakeIslandWindow the
 * control opens writes into that one Desktop, so handles opened on different threads see the same
 * state. The fixture records emitted events as "window event payload" strings and answers the
 * host's show and keyboard requests by logging them. Most tests call ready() first, change the
 * desktop, call pass() themselves and then take the logs, which empties them for the next step.
 */
#include "island_control.h"

#include "../bridge/bridge.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

using nuvra::focus::IslandControl;
using nuvra::focus::kPlacementEvery;
using nuvra::platform::IslandWindow;
using nuvra::platform::island::Geometry;
using nuvra::platform::island::Monitor;
using nuvra::platform::island::Point;
using nuvra::platform::island::Rect;
using nuvra::platform::island::SavedPosition;
using Calls = std::vector<std::string>;
using Events = std::vector<std::string>;

namespace nuvra::platform::island {
// gtest finds this through argument-dependent lookup, so it has to sit in Rect's own namespace;
// failed comparisons then print a Rect as {left,top,right,bottom} instead of raw bytes.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
}  // namespace nuvra::platform::island

namespace {

// Distinct nonzero window handles. The control compares them only with each other and with zero,
// which the tests use for no window in front.
constexpr std::uint64_t kIsland = 0x2600007;
constexpr std::uint64_t kEditor = 0x1c00004;
constexpr std::uint64_t kBrowser = 0x1e00012;
constexpr std::uint64_t kTerminal = 0x2200003;

// The island document's geometry: a 488 × 466 window, the form-sized panel 12 px below its top.
const Geometry kGeometry{488, 466, 12, 372, 166};
// The trailing flag marks the primary monitor: the recenter case that lists kWide first still
// lands on the laptop, which is the one with the flag set.
const Monitor kLaptop{"HDMI-1", {0, 0, 1920, 1080}, 1, true};
// 2560 × 1440 physical px at scale 1.5, to the right of the laptop. A window sized by kGeometry is
// 488 × 1.5 = 732 by 466 × 1.5 = 699 here.
const Monitor kWide{"DP-1", {1920, 0, 4480, 1440}, 1.5, false};
const Monitor kLaptopZoomed{"HDMI-1", {0, 0, 1920, 1080}, 1.25, true};
// Lies left of the laptop at negative x. It is used for a saved spot whose monitor is missing at
// first and comes back later.
const Monitor kSide{"VGA-9", {-1280, 0, 0, 1024}, 1, false};

// Where the toolkit first puts the window, and where the placement puts it on the laptop.
const Rect kLaptopCentre{716, 0, 1204, 466};
// Physical points with the window at kLaptopCentre.
const Point kOffTheWindow{100, 700};
// Relative to the window's top-left this is (84, 300), below the expanded hit's bottom edge at
// 136.
const Point kTransparent{800, 300};  // inside the window, below every shape of the pill
// Relative to the window this is (184, 30), inside kCompactHit's 138..350 by 12..48.
const Point kOnCompact{900, 30};
// Relative to the window this is (384, 100): inside kExpandedHit's 44..444 but right of the
// compact pill's edge at 350.
const Point kOnExpandedOnly{1100, 100};  // on the expanded pill, outside the compact one

// 1280 px right of DP-1's left edge, 100 px down: a 732 × 699 window at 1.5.
const SavedPosition kOnWide{"DP-1", 1280, 100};
// A saved x is the window's horizontal centre and y is its top, both measured from the monitor's
// top-left. So the centre is 1920 + 1280 = 3200, left is 3200 − 366 = 2834, right is 3566 and
// bottom is 100 + 699 = 799. The same rule gives kLaptopCentre: 960 − 244 = 716.
const Rect kAtTheWideSpot{2834, 100, 3566, 799};

// What the island document sends as the hit rectangle (logical px from the window's top-left).
const Rect kCompactHit{138, 12, 350, 48};
// Both hits are centred in the 488 px window (138 + 350 = 44 + 444 = 488) and start at the 12 px
// top padding.
const Rect kExpandedHit{44, 12, 444, 136};

// Writes a rectangle in the same form as PrintTo, so expected strings compare equal to the strings
// the fake logs.
std::string text(const Rect& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "}";
}
// These helpers build exactly the strings FakeIslandWindow records, so every expectation can be a
// plain list of strings.
std::string place(const Rect& r) { return "place " + text(r); }
std::string region(const std::optional<Rect>& r) { return "region " + (r ? text(*r) : std::string("none")); }
std::string activate(std::uint64_t window) { return "activate " + std::to_string(window); }

// The emit lambda turns a bool payload into true or false, so this matches a hover event sent to
// the island window.
std::string hover(bool on) { return std::string("island island-hover ") + (on ? "true" : "false"); }
// QJsonObject keeps its keys sorted, so the compact text always reads device, x, y. That is the
// same text the emit lambda produces from the control's real payload.
std::string moved(const char* device, int x, int y) {
  return "main island-moved " + QJsonDocument(QJsonObject{{"device", device}, {"x", x}, {"y", y}})
                                    .toJson(QJsonDocument::Compact)
                                    .toStdString();
}

// The desktop the island lives on, shared by every handle the control opens (one per
// thread): the window's rectangle, the pointer, the window in front, and what was done.
struct Desktop {
  // One mutex guards every field, because the test thread and whatever threads the control's
  // handles run on all touch the same Desktop.
  mutable std::mutex mutex;
  std::optional<Rect> window = kLaptopCentre;  // null: the window cannot be read
  // Starts off the window with no button held. Null makes the fake report the pointer as
  // unreadable.
  std::optional<IslandWindow::Pointer> pointer = IslandWindow::Pointer{kOffTheWindow};
  // Zero means no window is in front.
  std::uint64_t front = 0;
  // When false, the fixture's opener returns null, as if no display could be reached.
  bool displayOpens = true;
  // Counts successful opens only. NothingHappensWithoutAWindow expects it to stay at zero.
  int opened = 0;
  Calls calls;

  void record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  // Hands back the log and clears it, so each check sees only the calls made since the previous
  // take.
  Calls take() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
  // type_identity_t stops T from being deduced from the value, so T comes from the member pointer
  // alone. This lets set(&Desktop::window, std::nullopt) convert the nullopt instead of failing to
  // deduce.
  template <typename T>
  void set(T Desktop::*field, std::type_identity_t<T> value) {
    std::lock_guard lock(mutex);
    this->*field = std::move(value);
  }
  // press gives the pointer a held button; the flag picks the left button or the other one.
  // release gives only the point and leaves the remaining fields at their defaults, which the drag
  // tests treat as letting go.
  void press(Point at, bool left = true) { set(&Desktop::pointer, {IslandWindow::Pointer{at, left, true}}); }
  void release(Point at) { set(&Desktop::pointer, {IslandWindow::Pointer{at}}); }
  std::optional<Rect> rect() const {
    std::lock_guard lock(mutex);
    return window;
  }
  // Returns the origin when the pointer is unreadable, so letGo still has a point to release at.
  Point at() const {
    std::lock_guard lock(mutex);
    return pointer ? pointer->at : Point{};
  }
};

// Every override works on the shared Desktop. monitors() returns an empty list, so in these tests
// the monitors come only from setMonitors.
class FakeIslandWindow final : public IslandWindow {
 public:
  explicit FakeIslandWindow(Desktop& desktop) : d_(desktop) {}
  std::vector<Monitor> monitors() override { return {}; }
  std::optional<Rect> rect() override { return d_.rect(); }
  std::optional<Pointer> pointer() override {
    std::lock_guard lock(d_.mutex);
    return d_.pointer;
  }
  std::uint64_t foreground() override {
    std::lock_guard lock(d_.mutex);
    return d_.front;
  }
  // The lock is held across the check, the update and the log, so a reader never sees the new
  // rectangle without its place call, or the reverse.
  bool place(const Rect& window) override {
    std::lock_guard lock(d_.mutex);
    if (!d_.window) return false;  // the window is gone
    d_.window = window;
    d_.calls.push_back(::place(window));
    return true;
  }
  // Only logs. Raising does not change the fake's rectangle or its front window.
  bool raise() override {
    d_.record("raise");
    return true;
  }
  // A null region is logged as none. The hover tests pair it with clickThrough() returning true.
  bool setInputRegion(const std::optional<Rect>& r) override {
    d_.record(region(r));
    return true;
  }
  // Drawn-region calls are not logged, so no expectation ever lists them.
  bool setDrawnRegion(const std::optional<Rect>&) override { return true; }
  bool setFocusable(bool focusable) override {
    d_.record(focusable ? "focusable on" : "focusable off");
    return true;
  }
  // Also moves front to the activated window, so a later foreground() reports it. The focus tests
  // rely on this when the island has just taken the keyboard.
  bool activate(std::uint64_t window) override {
    std::lock_guard lock(d_.mutex);
    d_.front = window;
    d_.calls.push_back(::activate(window));
    return true;
  }

 private:
  Desktop& d_;
};

// islandHandle is passed as a plain function pointer, which cannot capture, so the handle lives in
// a global. The fixture sets it to kIsland and clears it on teardown; setting it to 0 means there
// is no island window.
std::atomic<std::uint64_t> gHandle{0};
std::uint64_t islandHandle() { return gHandle; }

class IslandFixture : public ::testing::Test {
 protected:
  // The host's show callback calls setShown before returning, so the control sees its shown state
  // change within its own show() call.
  IslandFixture() {
    gHandle = kIsland;
    island.setMonitors({kLaptop});
    island.setHost({[this](bool show) {
                      desk.record(show ? "show" : "hide");
                      island.setShown(show);  // the toolkit's show event, delivered at once
                    },
                    [this](bool focusable) { desk.record(focusable ? "page keyboard on" : "page keyboard off"); }});
  }
  ~IslandFixture() override { gHandle = 0; }

  // The island document has loaded and the island is on.
  void ready() {
    island.config(kGeometry);
    island.show(true);
    island.hit(kCompactHit, false, true);
    // Drops the calls and events made while getting ready, so each test starts from empty logs.
    takeAll();
  }
  void takeAll() {
    desk.take();
    takeEvents();
  }
  Events takeEvents() {
    std::lock_guard lock(eventsMutex);
    return std::exchange(events, {});
  }
  // The tests run passes themselves rather than waiting on a timer, so each pass happens at a
  // known step.
  void passes(int n, bool woke = false) {
    for (int i = 0; i < n; ++i) island.pass(woke);
  }
  // The calls of one kind ("place", "region"…).
  static Calls only(const Calls& calls, const std::string& kind) {
    Calls out;
    // rfind(…, 0) == 0 is a prefix test. The trailing space keeps a kind from matching a longer
    // word that starts with it.
    for (const std::string& c : calls)
      if (c.rfind(kind + " ", 0) == 0) out.push_back(c);
    return out;
  }
  // Ends a drag by letting go of the button where the pointer is.
  void letGo() {
    // Releasing where the pointer already is leaves the window where the drag put it. joinDrag
    // then waits, so the test reads the settled rectangle and the settling calls.
    desk.release(desk.at());
    island.joinDrag();
  }

  // desk and events are declared before island, so they are built before the control can call its
  // lambdas. They are also destroyed after it, so the control's destructor can still end a drag
  // that touches the desk.
  Desktop desk;
  std::mutex eventsMutex;
  Events events;
  IslandControl island{[this]() -> std::unique_ptr<IslandWindow> {
                         std::lock_guard lock(desk.mutex);
                         // Returns before counting, so a display that cannot open leaves opened at
                         // zero.
                         if (!desk.displayOpens) return nullptr;
                         ++desk.opened;
                         return std::make_unique<FakeIslandWindow>(desk);
                       },
                       [this](const QString& window, const QString& event, const QJsonValue& payload) {
                         // Bool payloads print as true or false; anything else prints as a compact
                         // object, matching hover() and moved().
                         const std::string value =
                             payload.isBool()
                                 ? (payload.toBool() ? "true" : "false")
                                 : QJsonDocument(payload.toObject()).toJson(QJsonDocument::Compact).toStdString();
                         std::lock_guard lock(eventsMutex);
                         events.push_back(window.toStdString() + " " + event.toStdString() + " " + value);
                       },
                       &islandHandle};
};

using Hovering = IslandFixture;
using StayingAbove = IslandFixture;
using FollowingMonitors = IslandFixture;
using Dragging = IslandFixture;
using FocusMode = IslandFixture;
using Unready = IslandFixture;

// ---- hover and click-through, pass after pass ----

struct HoverStep {
  const char* name;
  std::function<void(IslandControl&)> before;  // what the island document or the toolkit did
  // Where the pointer is, and what it holds, for this step's single pass.
  IslandWindow::Pointer pointer;
  // The desktop calls expected from this one pass, in order.
  Calls calls;
  Events events;
  // The click-through state expected after the pass.
  bool clickThrough;
};

// Each step builds on the state left by the one before it, so the order of the list matters.
TEST_F(Hovering, TakesClicksOnlyOnThePillAndTellsTheIslandWhenTheHoverChanges) {
  // Turns a hit rectangle into a step action, standing in for what the island document sends.
  const auto hitOf = [](Rect r, bool full, bool resync) { return [=](IslandControl& c) { c.hit(r, full, resync); }; };
  // A region call or hover event appears only when its value changes, except after a resync or a
  // remade window. The first step reports hover false even though nothing changed, because the
  // last hover starts as not yet told.
  const std::vector<HoverStep> steps = {
      {"off_the_window", {}, {kOffTheWindow}, {region(std::nullopt)}, {hover(false)}, true},
      {"still_off_the_window", {}, {kOffTheWindow}, {}, {}, true},
      {"on_the_transparent_part", {}, {kTransparent}, {}, {}, true},
      {"onto_the_pill", {}, {kOnCompact}, {region(kCompactHit)}, {hover(true)}, false},
      {"still_on_the_pill", {}, {{kOnCompact.x + 100, kOnCompact.y + 10}}, {}, {}, false},
      {"the_pill_expanded", hitOf(kExpandedHit, false, false), {kOnExpandedOnly}, {region(kExpandedHit)}, {}, false},
      {"a_menu_opened_the_whole_window_takes_clicks",
       hitOf(kExpandedHit, true, false),
       {kTransparent},
       {region(Rect{0, 0, 488, 466})},
       {},
       false},
      {"the_menu_closed_with_the_pointer_below",
       hitOf(kExpandedHit, false, false),
       {kTransparent},
       {region(std::nullopt)},
       {hover(false)},
       true},
      // A drag in another program passing over the pill: the island stays out of it.
      {"left_button_held_from_elsewhere_over_the_pill", {}, {kOnExpandedOnly, true, true}, {}, {}, true},
      {"right_button_held_from_elsewhere_over_the_pill", {}, {kOnExpandedOnly, false, true}, {}, {}, true},
      {"released_over_the_pill", {}, {kOnExpandedOnly}, {region(kExpandedHit)}, {hover(true)}, false},
      // Pressed on the pill and dragged away: the pill keeps the press, the hover follows.
      {"held_from_the_pill_to_outside", {}, {kOffTheWindow, true, true}, {}, {hover(false)}, false},
      {"released_outside", {}, {kOffTheWindow}, {region(std::nullopt)}, {}, true},
      {"resync_tells_the_hover_again", hitOf(kCompactHit, false, true), {kOffTheWindow}, {}, {hover(false)}, true},
      {"a_new_window_gets_its_region_and_the_hover_again",
       [](IslandControl& c) { c.windowRemade(); },
       {kOffTheWindow},
       {region(std::nullopt)},
       {hover(false)},
       true},
  };
  ready();
  for (const HoverStep& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.before) step.before(island);
    // The pointer is set after the step's action and before the pass, so the pass sees both.
    desk.set(&Desktop::pointer, {step.pointer});
    island.pass(false);
    EXPECT_EQ(desk.take(), step.calls);
    EXPECT_EQ(takeEvents(), step.events);
    EXPECT_EQ(island.clickThrough(), step.clickThrough);
  }
}

// Checks that the hit rectangle is scaled by the window's monitor (1.5 here) and that the region's
// left and top edges count as on the pill while its right and bottom edges do not.
TEST_F(Hovering, MeasuresThePillAtTheScaleTheWindowIsDrawnAt) {
  struct Step {
    const char* name;
    Point at;
    bool hover;
    Calls calls;
  };
  // At 1.5 the compact pill is 318 × 54 px, 207 px right of and 18 px below the window's
  // top-left (2834, 100): from (3041, 118) to (3359, 172), left and top inclusive.
  const Rect pill{207, 18, 525, 72};
  // Calls show up only when the region changes. bottom_right_corner keeps the region
  // top_left_corner set and logs nothing, and after just_right clears it, the other outside steps
  // log nothing either.
  const std::vector<Step> steps = {
      {"top_left_corner", {3041, 118}, true, {region(pill)}},
      {"bottom_right_corner", {3358, 171}, true, {}},
      {"just_right", {3359, 171}, false, {region(std::nullopt)}},
      {"just_below", {3041, 172}, false, {}},
      {"just_left", {3040, 150}, false, {}},
      {"just_above", {3100, 117}, false, {}},
      {"inside", {3100, 150}, true, {region(pill)}},
  };
  // Putting the window on DP-1 before ready() lets config place it straight at the saved spot on
  // the 1.5 monitor.
  island.setMonitors({kLaptop, kWide});
  island.place(kOnWide, false);
  ready();
  ASSERT_EQ(desk.rect(), kAtTheWideSpot);
  // One pass sets the first region and hover, and takeAll drops them, so each step shows only its
  // own change.
  island.pass(false);
  takeAll();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    desk.release(step.at);
    island.pass(false);
    EXPECT_EQ(desk.take(), step.calls);
    EXPECT_EQ(island.clickThrough(), !step.hover);
  }
}

// Hiding must freeze the monitor pass, and showing must report the hover again.
TEST_F(Hovering, AHiddenIslandDoesNothingAndStartsAfreshWhenShownAgain) {
  ready();
  desk.set(&Desktop::front, kEditor);
  desk.release(kOnCompact);
  island.pass(false);
  island.show(false);
  // The pass raised the window because the editor had come to the front and set the compact
  // region; hiding then logged hide through the host.
  EXPECT_EQ(desk.take(), (Calls{"raise", region(kCompactHit), "hide"}));
  EXPECT_EQ(takeEvents(), Events{hover(true)});

  desk.release(kOffTheWindow);
  island.setMonitors({kLaptopZoomed});  // not even the placement check moves it
  // Three rounds of 33 passes, each with a different front window and with the monitor rescaled.
  // Hidden, the island neither raises, places nor reports.
  for (std::uint64_t front : {kBrowser, kTerminal, kEditor}) {
    desk.set(&Desktop::front, front);
    passes(int(kPlacementEvery));
  }
  EXPECT_EQ(desk.take(), Calls{});
  EXPECT_EQ(takeEvents(), Events{});

  // Back over the pill: the island is told again, though the hover is what it was.
  island.setMonitors({kLaptop});
  island.show(true);
  desk.release(kOnCompact);
  island.pass(false);
  // No region call appears, because the compact region set before hiding is still what the pass
  // wants.
  EXPECT_EQ(desk.take(), (Calls{"show", "raise"}));
  EXPECT_EQ(takeEvents(), Events{hover(true)});
}

// ---- staying above ----

TEST_F(StayingAbove, RaisesItselfWhenAnotherWindowComesToTheFrontWhileShown) {
  // raised: whether the step's pass should log exactly one raise.
  struct Step {
    const char* name;
    std::function<void(IslandControl&)> before;
    std::uint64_t front;
    bool raised;
  };
  const std::vector<Step> steps = {
      {"the_editor_comes_to_the_front", {}, kEditor, true},
      {"the_editor_stays_in_front", {}, kEditor, false},
      {"the_browser_comes_to_the_front", {}, kBrowser, true},
      {"nothing_in_front", {}, 0, true},
      {"hidden_while_the_terminal_comes_to_the_front", [](IslandControl& c) { c.show(false); }, kTerminal, false},
      {"shown_again_with_the_same_window_in_front", [](IslandControl& c) { c.show(true); }, kTerminal, false},
      {"a_new_window_is_raised_over_what_is_in_front", [](IslandControl& c) { c.windowRemade(); }, kTerminal, true},
  };
  ready();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.before) step.before(island);
    // Taking the log after the step's action drops show's own calls, so only the pass's raises are
    // counted.
    desk.take();
    desk.set(&Desktop::front, step.front);
    island.pass(false);
    const Calls calls = desk.take();
    // Only raises are counted; any other calls from the pass are ignored.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "raise"), step.raised ? 1 : 0);
  }
}

// ---- following the monitors ----

struct CheckCase {
  const char* name;
  // Monitors before the check, and below them the monitors at the time of the check.
  std::vector<Monitor> before;
  std::optional<SavedPosition> saved;
  bool pinned;
  std::optional<Rect> movedTo;  // where something else put the window meanwhile
  std::vector<Monitor> after;
  // Calls and events expected from the single woken pass.
  Calls calls;
  Events events;
};

// Names each case in gtest output instead of dumping its bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class PlacementCheck : public IslandFixture, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(PlacementCheck, FollowsTheMonitors) {
  const CheckCase& c = GetParam();
  island.setMonitors(c.before);
  ready();
  island.place(c.saved, c.pinned);
  // One pass settles the region and hover, and takeAll drops them, so only the check's own work is
  // compared.
  island.pass(false);
  takeAll();
  if (c.movedTo) desk.set(&Desktop::window, c.movedTo);
  island.setMonitors(c.after);
  // The woke flag forces the placement check on this very pass.
  island.pass(true);
  EXPECT_EQ(desk.take(), c.calls);
  EXPECT_EQ(takeEvents(), c.events);
}

// Across these cases, a raise comes with a change in the monitor list but not with a moved window
// alone, and pinned windows go back without reporting. For the rescale, 960 − 610 / 2 = 655 and
// 655 + 610 = 1265. Keeping the centre at 233 would put the top near −58, so it is held at −10 and
// the scaled 15 px padding leaves the panel 5 px below the top.
INSTANTIATE_TEST_SUITE_P(
    Island, PlacementCheck,
    ::testing::Values(CheckCase{"nothing_changed", {kLaptop}, std::nullopt, false, std::nullopt, {kLaptop}, {}, {}},
                      CheckCase{"a_monitor_plugged_in_raises_it",
                                {kLaptop},
                                std::nullopt,
                                false,
                                std::nullopt,
                                {kLaptop, kWide},
                                {"raise"},
                                {}},
                      CheckCase{"its_monitor_unplugged",
                                {kLaptop, kWide},
                                kOnWide,
                                false,
                                std::nullopt,
                                {kLaptop},
                                {place(kLaptopCentre), "raise"},
                                {moved("HDMI-1", 960, 0)}},
                      // Around the same centre (960, 233) at 610 × 583, then held 5 px below the top.
                      CheckCase{"its_monitor_rescaled",
                                {kLaptop},
                                std::nullopt,
                                false,
                                std::nullopt,
                                {kLaptopZoomed},
                                {place({655, -10, 1265, 573}), "raise"},
                                {moved("HDMI-1", 960, -10)}},
                      CheckCase{"put_off_every_monitor",
                                {kLaptop, kWide},
                                std::nullopt,
                                false,
                                Rect{5000, 2000, 5488, 2466},
                                {kLaptop, kWide},
                                {place(kLaptopCentre)},
                                {moved("HDMI-1", 960, 0)}},
                      CheckCase{"pinned_and_moved_goes_back_quietly",
                                {kLaptop},
                                std::nullopt,
                                true,
                                Rect{100, 200, 588, 666},
                                {kLaptop},
                                {place(kLaptopCentre)},
                                {}},
                      CheckCase{"pinned_and_rescaled_goes_to_the_new_top_centre_quietly",
                                {kLaptop},
                                std::nullopt,
                                true,
                                std::nullopt,
                                {kLaptopZoomed},
                                {place({655, 0, 1265, 583}), "raise"},
                                {}},
                      CheckCase{"on_a_scaled_monitor_where_it_belongs",
                                {kLaptop, kWide},
                                kOnWide,
                                false,
                                std::nullopt,
                                {kLaptop, kWide},
                                {},
                                {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ready() makes no pass, so the first trigger's 32 quiet passes plus one bring the count to
// exactly 33.
TEST_F(FollowingMonitors, ChecksThePlacementEvery33rdPassOnWakeAndOnShow) {
  struct Trigger {
    const char* name;
    int quietPasses;  // passes before it that leave the window where it is
    std::function<void()> act;
  };
  // The pass count starts with the first trigger: it has to come first.
  const std::vector<Trigger> triggers = {
      {"pass_33", int(kPlacementEvery) - 1, [this] { island.pass(false); }},
      {"waking", 0, [this] { island.pass(true); }},
      {"showing", 0,
       [this] {
         island.show(false);
         island.show(true);
       }},
  };
  island.setMonitors({kLaptop, kWide});
  ready();
  for (const Trigger& t : triggers) {
    SCOPED_TRACE(t.name);
    // Each trigger starts on the DP-1 spot and then loses DP-1, so the check has to move the
    // window back to the laptop.
    island.place(kOnWide, false);
    ASSERT_EQ(desk.rect(), kAtTheWideSpot);
    island.setMonitors({kLaptop});
    takeAll();
    // The quiet passes show that nothing is placed before the trigger fires.
    passes(t.quietPasses);
    EXPECT_EQ(only(desk.take(), "place"), Calls{});
    t.act();
    EXPECT_EQ(only(desk.take(), "place"), Calls{place(kLaptopCentre)});
    const Events events = takeEvents();
    // Only the last event is checked, because hover events may come before the move report.
    EXPECT_TRUE(!events.empty() && events.back() == moved("HDMI-1", 960, 0));
    // Brings DP-1 back so that the next trigger's place() can reach the wide spot again.
    island.setMonitors({kLaptop, kWide});
  }
}

// ---- island_config and island_place ----

struct PlaceCase {
  const char* name;
  std::vector<Monitor> monitors;
  std::optional<SavedPosition> saved;
  bool pinned;
  // When true, island_place arrives before the geometry is known.
  bool beforeConfig;  // island_place came before the document's island_config
  Calls calls;
  Events events;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class Placing : public IslandFixture, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(Placing, PutsTheWindowWhereItWasLeft) {
  const PlaceCase& c = GetParam();
  island.setMonitors(c.monitors);
  // Without a geometry, place only records the spot; config then uses it for the first and only
  // placement.
  if (c.beforeConfig) {
    island.place(c.saved, c.pinned);
    EXPECT_EQ(desk.take(), Calls{});
    island.config(kGeometry);
  } else {
    // With no spot recorded yet, config alone puts the window at the laptop's top centre.
    island.config(kGeometry);
    EXPECT_EQ(desk.take(), Calls{place(kLaptopCentre)});
    island.place(c.saved, c.pinned);
  }
  EXPECT_EQ(desk.take(), c.calls);
  EXPECT_EQ(takeEvents(), c.events);
}

// saved_spot gives 300 − 244 = 56 and 200 + 466 = 666. In saved_spot_off_the_edge, a centre of
// 1900 would put the right edge at 2144, past 1920, so the window goes to the top centre and the
// new spot is reported. saved_monitor_absent also goes to the top centre but reports nothing.
INSTANTIATE_TEST_SUITE_P(
    Island, Placing,
    ::testing::Values(
        PlaceCase{
            "saved_spot", {kLaptop}, SavedPosition{"HDMI-1", 300, 200}, false, false, {place({56, 200, 544, 666})}, {}},
        PlaceCase{"saved_spot_known_before_the_geometry",
                  {kLaptop},
                  SavedPosition{"HDMI-1", 300, 200},
                  false,
                  true,
                  {place({56, 200, 544, 666})},
                  {}},
        PlaceCase{
            "saved_spot_on_a_scaled_monitor", {kLaptop, kWide}, kOnWide, false, false, {place(kAtTheWideSpot)}, {}},
        PlaceCase{"saved_monitor_absent",
                  {kLaptop},
                  SavedPosition{"VGA-9", 300, 200},
                  false,
                  false,
                  {place(kLaptopCentre)},
                  {}},
        PlaceCase{"pinned", {kLaptop}, SavedPosition{"HDMI-1", 300, 200}, true, false, {place(kLaptopCentre)}, {}},
        // Pinned to the top centre of the monitor it was saved on.
        PlaceCase{
            "pinned_before_the_geometry", {kLaptop, kWide}, kOnWide, true, true, {place({2834, 0, 3566, 699})}, {}},
        PlaceCase{"saved_spot_off_the_edge",
                  {kLaptop},
                  SavedPosition{"HDMI-1", 1900, 200},
                  false,
                  false,
                  {place(kLaptopCentre)},
                  {moved("HDMI-1", 960, 0)}},
        PlaceCase{"nothing_saved", {kLaptop, kWide}, std::nullopt, false, false, {place(kLaptopCentre)}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FollowingMonitors, ASpotOnAMonitorThatIsGoneIsKeptForItsReturn) {
  ready();
  // VGA-9 is not among the monitors, so the window stays at the laptop's top centre. The only
  // event is the first hover, and no move is reported that would replace the saved spot.
  island.place(SavedPosition{"VGA-9", 640, 300}, false);
  passes(int(kPlacementEvery));
  EXPECT_EQ(desk.rect(), kLaptopCentre);
  EXPECT_EQ(takeEvents(), Events{hover(false)});

  island.setMonitors({kLaptop, kSide});
  island.config(kGeometry);  // the island document loaded again
  // The spot was kept: centre −1280 + 640 = −640, so left is −640 − 244 = −884 and right is −396,
  // with top 300 and bottom 766.
  EXPECT_EQ(desk.rect(), (Rect{-884, 300, -396, 766}));
}

// ---- island_recenter ----

struct RecenterCase {
  const char* name;
  std::vector<Monitor> monitors;
  // The rectangle the window has when recenter is called; null makes it unreadable.
  std::optional<Rect> window;
  Calls calls;
  Events events;
};

void PrintTo(const RecenterCase& c, std::ostream* os) { *os << c.name; }

class Recentering : public IslandFixture, public ::testing::WithParamInterface<RecenterCase> {};

TEST_P(Recentering, PutsItAtTheTopCentreOfItsMonitor) {
  const RecenterCase& c = GetParam();
  island.setMonitors(c.monitors);
  island.config(kGeometry);
  takeAll();
  // The window is set after config, so recenter starts from a rectangle the control did not place
  // itself.
  desk.set(&Desktop::window, c.window);
  island.recenter();
  EXPECT_EQ(desk.take(), c.calls);
  EXPECT_EQ(takeEvents(), c.events);
}

// A 732 px window centred at 2866 lies on DP-1 and is moved so its centre is at 3200. One at
// 600..1332 is centred at 966, on the laptop, so it is shrunk back to 488 px. A window off every
// monitor goes to the primary monitor even when it is listed second. An unreadable window changes
// nothing.
INSTANTIATE_TEST_SUITE_P(Island, Recentering,
                         ::testing::Values(RecenterCase{"on_a_scaled_monitor",
                                                        {kLaptop, kWide},
                                                        Rect{2500, 300, 3232, 999},
                                                        {place({2834, 0, 3566, 699})},
                                                        {moved("DP-1", 1280, 0)}},
                                           RecenterCase{"sized_for_another_monitor",
                                                        {kLaptop, kWide},
                                                        Rect{600, 300, 1332, 999},
                                                        {place(kLaptopCentre)},
                                                        {moved("HDMI-1", 960, 0)}},
                                           RecenterCase{"off_every_monitor_goes_to_the_primary",
                                                        {kWide, kLaptop},
                                                        Rect{-3000, -3000, -2512, -2534},
                                                        {place(kLaptopCentre)},
                                                        {moved("HDMI-1", 960, 0)}},
                                           RecenterCase{"window_unreadable", {kLaptop}, std::nullopt, {}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- dragging ----

TEST_F(Dragging, FollowsThePointerClampedToItsMonitorAndSettlesOnRelease) {
  struct Step {
    const char* name;
    Point pointer;
    Rect window;
  };
  // The pointer takes the window 184 px right of and 30 px below its top-left.
  const std::vector<Step> steps = {
      {"down_the_laptop", {600, 500}, {416, 470, 904, 936}},
      {"up_against_the_top", {300, 10}, {116, -8, 604, 458}},          // the panel 4 px below it
      {"past_the_right_edge", {1900, 500}, {1482, 470, 1970, 936}},    // the panel 8 px inside
      {"onto_the_wide_monitor", {2500, 300}, {2316, 270, 2804, 736}},  // not resized yet
  };
  // The editor is put in front before the drag so that a browser coming forward during the drag is
  // a change the pass can notice afterwards.
  island.setMonitors({kLaptop, kWide});
  ready();
  desk.set(&Desktop::front, kEditor);
  island.pass(false);
  takeAll();

  // Grabbing at kOnCompact (900, 30) with the window at (716, 0) gives the (184, 30) offset. The
  // top step would put the window at 10 − 30 = −20, but it is clamped to −8. In the right-edge
  // step, the 372 px panel sits 58..430 inside the window, so a left edge of 1482 puts the panel's
  // right edge at 1912, 8 px inside 1920.
  desk.press(kOnCompact);
  ASSERT_TRUE(island.dragStart());
  Calls expected;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    desk.press(step.pointer);
    // The drag loop moves the window on its own, so the test polls until the rectangle arrives.
    EXPECT_TRUE(nuvra::test::waitUntil([&] { return desk.rect() == step.window; }));
    expected.push_back(place(step.window));
  }
  // The monitor stands still meanwhile, even with another window in front.
  desk.set(&Desktop::front, kBrowser);
  // Woken passes with a new front window: none may place or raise while the drag is running.
  passes(int(kPlacementEvery), true);
  EXPECT_EQ(desk.take(), expected);

  // Sized for 1.5 around its centre (2560, 503).
  letGo();
  // The centre is (2316 + 244, 270 + 233) = (2560, 503). At 1.5 that gives left 2560 − 366 = 2194
  // and top 503 − 349.5 = 153.5, rounded to 154. The report gives x as 2560 − 1920 = 640.
  EXPECT_EQ(desk.take(), Calls{place({2194, 154, 2926, 853})});
  EXPECT_EQ(takeEvents(), Events{moved("DP-1", 640, 154)});

  // The browser came forward during the drag, so the first pass afterwards raises the island.
  island.pass(false);
  EXPECT_EQ(desk.take(), Calls{"raise"}) << "the monitor goes on after the drag";
  desk.press({2300, 200});
  EXPECT_TRUE(island.dragStart()) << "another drag may start";
  letGo();
}

TEST_F(Dragging, IsRefusedWhenItCannotBeDone) {
  struct Case {
    const char* name;
    std::function<void()> cause;
    std::function<void()> remedy;
  };
  // Each case pairs a cause that makes dragStart fail with a remedy that lets it succeed again.
  const std::vector<Case> cases = {
      {"pinned", [this] { island.place(std::nullopt, true); }, [this] { island.place(std::nullopt, false); }},
      {"already_dragging", [this] { ASSERT_TRUE(island.dragStart()); },
       [this] {
         letGo();
         desk.press(kOnCompact);
       }},
      {"window_unreadable", [this] { desk.set(&Desktop::window, std::nullopt); },
       [this] { desk.set(&Desktop::window, kLaptopCentre); }},
      {"pointer_unreadable", [this] { desk.set(&Desktop::pointer, std::nullopt); }, [this] { desk.press(kOnCompact); }},
  };
  ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pressing before the cause lets pointer_unreadable's cause overwrite the press.
    desk.press(kOnCompact);
    c.cause();
    takeAll();
    EXPECT_FALSE(island.dragStart());
    EXPECT_EQ(only(desk.take(), "place"), Calls{});
    EXPECT_EQ(takeEvents(), Events{});
    // Nothing was left half-started: once the cause is gone, a drag starts.
    c.remedy();
    // The remedy has removed the cause, so this start must succeed, which shows the refused start
    // left nothing behind.
    EXPECT_TRUE(island.dragStart());
    letGo();
    // The pointer never moved, so settling leaves the window at the laptop's top centre.
    EXPECT_EQ(desk.rect(), kLaptopCentre);
  }
}

// ---- focus mode ----

TEST_F(FocusMode, TakesTheKeyboardAndHandsItBack) {
  struct Case {
    const char* name;
    std::uint64_t front;
    Calls off;
  };
  // Turning focus mode on makes the window focusable, lets the page take the keyboard and
  // activates the island, in that order.
  const Calls on = {"focusable on", "page keyboard on", activate(kIsland)};
  // The keyboard is handed back only to a real, different window; the island itself and zero get
  // no activate call.
  const std::vector<Case> cases = {
      {"from_the_editor", kEditor, {"focusable off", "page keyboard off", activate(kEditor)}},
      {"from_the_island_itself", kIsland, {"focusable off", "page keyboard off"}},
      {"from_no_window", 0, {"focusable off", "page keyboard off"}},
  };
  ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk.set(&Desktop::front, c.front);
    island.focusMode(true);
    EXPECT_EQ(desk.take(), on);
    island.focusMode(false);
    EXPECT_EQ(desk.take(), c.off);
  }
}

TEST_F(FocusMode, RemembersTheFirstWindowAndHandsBackOnce) {
  ready();
  desk.set(&Desktop::front, kEditor);
  island.focusMode(true);
  // The island is in front after the first call, so this second call keeps the editor as the
  // window to hand back to.
  island.focusMode(true);  // the island is in front by now
  desk.take();
  island.focusMode(false);
  EXPECT_EQ(desk.take(), (Calls{"focusable off", "page keyboard off", activate(kEditor)}));
  desk.set(&Desktop::front, kBrowser);
  // Focus mode is already off, so nothing is handed back to the browser.
  island.focusMode(false);
  EXPECT_EQ(desk.take(), (Calls{"focusable off", "page keyboard off"}));
}

// ---- the commands as the documents call them ----

struct CommandCase {
  const char* name;
  const char* command;
  const char* args;   // JSON text
  const char* error;  // empty: accepted
  Calls calls;
  Rect reloaded;  // where the window goes when the island document loads again
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class Commands : public IslandFixture, public ::testing::WithParamInterface<CommandCase> {
 protected:
  // Parses the JSON text, dispatches the command as the island document and expects the reply
  // before dispatch returns. Returns the error text, or an empty string when the command was
  // accepted.
  QString call(const char* command, const char* args) {
    QJsonValue value;
    EXPECT_TRUE(nuvra::bridge::fromJsonText(QString::fromUtf8(args), value)) << args;
    std::optional<nuvra::bridge::CommandResult> result;
    registry.dispatch(QString::fromUtf8(command), value, {QStringLiteral("island")}, nullptr,
                      [&result](const nuvra::bridge::CommandResult& r) { result = r; });
    EXPECT_TRUE(result.has_value());
    // An empty QString here compares equal to QString::fromUtf8("") for the accepted cases.
    return result && !result->isOk() ? result->error() : QString();
  }
  nuvra::bridge::CommandRegistry registry;
};

TEST_P(Commands, TakeGoodArgumentsAndRefuseBadOnesChangingNothing) {
  const CommandCase& c = GetParam();
  island.registerCommands(registry);
  // Recording the spot before ready() makes config put the window there, at {56, 200, 544, 666}.
  island.place(SavedPosition{"HDMI-1", 300, 200}, false);
  ready();
  ASSERT_EQ(desk.rect(), (Rect{56, 200, 544, 666}));

  EXPECT_EQ(call(c.command, c.args), QString::fromUtf8(c.error));
  // The woken pass shows which geometry and spot the control kept. Refused commands must leave
  // them as they were.
  island.pass(true);  // the placement check works from what was kept
  EXPECT_EQ(only(desk.take(), "place"), c.calls);
  // Reloading with the standard geometry shows which spot was kept, through the window's place.
  EXPECT_EQ(call("island_config", R"({"winW":488,"winH":466,"padTop":12,"maxW":372,"maxH":166})"), QString());
  EXPECT_EQ(desk.rect(), c.reloaded);
}

// The error texts the control answers with when island_config or island_place is refused.
const char kBadSize[] = "Medidas da ilha inválidas.";
const char kBadSpot[] = "Posição da ilha inválida.";
const Rect kSavedSpot{56, 200, 544, 666};

INSTANTIATE_TEST_SUITE_P(
    Island, Commands,
    ::testing::Values(CommandCase{"config",
                                  "island_config",
                                  R"({"winW":500,"winH":480,"padTop":12,"maxW":372,"maxH":166})",
                                  "",
                                  {place({50, 200, 550, 680})},
                                  kSavedSpot},
                      CommandCase{"config_rounds",
                                  "island_config",
                                  R"({"winW":487.6,"winH":466,"padTop":12,"maxW":372,"maxH":166})",
                                  "",
                                  {place(kSavedSpot)},
                                  kSavedSpot},
                      CommandCase{"config_panel_wider_than_the_window",
                                  "island_config",
                                  R"({"winW":488,"winH":466,"padTop":12,"maxW":489,"maxH":166})",
                                  kBadSize,
                                  {},
                                  kSavedSpot},
                      CommandCase{"config_panel_below_the_window",
                                  "island_config",
                                  R"({"winW":488,"winH":466,"padTop":12,"maxW":372,"maxH":455})",
                                  kBadSize,
                                  {},
                                  kSavedSpot},
                      CommandCase{"config_panel_above_the_window",
                                  "island_config",
                                  R"({"winW":488,"winH":466,"padTop":-1,"maxW":372,"maxH":166})",
                                  kBadSize,
                                  {},
                                  kSavedSpot},
                      CommandCase{"config_no_window",
                                  "island_config",
                                  R"({"winW":0,"winH":466,"padTop":12,"maxW":0,"maxH":166})",
                                  kBadSize,
                                  {},
                                  kSavedSpot},
                      CommandCase{"config_absurdly_large",
                                  "island_config",
                                  R"({"winW":20000,"winH":466,"padTop":12,"maxW":372,"maxH":166})",
                                  kBadSize,
                                  {},
                                  kSavedSpot},
                      CommandCase{"place_cleared",
                                  "island_place",
                                  R"({"saved":null,"pinned":false})",
                                  "",
                                  {place(kLaptopCentre)},
                                  kLaptopCentre},
                      CommandCase{"place_rounded",
                                  "island_place",
                                  R"({"saved":{"device":"HDMI-1","x":299.6,"y":100.4},"pinned":false})",
                                  "",
                                  {place({56, 100, 544, 566})},
                                  {56, 100, 544, 566}},
                      CommandCase{"place_without_device",
                                  "island_place",
                                  R"({"saved":{"x":300,"y":100},"pinned":false})",
                                  kBadSpot,
                                  {},
                                  kSavedSpot},
                      CommandCase{"place_with_text_coordinates",
                                  "island_place",
                                  R"({"saved":{"device":"HDMI-1","x":"300","y":100},"pinned":false})",
                                  kBadSpot,
                                  {},
                                  kSavedSpot},
                      CommandCase{"place_with_a_number_for_device",
                                  "island_place",
                                  R"({"saved":{"device":1,"x":300,"y":100},"pinned":false})",
                                  kBadSpot,
                                  {},
                                  kSavedSpot}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- before the geometry, and without a window ----

TEST_F(Unready, NothingMovesBeforeIslandConfig) {
  island.setMonitors({kLaptop, kWide});
  island.show(true);
  island.place(kOnWide, false);
  island.recenter();
  desk.press(kOnCompact);
  EXPECT_FALSE(island.dragStart());
  desk.release(kOnCompact);
  // Dropping the laptop and running woken passes would normally move the window; without a
  // geometry nothing may.
  island.setMonitors({kWide});
  passes(int(kPlacementEvery), true);

  const Calls calls = desk.take();
  EXPECT_EQ(only(calls, "place"), Calls{});
  EXPECT_EQ(desk.rect(), kLaptopCentre);
  // No event may be a move report.
  for (const std::string& e : takeEvents()) EXPECT_EQ(e.find("island-moved"), std::string::npos) << e;
  // Without the pill's size known, every click goes through.
  EXPECT_EQ(only(calls, "region"), Calls{region(std::nullopt)});
}

TEST_F(Unready, NothingHappensWithoutAWindow) {
  struct Case {
    const char* name;
    std::uint64_t handle;
    bool displayOpens;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {"no_island_window", 0, true, {}},
      // The toolkit still shows its window; nothing reaches the desktop.
      {"no_display", kIsland, false, {"show"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A zero handle means there is no island window. no_display keeps the handle but makes every
    // open fail.
    gHandle = c.handle;
    desk.set(&Desktop::displayOpens, c.displayOpens);
    // Every command and the passes are tried. Apart from the host's show, none may reach the
    // desktop or send an event.
    island.show(true);
    island.config(kGeometry);
    island.hit(kCompactHit, false, true);
    island.place(kOnWide, true);
    island.recenter();
    desk.press(kOnCompact);
    EXPECT_FALSE(island.dragStart());
    island.focusMode(true);
    island.focusMode(false);
    passes(int(kPlacementEvery), true);
    EXPECT_EQ(desk.take(), c.calls);
    EXPECT_EQ(takeEvents(), Events{});
    // The opener was never called in the first case, and in the second it returned null before
    // counting.
    EXPECT_EQ(desk.opened, 0);
  }
}

}  // namespace
