// Paging and value scaling of the trend chart control, and the chart toolbar's rules.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/ScriptedPrompt.h"
#include "recording/TrendChart.h"
#include "recording/uCharControl.h"

namespace qm {
namespace {

// One colour per series, in the order AddValues takes them; the tests only check that a point
// keeps the colour it was given.
const std::array<TColor, 4> kColours{clBlue, clRed, clBlue, clGreen};

// The chart and its control as the main window sets them up at start-up.
struct ChartFixture {
  TTrendChart chart{4};
  // Pages of 100 positions. The control seeds every series with one point at position 0, so the
  // first record fed lands at position 1, and the page count counts that seed.
  TChartControl control{chart, 100};
  // Counts every record fed through Records over the fixture's life. Clear does not reset it, so
  // after a clear the newest series-1 value is still the running number.
  int recordsFed = 0;

  // Hides the fill (series 0) and sets the value axis to 0..0, as at start-up, so the tests begin
  // from the state the window shows.
  ChartFixture() {
    control.SetFillVisible(false);
    ResetValueRange(control);
  }
  // Records as AppendReading feeds them; the main value is the record's number in this test.
  void Records(int n) {
    for (int i = 0; i < n; ++i) {
      ++recordsFed;
      // Series 0 gets 0, series 1 the record's number, and series 2 and 3 fixed values. The paging
      // checks read only series 1.
      const std::array<double, 4> values{0.0, static_cast<double>(recordsFed), 1.5, -2.5};
      control.AddValues(values.data(), kColours.data(), 4);
    }
  }
};

enum class Op { Records, SetRange, First, Prior, Next, Last, GoTo, Clear };
struct Step {
  Op op;
  // The count for Records, the range for SetRange, the page for GoTo; the other operations ignore
  // it.
  int arg = 0;
};

struct PagingCase {
  const char* name;
  std::vector<Step> steps;
  double lo, hi;
  int page, pages;
  bool browsing;
  // Expected window bounds, current page, page count and browsing flag after all steps have run,
  // in that order.
  std::int64_t newestAt;  // position of the newest main value (the seed when none was fed; -1: no points)
};
// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class Paging : public ::testing::TestWithParam<PagingCase> {};

// Runs the steps in order on a fresh fixture, then compares the window, page, page count, browsing
// flag and where the newest record sits.
TEST_P(Paging, MovesTheWindowAndThePage) {
  const auto& c = GetParam();
  ChartFixture f;
  for (const auto& s : c.steps) {
    switch (s.op) {
      case Op::Records:
        f.Records(s.arg);
        break;
      case Op::SetRange:
        f.control.SetRange(s.arg);
        break;
      case Op::First:
        f.control.FirstPage();
        break;
      case Op::Prior:
        f.control.PriorPage();
        break;
      case Op::Next:
        f.control.NextPage();
        break;
      case Op::Last:
        f.control.LastPage();
        break;
      case Op::GoTo:
        f.control.GoToPage(s.arg);
        break;
      case Op::Clear:
        f.control.Clear();
        break;
    }
  }
  EXPECT_EQ(f.chart.HorzMinimum(), c.lo);
  EXPECT_EQ(f.chart.HorzMaximum(), c.hi);
  EXPECT_EQ(f.control.CurrentPage(), c.page);
  EXPECT_EQ(f.control.PageCount(), c.pages);
  EXPECT_EQ(f.control.Browsing(), c.browsing);
  // Asserted, not expected, so that a wrong point count never lets the next line read a position
  // the series does not have; newestAt -1 means an empty series.
  ASSERT_EQ(f.chart.PointCount(1), c.newestAt + 1);
  if (c.newestAt >= 0) {
    EXPECT_EQ(f.chart.Series(1).Value(c.newestAt), f.recordsFed);
  }
}

using enum Op;
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Paging,
    ::testing::Values(
        //         name, steps                                           window     page pages browsing newest
        PagingCase{"StartUp", {},                                             1, 100, 1, 1, false, 0},
        PagingCase{"NinetyNinthRecordStaysOnFirstPage", {{Records, 99}},      1, 100, 1, 1, false, 99},
        // The hundredth record opens page 2, but no point lies beyond 100 yet.
        PagingCase{"HundredthRecordCountsPageTwo", {{Records, 100}},          1, 100, 2, 2, false, 100},
        PagingCase{"HundredFirstRecordMovesTheWindow", {{Records, 101}},    101, 200, 2, 2, false, 101},
        PagingCase{"SetRangeShowsTheNewestPage",
                   {{SetRange, 50}, {Records, 250}, {SetRange, 100}},       201, 300, 3, 3, false, 250},
        PagingCase{"SetRangeToTheSameRangeDoesNothing",
                   {{Records, 150}, {Prior}, {SetRange, 100}},                1, 100, 1, 2, true, 150},
        PagingCase{"PriorPageStopsFollowing",
                   {{Records, 150}, {Prior}, {Records, 300}},                 1, 100, 1, 5, true, 450},
        PagingCase{"LastPageCatchesUp",
                   {{Records, 150}, {Prior}, {Records, 300}, {Last}},       401, 500, 5, 5, false, 450},
        PagingCase{"FollowsAgainAfterLastPage",
                   {{Records, 150}, {Prior}, {Records, 300}, {Last}, {Records, 51}},
                                                                            501, 600, 6, 6, false, 501},
        PagingCase{"FirstPage", {{Records, 350}, {First}},                    1, 100, 1, 4, true, 350},
        PagingCase{"NextPageOntoTheLastStopsBrowsing",
                   {{Records, 350}, {First}, {Next}, {Next}, {Next}},       301, 400, 4, 4, false, 350},
        PagingCase{"NextPageShortOfTheLastKeepsBrowsing",
                   {{Records, 350}, {First}, {Next}},                       101, 200, 2, 4, true, 350},
        PagingCase{"GoToPageTwiceIgnoresTheSecond",
                   {{Records, 350}, {GoTo, 2}, {Next}, {GoTo, 2}},          201, 300, 3, 4, true, 350},
        PagingCase{"GoToTheLastPageStopsBrowsing",
                   {{Records, 350}, {GoTo, 2}, {GoTo, 4}},                  301, 400, 4, 4, false, 350},
        PagingCase{"GoToBeyondThePagesDoesNothing", {{Records, 350}, {GoTo, 5}},
                                                                            301, 400, 4, 4, false, 350},
        // Below 1: the window moves back while points lie before it (position 0 here).
        PagingCase{"GoToPageBelowOne", {{Records, 350}, {GoTo, -1}},        -99,   0, -1, 4, true, 350},
        PagingCase{"OnePageIgnoresPaging",
                   {{Records, 50}, {First}, {Prior}, {Next}, {Last}},         1, 100, 1, 1, false, 50},
        // Clearing keeps the page count until the next record recounts it.
        PagingCase{"ClearReturnsToTheFirstPage", {{Records, 250}, {Clear}},   1, 100, 1, 3, false, -1},
        PagingCase{"ClearedChartTakesTheNextRecordAtZero",
                   {{Records, 250}, {Prior}, {Clear}, {Records, 1}},          1, 100, 1, 1, false, 0},
        PagingCase{"ClearedChartTakesTheFollowingRecordAtOne",
                   {{Records, 250}, {Clear}, {Records, 2}},                   1, 100, 1, 1, false, 1}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

TEST(ChartControlTest, CreateSeedsEverySeriesAndShowsTheFill) {
  // The vertical maximum is set to 7 before the control exists, so the check below shows that the
  // control resets it to 0.
  TTrendChart chart(4);
  chart.SetVertMaximum(7);
  TChartControl control(chart, 50);
  for (int s = 0; s < 4; ++s) {
    ASSERT_EQ(chart.PointCount(s), 1);
    EXPECT_EQ(chart.Series(s).Value(0), 0.0);
    EXPECT_EQ(chart.Series(s).Colour(0), clBlue);
  }
  EXPECT_TRUE(control.FillVisible());
  EXPECT_TRUE(chart.SeriesVisible(0));
  EXPECT_EQ(chart.HorzMinimum(), 1);
  EXPECT_EQ(chart.HorzMaximum(), 50);
  EXPECT_EQ(chart.VertMaximum(), 0);
  EXPECT_EQ(control.Range(), 50);
  EXPECT_EQ(control.LastGoToPage(), 0);
  // A range of 0 is rejected at construction, whereas SetRange only ignores it.
  EXPECT_THROW(TChartControl(chart, 0), std::invalid_argument);
}

TEST(ChartControlTest, RangeBelowOneIsIgnored) {
  ChartFixture f;
  // 150 records plus the seed make 151 points, so ceil(151/100) gives 2 pages, which the ignored
  // ranges must leave alone.
  f.Records(150);
  f.control.SetRange(0);
  f.control.SetRange(-5);
  EXPECT_EQ(f.control.Range(), 100);
  EXPECT_EQ(f.control.PageCount(), 2);
}

TEST(ChartControlTest, AddValuesFillsOnlyTheSeriesItHasValuesFor) {
  ChartFixture f;
  const double values[] = {0.0, 3.0, 4.0, 5.0, 6.0};
  const TColor colours[] = {clBlue, clRed, clBlue, clGreen, clRed};
  // Count 2 fills series 0 and 1. Count 5 fills all four and drops the fifth value. Count 0 fills
  // none. That gives 3 points in series 0 and 1 (seed plus two) and 2 in series 3.
  f.control.AddValues(values, colours, 2);
  f.control.AddValues(values, colours, 5);  // more values than series
  f.control.AddValues(values, colours, 0);
  EXPECT_EQ(f.chart.PointCount(0), 3);
  EXPECT_EQ(f.chart.PointCount(1), 3);
  EXPECT_EQ(f.chart.PointCount(3), 2);
  EXPECT_EQ(f.chart.Series(3).Value(1), 5.0);
  EXPECT_EQ(f.chart.Series(3).Colour(1), clGreen);
}

TEST(ChartControlTest, MainValuesWidenTheValueAxisUntilReset) {
  ChartFixture f;
  // Only values passed to TrackValueRange move the axis: 5, -3 and 2 widen it to -3..5.
  for (double v : {5.0, -3.0, 2.0}) TrackValueRange(f.control, v);
  const double values[] = {0.0, 2.0, 10.0, 0.0};
  f.control.AddValues(values, kColours.data(), 4);  // a sub-value beyond the axis changes nothing
  EXPECT_EQ(f.chart.VertMinimum(), -3.0);
  EXPECT_EQ(f.chart.VertMaximum(), 5.0);
  EXPECT_EQ(f.control.MinValue(), -3.0);
  EXPECT_EQ(f.control.MaxValue(), 5.0);

  ResetValueRange(f.control);
  EXPECT_EQ(f.chart.VertMinimum(), 0.0);
  EXPECT_EQ(f.chart.VertMaximum(), 0.0);
  // From 0..0, tracking 0.25 raises only the maximum, so the axis becomes 0..0.25 with 0 still
  // inside it.
  TrackValueRange(f.control, 0.25);  // 0 stays inside the axis
  EXPECT_EQ(f.chart.VertMinimum(), 0.0);
  EXPECT_EQ(f.chart.VertMaximum(), 0.25);
}

TEST(ChartControlTest, FillVisibilityDecidesWhetherSeriesZeroCountsForTheWindow) {
  ChartFixture f;  // series 0 hidden, as at start-up
  EXPECT_FALSE(f.control.FillVisible());
  EXPECT_FALSE(f.chart.SeriesVisible(0));
  const double zero = 0.0;
  // Only series 0 grows. Series 1 to 3 keep just their seed at 0, so nothing shown lies beyond 0
  // and the window stays at 1..100.
  for (int i = 0; i < 150; ++i) f.control.AddValues(&zero, kColours.data(), 1);  // series 0 alone
  EXPECT_EQ(f.chart.MaxShownPosition(), 0);
  EXPECT_EQ(f.chart.HorzMaximum(), 100);  // nothing shown lies beyond the window

  f.control.SetFillVisible(true);
  EXPECT_TRUE(f.chart.SeriesVisible(0));
  // Showing the fill reveals its 150 positions, but the window moves only on the next add, and
  // then by one page, to 101..200.
  EXPECT_EQ(f.chart.MaxShownPosition(), 150);
  f.control.AddValues(&zero, kColours.data(), 1);
  EXPECT_EQ(f.chart.HorzMinimum(), 101);
  EXPECT_EQ(f.chart.HorzMaximum(), 200);
}

// A plain model of the paging rules that shifts the window one page at a time, as the rules are
// written; the control computes repeated shifts at once and must end in the same state.
struct ModelChart {
  std::array<std::int64_t, 4> counts{};
  std::array<bool, 4> visible{true, true, true, true};
  double lo = 0, hi = 0;

  // Highest position holding a point in any visible series, where count 151 means position 150. It
  // is 0 when no visible series has a point.
  std::int64_t MaxShown() const {
    std::int64_t m = 0;
    for (int s = 0; s < 4; ++s)
      if (visible[s] && counts[s] > 0) m = std::max(m, counts[s] - 1);
    return m;
  }
};

struct ModelControl {
  ModelChart& chart;
  int page = 1, range = 0, pages = 1, lastGoTo = 0;
  bool browsing = false, fill = true;

  // SetRange runs while every count is still 0, so Recount gives 0 pages. The lines after it
  // restore the window to 1..range and page and pages to 1, then add the seed point to each
  // series.
  ModelControl(ModelChart& c, int r) : chart(c) {
    SetRange(r);
    chart.lo = 1;
    chart.hi = range;
    pages = page = 1;
    for (auto& n : chart.counts) ++n;
    chart.visible[0] = true;
  }
  // Each step moves the window only while something lies beyond it. Example, range 100 with window
  // 301..400: Shift(-100, 5) gives 201, 101, 1 and then -99, and stops because -99 is not above 0.
  // That is the GoToPageBelowOne case.
  void Shift(int offset, std::int64_t times) {
    for (std::int64_t i = 0; i < times; ++i) {
      const bool beyond = offset > 0 ? chart.MaxShown() > chart.hi : 0 < chart.lo;
      if (beyond) {
        chart.lo += offset;
        chart.hi += offset;
      }
    }
  }
  void Recount() {
    const std::int64_t c = chart.counts[0];
    // Ceiling of series 0's count (seed included) over the range, whatever series 0's visibility.
    // For example 351 points at range 100 give 3 + 1 = 4 pages, and 0 points give 0.
    pages = static_cast<int>(c / range + (c % range > 0));
  }
  void Add(int count) {
    // Adding a value grows at most one position per series, so one forward shift below keeps a
    // following window up with the newest point.
    for (int i = 0; i < std::min(count, 4); ++i) ++chart.counts[i];
    Recount();
    // A browsing window stays where it is, but the page count above still grows.
    if (!browsing) {
      Shift(range, 1);
      page = pages;
    }
  }
  void SetRange(int r) {
    // The same range or one below 1 changes nothing, not even the browsing flag.
    if (r == range || r < 1) return;
    range = r;
    chart.lo = 1;
    chart.hi = r;
    Recount();
    // Rebuilds from the first page and shifts forward pages-1 times. For example 251 points at
    // range 100 give 3 pages and end at 201..300. A shift stops early once no visible point lies
    // beyond the window.
    Shift(r, pages - 1);
    page = pages;
    browsing = false;
  }
  void First() {
    if (pages <= 1 || page == 1) return;
    Shift(-range, page - 1);
    page = 1;
    browsing = true;
  }
  void Prior() {
    // Unlike First, Next and Last, this checks no page count: it only refuses to go below page 1.
    if (page <= 1) return;
    Shift(-range, 1);
    --page;
    browsing = true;
  }
  void Next() {
    if (pages <= 1 || page == pages) return;
    Shift(range, 1);
    ++page;
    // Landing on the last page resumes following new records.
    browsing = page != pages;
  }
  void Last() {
    if (pages <= 1 || page == pages) return;
    Shift(range, pages - page);
    page = pages;
    browsing = false;
  }
  void GoTo(int p) {
    // A repeat of the last requested page is ignored even if the page has changed since. The
    // request is remembered even when the checks below reject it.
    if (p == lastGoTo) return;
    lastGoTo = p;
    // Pages past the count are refused, but pages below 1 are allowed and move the window back
    // through the shift rule.
    if (p == page || pages <= 1 || p > pages) return;
    const int d = p - page;
    d > 0 ? Shift(range, d) : Shift(-range, -d);
    page = p;
    browsing = p != pages;
  }
  void Clear() {
    // First moves the window back to page 1 before every point, seeds included, is dropped. The
    // page count is left until the next Add recounts it, and that Add puts its point at position
    // 0.
    First();
    chart.counts = {};
    browsing = false;
  }
};

class ShiftEquivalence : public ::testing::TestWithParam<unsigned> {};

TEST_P(ShiftEquivalence, RandomOperationsEndWhereSingleShiftsWould) {
  std::mt19937 rng(GetParam());
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int startRange = pick(1, 120);
  TTrendChart chart(4);
  TChartControl control(chart, startRange);
  ModelChart modelChart;
  ModelControl model(modelChart, startRange);

  const double values[] = {0.0, 1.0, 2.0, 3.0};
  for (int step = 0; step < 3000; ++step) {
    // Picks from 100 evenly weighted outcomes: 40 add, 10 range, 8 first, 10 prior, 10 next, 6
    // last, 9 go-to, 2 clear, 2 fill and 3 series visibility.
    const int op = pick(0, 99);
    std::string what;
    if (op < 40) {
      // Mostly four values. Otherwise 0 to 5 values, covering adds that reach no series and adds
      // with more values than series.
      const int n = pick(0, 99) < 90 ? 4 : pick(0, 5);
      // One add in ten is a burst of up to 3000, so the page count and the window can run far
      // ahead of the current page.
      const int times = pick(0, 9) == 0 ? pick(1, 3000) : 1;
      what = "add " + std::to_string(times) + " x " + std::to_string(n);
      for (int i = 0; i < times; ++i) {
        control.AddValues(values, kColours.data(), n);
        model.Add(n);
      }
    } else if (op < 50) {
      // A quarter of the changes pick ranges of 1 to 3, which make long runs of pages and long
      // multi-page shifts.
      const int r = pick(0, 3) == 0 ? pick(1, 3) : pick(1, 400);
      what = "range " + std::to_string(r);
      control.SetRange(r);
      model.SetRange(r);
    } else if (op < 58) {
      what = "first";
      control.FirstPage();
      model.First();
    } else if (op < 68) {
      what = "prior";
      control.PriorPage();
      model.Prior();
    } else if (op < 78) {
      what = "next";
      control.NextPage();
      model.Next();
    } else if (op < 84) {
      what = "last";
      control.LastPage();
      model.Last();
    } else if (op < 93) {
      // Reaches 3 pages past each end, so out-of-range and below-one requests are exercised.
      const int p = pick(-3, model.pages + 3);
      what = "goto " + std::to_string(p);
      control.GoToPage(p);
      model.GoTo(p);
    } else if (op < 95) {
      what = "clear";
      control.Clear();
      model.Clear();
    } else if (op < 97) {
      const bool b = pick(0, 1) == 1;
      what = std::string("fill ") + (b ? "on" : "off");
      control.SetFillVisible(b);
      // The model treats a fill change only as a change of series 0's visibility, with no recount
      // and no shift.
      if (b != model.fill) modelChart.visible[0] = model.fill = b;
    } else {
      const int s = pick(1, 3);
      const bool b = pick(0, 1) == 1;
      what = "series " + std::to_string(s) + (b ? " shown" : " hidden");
      // Sets series 1 to 3 on the chart directly, bypassing the control; the model mirrors only
      // the visibility.
      chart.SetSeriesVisible(s, b);
      modelChart.visible[static_cast<std::size_t>(s)] = b;
    }
    // Names the step just run, so an assertion failure shows the last operation and its arguments.
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    ASSERT_EQ(chart.HorzMinimum(), modelChart.lo);
    ASSERT_EQ(chart.HorzMaximum(), modelChart.hi);
    ASSERT_EQ(control.CurrentPage(), model.page);
    ASSERT_EQ(control.PageCount(), model.pages);
    ASSERT_EQ(control.Browsing(), model.browsing);
    ASSERT_EQ(control.LastGoToPage(), model.lastGoTo);
    ASSERT_EQ(control.Range(), model.range);
  }
}

// Fixed seeds make each failing sequence repeatable.
INSTANTIATE_TEST_SUITE_P(Seeds, ShiftEquivalence, ::testing::Values(1u, 2u, 3u, 42u, 20240501u));

struct RangeEditCase {
  const char* text;
  bool accepted;
};
void PrintTo(const RangeEditCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class RangeEdit : public ::testing::TestWithParam<RangeEditCase> {};

TEST_P(RangeEdit, AcceptsWholeNumbersFromTenToTenThousand) {
  const auto& c = GetParam();
  ChartFixture f;
  f.Records(250);
  test::ScriptedPrompt prompt;
  // The range setting the toolbar keeps. It matches the fixture's range of 100, so a rejected text
  // must bring back "100".
  std::int32_t chartRange = 100;
  const std::string shown = ApplyChartRangeText(c.text, f.control, chartRange, prompt);
  if (c.accepted) {
    EXPECT_EQ(shown, c.text);
    EXPECT_EQ(chartRange, std::stoi(c.text));
    EXPECT_EQ(f.control.Range(), chartRange);
    EXPECT_TRUE(prompt.shown.empty());
  } else {
    // A rejected text shows the old range again, leaves the setting and the control unchanged and
    // raises exactly one information message.
    EXPECT_EQ(shown, "100");
    EXPECT_EQ(chartRange, 100);
    EXPECT_EQ(f.control.Range(), 100);
    EXPECT_EQ(prompt.Texts("information"),
              std::vector<std::string>{"Please enter a number between 10 to 10000"});
  }
}

// The rejected texts cover both ends of the bounds, an empty text, letters, exponent and decimal
// forms, a sign, and a number too large for an int.
INSTANTIATE_TEST_SUITE_P(Texts, RangeEdit,
                         ::testing::Values(RangeEditCase{"10", true}, RangeEditCase{"10000", true},
                                           RangeEditCase{"250", true}, RangeEditCase{"9", false},
                                           RangeEditCase{"10001", false}, RangeEditCase{"", false},
                                           RangeEditCase{"abc", false}, RangeEditCase{"1e3", false},
                                           RangeEditCase{"50.5", false}, RangeEditCase{"-50", false},
                                           RangeEditCase{"99999999999", false}));

TEST(ChartEditKeysTest, OnlyDigitsAndBackspacePass) {
  // Printing int{c} makes a failing control character such as backspace or tab readable in the
  // message.
  for (char c : std::string("0123456789\b")) EXPECT_TRUE(ChartEditAcceptsKey(c)) << int{c};
  for (char c : std::string("-+.,e aZ\r\t/:")) EXPECT_FALSE(ChartEditAcceptsKey(c)) << int{c};
}

struct PictureNameCase {
  const char* chosen;
  const char* written;
};
void PrintTo(const PictureNameCase& c, std::ostream* os) { *os << c.chosen; }

class PictureName : public ::testing::TestWithParam<PictureNameCase> {};

// ".bmp" is appended unless the name already ends in it, in any letter case. ".bmpx" does not
// count, and neither does ".bmp" in a directory name.
TEST_P(PictureName, EndsInBmp) { EXPECT_EQ(ChartPictureFileName(GetParam().chosen), GetParam().written); }

INSTANTIATE_TEST_SUITE_P(
    Names, PictureName,
    ::testing::Values(PictureNameCase{"trend.png", "trend.png.bmp"},
                      PictureNameCase{"TREND.BMP", "TREND.BMP"}, PictureNameCase{"trend.Bmp", "trend.Bmp"},
                      PictureNameCase{"trend", "trend.bmp"}, PictureNameCase{"trend.bmpx", "trend.bmpx.bmp"},
                      PictureNameCase{"C:\\pics.bmp\\trend", "C:\\pics.bmp\\trend.bmp"},
                      PictureNameCase{"/tmp/pics.bmp/trend", "/tmp/pics.bmp/trend.bmp"}));

TEST(ChartPictureTest, AsksWithTheBitmapFilterBeforeOverwriting) {
  test::ScriptedPrompt prompt;
  // Answers are used in order, one per ask: a chosen name first, then a cancel.
  prompt.fileAnswers = {std::string("trend.png"), std::nullopt};
  EXPECT_EQ(AskChartPictureFileName(prompt), "trend.png.bmp");
  EXPECT_TRUE(prompt.lastAskBeforeOverwrite);
  EXPECT_EQ(AskChartPictureFileName(prompt), std::nullopt);  // cancelled
  // Both asks, including the cancelled one, offer the same bitmap filter.
  EXPECT_EQ(prompt.Texts("save"),
            (std::vector<std::string>{"Bitmaps (*.bmp)|*.bmp", "Bitmaps (*.bmp)|*.bmp"}));
}

// A mouse zoom or pan leaves the toolbar's controls describing what is shown: the records per
// page are the window's width, the page the one its end falls in; paging goes on from there.
TEST(ChartZoomTest, ZoomAndPanKeepTheRangePageAndFollowingInStep) {
  ChartFixture f;
  f.Records(1000);  // positions 0 .. 1000, pages of 100: page 11 shows 1001 .. 1100
  // The window's width, 50, becomes the range. Its end, 350, falls in page 350/50 = 7, and the
  // 1001 points make ceil(1001/50) = 21 pages, so the view is browsing.
  f.control.ShowWindow(301, 350);
  EXPECT_EQ(f.control.Range(), 50);
  EXPECT_EQ(f.control.CurrentPage(), 7);
  EXPECT_EQ(f.control.PageCount(), 21);
  EXPECT_TRUE(f.control.Browsing());
  f.Records(10);  // browsing: the view stays
  EXPECT_EQ(f.chart.HorzMinimum(), 301);
  f.control.NextPage();  // pages on by the zoomed width
  EXPECT_EQ(f.chart.HorzMinimum(), 351);
  EXPECT_EQ(f.chart.HorzMaximum(), 400);
  EXPECT_EQ(f.control.CurrentPage(), 8);

  // A window that shows the newest record follows new ones again.
  f.control.ShowWindow(991, 1010);
  EXPECT_FALSE(f.control.Browsing());
  f.Records(1);
  EXPECT_EQ(f.chart.HorzMinimum(), 1011);
  EXPECT_EQ(f.control.CurrentPage(), f.control.PageCount());

  // Back to pages of 100: the page that holds the window's centre.
  f.control.ShowWindow(420, 470);
  // The centre of 420..470, at 445, lies in page 5 of pages of 100, which is 401..500. With 11
  // pages that is not the last page, so the view stays browsing.
  f.control.ReturnToPage(100);
  EXPECT_EQ(f.control.Range(), 100);
  EXPECT_EQ(f.control.CurrentPage(), 5);
  EXPECT_EQ(f.chart.HorzMinimum(), 401);
  EXPECT_EQ(f.chart.HorzMaximum(), 500);
  EXPECT_TRUE(f.control.Browsing());
  f.control.ShowWindow(0, 1011);  // the whole log
  // The centre of 0..1011, at 505.5, falls in page 6.
  f.control.ReturnToPage(100);
  EXPECT_EQ(f.control.CurrentPage(), 6);
  // Position 0 holds the seed, so the first record sits at 1; after a clear the next record takes
  // position 0.
  EXPECT_EQ(f.control.FirstRecordPosition(), 1);
  f.control.Clear();
  EXPECT_EQ(f.control.FirstRecordPosition(), 0);
}

}  // namespace
}  // namespace qm
