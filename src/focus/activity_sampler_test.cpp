#include "../platform/fake/fake_desktop_probe.h"
#include "focus.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using nuvra::focus::ActivitySampler;
using nuvra::focus::Sample;
using nuvra::focus::sampleJson;
using nuvra::focus::takeSample;
using nuvra::focus::WakeDetector;
using nuvra::platform::DesktopProbe;
using nuvra::platform::FakeDesktopProbe;

namespace {

constexpr std::uint32_t kSelf = 4242;
constexpr std::uint64_t kIsland = 0x2600007;
constexpr std::uint64_t kMain = 0x2600003;

struct SampleCase {
  const char* name;
  DesktopProbe::Foreground front;
  std::optional<std::uint64_t> idle;
  std::uint64_t islandWindow;
  const char* expected;  // JSON text of the sample
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class Sampling : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Sampling, ReportsWhatIsInFront) {
  const SampleCase& c = GetParam();
  FakeDesktopProbe probe;
  probe.front = c.front;
  probe.idle = c.idle;
  probe.executables = {{kSelf, "nuvra"}, {777, "xterm"}, {778, "Photoshop.exe"}};
  EXPECT_EQ(sampleJson(takeSample(probe, kSelf, c.islandWindow)), QString::fromUtf8(c.expected));
}

const QString k600 = QString(600, QChar('a'));
// 510 units of text, then an emoji (two units) that straddles the limit.
const QString kEmojiAtLimit = QString(510, QChar('b')) + QString::fromUtf8("😀") + "cc";

INSTANTIATE_TEST_SUITE_P(
    Table, Sampling,
    ::testing::Values(
        SampleCase{"another_program",
                   {0x400001, 777, "bash — ~/projetos"},
                   1200,
                   kIsland,
                   R"({"exe":"xterm","title":"bash — ~/projetos","isSelf":false,"isIsland":false,"idleMs":1200})"},
        SampleCase{"no_foreground_window_still_reports_idle",
                   {0, 0, ""},
                   65000,
                   kIsland,
                   R"({"exe":null,"title":null,"isSelf":false,"isIsland":false,"idleMs":65000})"},
        SampleCase{"no_window_and_no_island_is_not_the_island",
                   {0, 0, ""},
                   5,
                   0,
                   R"({"exe":null,"title":null,"isSelf":false,"isIsland":false,"idleMs":5})"},
        SampleCase{"our_main_window",
                   {kMain, kSelf, "Nuvra"},
                   0,
                   kIsland,
                   R"({"exe":"nuvra","title":"Nuvra","isSelf":true,"isIsland":false,"idleMs":0})"},
        SampleCase{"the_island_clicked_into_focus",
                   {kIsland, kSelf, "Nuvra — ilha"},
                   0,
                   kIsland,
                   R"({"exe":"nuvra","title":"Nuvra — ilha","isSelf":true,"isIsland":true,"idleMs":0})"},
        SampleCase{"process_that_cannot_be_read",
                   {0x400002, 999, "Administrador"},
                   3,
                   kIsland,
                   R"({"exe":null,"title":"Administrador","isSelf":false,"isIsland":false,"idleMs":3})"},
        SampleCase{"window_without_a_process",
                   {0x400003, 0, "sem pid"},
                   3,
                   kIsland,
                   R"({"exe":null,"title":"sem pid","isSelf":false,"isIsland":false,"idleMs":3})"},
        SampleCase{"empty_title_is_null",
                   {0x400001, 778, ""},
                   3,
                   kIsland,
                   R"({"exe":"Photoshop.exe","title":null,"isSelf":false,"isIsland":false,"idleMs":3})"},
        SampleCase{"idle_time_unknown_is_zero",
                   {0x400001, 777, "x"},
                   std::nullopt,
                   kIsland,
                   R"({"exe":"xterm","title":"x","isSelf":false,"isIsland":false,"idleMs":0})"},
        SampleCase{"title_text_is_escaped",
                   {0x400001, 777, "a \"b\"\\\n\tc"},
                   1,
                   kIsland,
                   R"({"exe":"xterm","title":"a \"b\"\\\n\tc","isSelf":false,"isIsland":false,"idleMs":1})"},
        SampleCase{"idle_time_past_32_bits",
                   {0, 0, ""},
                   5'000'000'000ull,
                   kIsland,
                   R"({"exe":null,"title":null,"isSelf":false,"isIsland":false,"idleMs":5000000000})"}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

struct TitleCase {
  const char* name;
  QString title;
  qsizetype expectedLength;
  QString expectedEnd;
};

TEST(Sampling, CutsLongTitlesWithoutSplittingACharacter) {
  for (const TitleCase& c : {
           TitleCase{"600_characters", k600, 511, "a"},
           TitleCase{"exactly_511", QString(511, QChar('z')), 511, "z"},
           TitleCase{"emoji_across_the_limit", kEmojiAtLimit, 510, "b"},
       }) {
    FakeDesktopProbe probe;
    probe.front = {0x400001, 777, c.title};
    const Sample s = takeSample(probe, kSelf, kIsland);
    EXPECT_EQ(s.title.size(), c.expectedLength) << c.name;
    EXPECT_TRUE(s.title.endsWith(c.expectedEnd)) << c.name;
    EXPECT_TRUE(c.title.startsWith(s.title)) << c.name;
  }
}

TEST(ActivitySampler, OpensItsProbeOnceOnTheSamplingThread) {
  int opened = 0;
  std::thread::id openedOn;
  FakeDesktopProbe* probe = nullptr;
  std::uint64_t island = 0;
  ActivitySampler sampler(
      [&]() -> std::unique_ptr<DesktopProbe> {
        ++opened;
        openedOn = std::this_thread::get_id();
        auto p = std::make_unique<FakeDesktopProbe>();
        p->front = {kIsland, kSelf, "Nuvra — ilha"};
        probe = p.get();
        return p;
      },
      kSelf, [&] { return island; });
  EXPECT_EQ(opened, 0) << "nothing opens before the first sample";

  std::thread([&] {
    EXPECT_FALSE(sampler.take().isIsland) << "no island yet";
    island = kIsland;  // the island slot is read at every sample
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sampler.take().isIsland);
  }).join();
  EXPECT_EQ(opened, 1);
  EXPECT_NE(openedOn, std::this_thread::get_id());
  EXPECT_EQ(probe->foregroundCalls, 5);
}

// The wall clock as a test drives it: a start and the steps of each pass.
struct WakeCase {
  const char* name;
  std::vector<std::chrono::milliseconds> steps;  // clock change before each pass after the first
  int expectedWakes;
};

TEST(WakeDetector, CountsOnlyForwardJumpsOfMoreThanFiveSeconds) {
  for (const WakeCase& c : {
           WakeCase{"first_pass_has_nothing_to_compare", {}, 0},
           WakeCase{"a_normal_30ms_loop", std::vector<std::chrono::milliseconds>(100, 30ms), 0},
           WakeCase{"a_normal_second", {1000ms, 1000ms, 1000ms}, 0},
           WakeCase{"a_one_minute_sleep", {30ms, 60s, 30ms, 30ms}, 1},
           WakeCase{"exactly_five_seconds_is_not_a_sleep", {5s}, 0},
           WakeCase{"just_past_five_seconds", {5001ms}, 1},
           WakeCase{"clock_set_back_an_hour", {30ms, -1h, 30ms}, 0},
           WakeCase{"back_then_forward_to_where_it_was", {-10s, 30ms, 30ms}, 0},
           WakeCase{"two_sleeps", {60s, 30ms, 2h, 30ms}, 2},
       }) {
    auto now = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 50);
    WakeDetector detector([&] { return now; });
    int wakes = detector.pass() ? 1 : 0;
    for (auto step : c.steps) {
      now += step;
      if (detector.pass()) ++wakes;
    }
    EXPECT_EQ(wakes, c.expectedWakes) << c.name;
  }
}

}  // namespace
