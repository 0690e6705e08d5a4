// The compact point store and the chart built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/NumberText.h"
#include "recording/Series.h"
#include "recording/TrendChart.h"

namespace qm {
namespace {

// One point as fed to the series, kept so the test can check that exactly this value and colour
// come back at the same position.
struct Added {
  double value;
  TColor colour;
};

// Points are compared by bit pattern, because == would call NaN unequal to itself and -0.0 equal
// to 0.0.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// A value as the meter's six-character display gives it: up to five digits, a point anywhere.
double DisplayValue(std::mt19937& rng) {
  // The text gets 1 to 5 digits after a sign character that is '-' one time in four and a space
  // otherwise. The point goes in at size minus (0 to digits-1), so " 123" with an offset of 2
  // becomes " 1.23", and an offset of 0 leaves it after the last digit.
  const int digits = std::uniform_int_distribution<int>(1, 5)(rng);
  std::string text = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? "-" : " ";
  for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + rng() % 10);
  text.insert(text.size() - rng() % digits, ".");
  return ReadNumberOrZero(text, ".");
}

double Special(std::mt19937& rng) {
  // Negative zero, a subnormal, NaN, very large and very small magnitudes, and long fractions:
  // values that the short display form cannot give.
  static const double specials[] = {-0.0,       1e20,      1e-300,    5e-324,    std::nan(""),
                                    0.1 + 0.2,  1234567.8, 1048575.0, 1048576.0, -1048576.0,
                                    12.3456789, -1e-7,     0.1234567};
  return specials[rng() % std::size(specials)];
}

// A named way to build the points for one run of the store test. The name is printed in failures
// and used as the test's suffix.
struct StoreShape {
  const char* name;
  std::function<std::vector<Added>(std::mt19937&)> make;
};
// Found by googletest through argument-dependent lookup, so a failing case is shown by its name
// instead of its bytes.
void PrintTo(const StoreShape& c, std::ostream* os) { *os << c.name; }

// 10000 identical points, for a store whose values and colour never change.
std::vector<Added> FillSeries(std::mt19937&) { return std::vector<Added>(10000, {0.0, clBlue}); }

std::vector<Added> LiveSeries(std::mt19937& rng) {
  // One blue zero first, then red display values, so the colour changes once at position 1.
  std::vector<Added> points{{0.0, clBlue}};  // the seed point
  for (int i = 0; i < 10000; ++i) points.push_back({DisplayValue(rng), clRed});
  return points;
}

// Zeros, then a mix of display values, values that need their full bits, a return to the
// leading value, and colours that change now and then.
std::vector<Added> MixedSeries(std::mt19937& rng) {
  // 300 leading blue zeros. About 1 in 500 points switches the colour, which may also be a colour
  // that is none of the named ones. One in ten points is a special value, one in ten is 0.0, and
  // the rest are display values.
  std::vector<Added> points(300, {0.0, clBlue});
  const TColor colours[] = {clRed, clGreen, clBlue, {1, 2, 3}};
  TColor colour = clRed;
  for (int i = 0; i < 12000; ++i) {
    if (rng() % 500 == 0) colour = colours[rng() % std::size(colours)];
    const unsigned kind = rng() % 10;
    const double v = kind == 0 ? Special(rng) : kind == 1 ? 0.0 : DisplayValue(rng);
    points.push_back({v, colour});
  }
  return points;
}

class ChartSeriesStore : public ::testing::TestWithParam<StoreShape> {};

TEST_P(ChartSeriesStore, GivesBackExactlyWhatWasAdded) {
  std::mt19937 rng(20240501);
  const std::vector<Added> expected = GetParam().make(rng);
  TChartSeries series;
  for (const auto& p : expected) series.Add(p.value, p.colour);

  // The count is checked first, so the loop below never reads past the points held.
  ASSERT_EQ(series.Count(), static_cast<std::int64_t>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto at = static_cast<std::int64_t>(i);
    ASSERT_EQ(Bits(series.Value(at)), Bits(expected[i].value)) << "point " << i;
    ASSERT_EQ(series.Colour(at), expected[i].colour) << "point " << i;
  }

  // Ranges that start and end inside chunks, span several, and reach beyond the points held.
  const std::int64_t n = series.Count();
  // The first range reaches past both ends, the third past the end only, and the last is a single
  // point.
  const std::pair<std::int64_t, std::int64_t> ranges[] = {
      {-10, n + 10}, {4000, 8300}, {n - 5, n + 5}, {1, 1}};
  for (auto [first, last] : ranges) {
    // ForEach must start at the first position clamped to 0 and then give every position in order
    // with none skipped. Each point must match its added value and colour.
    std::int64_t next = std::max<std::int64_t>(first, 0);
    series.ForEach(first, last, [&](const TChartPoint& p) {
      ASSERT_EQ(p.Position, next);
      const auto& e = expected[static_cast<std::size_t>(next)];
      ASSERT_EQ(Bits(p.Value), Bits(e.value)) << "position " << next;
      ASSERT_EQ(p.Colour, e.colour) << "position " << next;
      ++next;
    });
    // The walk must stop at the last point held. For Live, n is 10001, so {n-5, n+5} visits 9996
    // to 10000 and leaves next at 10001.
    EXPECT_EQ(next, std::min(last, n - 1) + 1) << first << ".." << last;
  }
}

// The lambda turns each shape's name into the test's suffix, for example
// Shapes/ChartSeriesStore.GivesBackExactlyWhatWasAdded/Fill.
INSTANTIATE_TEST_SUITE_P(Shapes, ChartSeriesStore,
                         ::testing::Values(StoreShape{"Fill", FillSeries}, StoreShape{"Live", LiveSeries},
                                           StoreShape{"Mixed", MixedSeries}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ChartSeriesTest, ClearStartsAgainAtPositionZero) {
  std::mt19937 rng(7);
  TChartSeries series;
  for (const auto& p : MixedSeries(rng)) series.Add(p.value, p.colour);
  series.Clear();
  EXPECT_EQ(series.Count(), 0);
  // After Clear, position 0 is out of range, so Value throws instead of returning an old point.
  EXPECT_THROW(series.Value(0), std::out_of_range);
  int visited = 0;
  series.ForEach(0, 100, [&](const TChartPoint&) { ++visited; });
  EXPECT_EQ(visited, 0);

  // Points added after Clear are numbered from 0 again and keep their own values and colours.
  series.Add(2.5, clGreen);
  series.Add(-1.25, clRed);
  ASSERT_EQ(series.Count(), 2);
  EXPECT_EQ(series.Value(0), 2.5);
  EXPECT_EQ(series.Colour(0), clGreen);
  EXPECT_EQ(series.Value(1), -1.25);
  EXPECT_EQ(series.Colour(1), clRed);
}

struct ShownCase {
  const char* name;
  std::vector<int> counts;
  std::vector<bool> visible;
  std::int64_t min, max;
};
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownPositions : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownPositions, CountOnlyTheShownSeries) {
  const auto& c = GetParam();
  TTrendChart chart(static_cast<int>(c.counts.size()));
  for (int s = 0; s < chart.SeriesCount(); ++s) {
    // Series s gets counts[s] points, valued 0, 1, 2, and so on, before its visibility is set.
    for (int i = 0; i < c.counts[static_cast<std::size_t>(s)]; ++i) chart.AddPoint(s, i, clRed);
    chart.SetSeriesVisible(s, c.visible[static_cast<std::size_t>(s)]);
  }
  // The largest position held by any visible series. In LongestHidden the visible counts are 3, 1
  // and 0, so the maximum is 2. With no visible point at all, both ends are 0.
  EXPECT_EQ(chart.MinShownPosition(), c.min);
  EXPECT_EQ(chart.MaxShownPosition(), c.max);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownPositions,
    ::testing::Values(ShownCase{"AllShown", {3, 5, 1, 0}, {true, true, true, true}, 0, 4},
                      ShownCase{"LongestHidden", {3, 5, 1, 0}, {true, false, true, true}, 0, 2},
                      ShownCase{"OnlyEmptyShown", {3, 5, 1, 0}, {false, false, false, true}, 0, 0},
                      ShownCase{"NoneShown", {3, 5, 1, 0}, {false, false, false, false}, 0, 0},
                      ShownCase{"NoPoints", {0, 0, 0, 0}, {true, true, true, true}, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

std::vector<std::int64_t> Positions(const std::vector<TChartPoint>& points) {
  std::vector<std::int64_t> out;
  for (const auto& p : points) out.push_back(p.Position);
  return out;
}

// The window and a printout may watch the same chart: each hears every change until it leaves.
TEST(TrendChartTest, EveryWatcherHearsEachChange) {
  TTrendChart chart(2);
  int first = 0, second = 0;
  // Add returns a token that Remove uses later to drop just this watcher.
  const auto token = chart.OnChange.Add([&] { ++first; });
  chart.OnChange.Add([&] { ++second; });
  chart.AddPoint(1, 2.5, clRed);
  chart.SetHorzWindow(1, 100);
  chart.SetSeriesVisible(0, false);
  // Adding a point, moving the window and hiding a series each notify both watchers once.
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 3);
  chart.OnChange.Remove(token);
  chart.ClearSeries(1);
  // The removed watcher hears nothing more, while the other still counts the clear.
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 4);
}

TEST(TrendChartTest, FetchWindowTakesTheWholePositionsInsideTheWindow) {
  TTrendChart chart(1);
  for (int i = 0; i < 100; ++i) chart.AddPoint(0, i * 0.5, clRed);
  // The stale entry checks that FetchWindow replaces the contents of out instead of appending to
  // them.
  std::vector<TChartPoint> out{{7, 7.0, clGreen}};  // replaced, not appended to

  // The window is cut at 0 and holds only whole positions, so -5.5 to 3.2 gives positions 0 to 3.
  // Each value is its position times 0.5, so position 3 has the value 1.5.
  chart.FetchWindow(0, -5.5, 3.2, out);
  EXPECT_EQ(Positions(out), (std::vector<std::int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(out[3].Value, 1.5);
  chart.FetchWindow(0, 97.5, 500, out);
  EXPECT_EQ(Positions(out), (std::vector<std::int64_t>{98, 99}));
  chart.FetchWindow(0, 100, 200, out);
  EXPECT_TRUE(out.empty());
  // A window whose low end lies above its high end gives nothing, just like one beyond the last
  // point.
  chart.FetchWindow(0, 50, 49, out);
  EXPECT_TRUE(out.empty());
  // Few enough points for the columns: all of them.
  chart.FetchWindow(0, 0, 19, out, 10);
  // 20 points in 10 columns come back undecimated.
  EXPECT_EQ(out.size(), 20u);
}

TEST(TrendChartTest, FetchWindowDecimatesToTheLowAndHighOfEachColumn) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> value(-100, 100);
  TTrendChart chart(1);
  std::vector<double> values;
  for (int i = 0; i < 5000; ++i) {
    // Values are rounded to hundredths so that exact comparison below is meaningful.
    values.push_back(std::round(value(rng) * 100) / 100);
    chart.AddPoint(0, values.back(), i < 2500 ? clRed : clGreen);
  }
  // 3000 positions in 7 columns of 428 or 429 (from the block summaries) and in 100 of 30 (in
  // one pass over the points).
  for (const int columns : {7, 100}) {
    const std::int64_t lo = 1000, hi = 3999;
    std::vector<TChartPoint> out;
    chart.FetchWindow(0, lo, hi, out, columns);

    std::vector<TChartPoint> expected;
    const std::int64_t n = hi - lo + 1;
    for (int c = 0; c < columns; ++c) {
      // Column c covers values from lo + c*n/columns up to, but not including, lo +
      // (c+1)*n/columns. With n = 3000 in 7 columns, column 0 takes 428 positions and column 1
      // takes 429, since 857 - 428 = 429.
      const auto first = values.begin() + lo + c * n / columns;
      const auto last = values.begin() + lo + (c + 1) * n / columns;
      // min_element and max_element return the first of equal values, so ties resolve to the
      // lowest position.
      const auto low = std::min_element(first, last) - values.begin();
      const auto high = std::max_element(first, last) - values.begin();
      // The low and the high go out in position order. A position already last in the list is not
      // added again, whether it is both the low and the high or it repeats across a column border.
      for (auto p : {std::min(low, high), std::max(low, high)})
        if (expected.empty() || expected.back().Position != p)
          expected.push_back({p, values[static_cast<std::size_t>(p)], p < 2500 ? clRed : clGreen});
    }
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].Position, expected[i].Position) << i;
      EXPECT_EQ(out[i].Value, expected[i].Value) << i;
      EXPECT_EQ(out[i].Colour, expected[i].Colour) << i;
    }
  }
}

}  // namespace
}  // namespace qm
