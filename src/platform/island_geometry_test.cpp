#include "island_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace nuvra::platform::island;

namespace nuvra::platform::island {
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
std::ostream& operator<<(std::ostream& os, const Point& p) { return os << "(" << p.x << "," << p.y << ")"; }
std::ostream& operator<<(std::ostream& os, const Move& m) { return os << m.window << (m.report ? " reported" : ""); }
}  // namespace nuvra::platform::island

namespace {

// The island document's geometry: a 488 × 466 window, the form-sized panel 12 px below its top.
const Geometry kGeometry{488, 466, 12, 372, 166};
const Monitor kLaptop{"HDMI-1", {0, 0, 1920, 1080}, 1, true};
const Monitor kWide{"DP-1", {1920, 0, 4480, 1440}, 1.5, false};
const Monitor kTiny{"TINY", {0, 0, 300, 150}, 1, false};

struct ClampCase {
  const char* name;
  Point proposed;
  Monitor monitor;
  Point expected;
};

class Clamping : public ::testing::TestWithParam<ClampCase> {};

TEST_P(Clamping, KeepsThePanelOnTheMonitor) {
  const ClampCase& c = GetParam();
  const int width = px(kGeometry.winW, c.monitor.scale);
  EXPECT_EQ(clamp(c.proposed, width, c.monitor, kGeometry), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Island, Clamping,
                         ::testing::Values(ClampCase{"inside", {500, 100}, kLaptop, {500, 100}},
                                           // The panel sits 58 px inside the window; 8 px margins.
                                           ClampCase{"left_of_the_monitor", {-100, 100}, kLaptop, {-50, 100}},
                                           ClampCase{"off_the_right_edge", {1800, 100}, kLaptop, {1482, 100}},
                                           ClampCase{"above_the_top", {500, -50}, kLaptop, {500, -8}},
                                           ClampCase{"below_the_bottom", {500, 1000}, kLaptop, {500, 894}},
                                           // Too small: the right and bottom limits win.
                                           ClampCase{"monitor_too_small", {0, 0}, kTiny, {-138, -36}},
                                           // At 1.5: panel 558 wide, 87 inside, margins 12.
                                           ClampCase{"scaled_off_the_right", {4380, 0}, kWide, {3823, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlaceCase {
  const char* name;
  std::vector<Monitor> monitors;
  std::optional<SavedPosition> saved;
  bool pinned;
  std::optional<Move> expected;
};

class Placing : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placing, PutsTheWindowWhereTheRulesSay) {
  const PlaceCase& c = GetParam();
  EXPECT_EQ(applyPlacement(c.monitors, kGeometry, c.saved, c.pinned), c.expected);
}

const Rect kLaptopCentre{716, 0, 1204, 466};

INSTANTIATE_TEST_SUITE_P(
    Island, Placing,
    ::testing::Values(
        PlaceCase{"nothing_saved", {kWide, kLaptop}, std::nullopt, false, Move{kLaptopCentre, false}},
        PlaceCase{"saved_spot", {kLaptop}, SavedPosition{"HDMI-1", 300, 200}, false, Move{{56, 200, 544, 666}, false}},
        PlaceCase{
            "saved_monitor_absent", {kLaptop}, SavedPosition{"VGA-9", 300, 200}, false, Move{kLaptopCentre, false}},
        PlaceCase{"pinned", {kLaptop}, SavedPosition{"HDMI-1", 300, 200}, true, Move{kLaptopCentre, false}},
        // The panel would cross the right edge: back to the top centre, and that is saved.
        PlaceCase{
            "saved_spot_off_the_edge", {kLaptop}, SavedPosition{"HDMI-1", 1900, 200}, false, Move{kLaptopCentre, true}},
        // 1.5: the window is 732 × 699 there.
        PlaceCase{"saved_on_a_scaled_monitor",
                  {kLaptop, kWide},
                  SavedPosition{"DP-1", 1000, 100},
                  false,
                  Move{{2554, 100, 3286, 799}, false}},
        PlaceCase{"no_monitor", {}, std::nullopt, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct CheckCase {
  const char* name;
  std::vector<Monitor> monitors;
  Rect window;
  double windowScale;
  bool pinned;
  std::optional<Move> expected;
};

class Checking : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Checking, FollowsTheMonitors) {
  const CheckCase& c = GetParam();
  EXPECT_EQ(placementCheck(c.monitors, kGeometry, c.window, c.windowScale, c.pinned), c.expected);
}

const Rect kOnLaptop{56, 200, 544, 666};
const Monitor kLaptopAt125{"HDMI-1", {0, 0, 1920, 1080}, 1.25, true};

INSTANTIATE_TEST_SUITE_P(
    Island, Checking,
    ::testing::Values(
        CheckCase{"where_it_belongs", {kLaptop, kWide}, kOnLaptop, 1, false, std::nullopt},
        CheckCase{"pinned_elsewhere", {kLaptop, kWide}, kOnLaptop, 1, true, Move{kLaptopCentre, false}},
        CheckCase{"pinned_in_place", {kLaptop}, kLaptopCentre, 1, true, std::nullopt},
        // Its monitor was unplugged: to the top centre of what is left, reported.
        CheckCase{"monitor_unplugged", {kLaptop}, {2554, 100, 3286, 799}, 1.5, false, Move{kLaptopCentre, true}},
        // The monitor's scale went to 1.25: 610 × 583 around the same centre.
        CheckCase{"scale_changed", {kLaptopAt125}, kOnLaptop, 1, false, Move{{-5, 142, 605, 725}, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IslandGeometry, SavedPositionComesFromTheNearestMonitor) {
  const std::vector<Monitor> both{kLaptop, kWide};
  EXPECT_EQ(savedPositionOf(both, kOnLaptop), (SavedPosition{"HDMI-1", 300, 200}));
  // Mostly on the wide monitor.
  EXPECT_EQ(savedPositionOf(both, {1800, 0, 2532, 699}), (SavedPosition{"DP-1", 246, 0}));
  // On none: the closest.
  EXPECT_EQ(savedPositionOf(both, {5000, 0, 5488, 466})->device, "DP-1");
  EXPECT_EQ(savedPositionOf({}, kOnLaptop), std::nullopt);
}

TEST(IslandGeometry, HoverUsesTheHitBoxAtTheWindowsScale) {
  const Rect hit{138, 12, 350, 48};  // the compact pill, in logical px
  const Rect window{100, 100, 588, 566};
  EXPECT_TRUE(hovers({238, 112}, window, 1, hit, false));   // its top-left corner
  EXPECT_FALSE(hovers({450, 112}, window, 1, hit, false));  // its right edge is outside
  EXPECT_FALSE(hovers({150, 500}, window, 1, hit, false));  // the transparent rest
  EXPECT_TRUE(hovers({150, 500}, window, 1, hit, true));    // unless the whole window counts
  EXPECT_FALSE(hovers({99, 300}, window, 1, hit, true));
  EXPECT_TRUE(hovers({207, 18}, {0, 0, 732, 699}, 1.5, hit, false));
  EXPECT_FALSE(hovers({525, 18}, {0, 0, 732, 699}, 1.5, hit, false));
}

TEST(IslandGeometry, LayoutSignatureChangesWithTheLayoutOnly) {
  const std::uint64_t both = layoutSignature({kLaptop, kWide});
  EXPECT_EQ(both, layoutSignature({kLaptop, kWide}));
  EXPECT_NE(both, layoutSignature({kLaptop}));
  EXPECT_NE(both, layoutSignature({kLaptopAt125, kWide}));
  EXPECT_NE(both, layoutSignature({kWide, kLaptop}));
}

}  // namespace
