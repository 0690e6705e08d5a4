// The time of each chart position: civil seconds, placing positions without a time, gaps, and the
// searches from a time to a position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "recording/ChartTimeline.h"
#include "recording/ReadingLog.h"
#include "recording/TrendChart.h"
#include "recording/uCharControl.h"

namespace qm {
namespace {

TEST(ChartTimelineTest, CivilSecondsRoundTripAcrossLeapDaysAndCenturies) {
  EXPECT_EQ(CivilSeconds({1970, 1, 1, 0, 0, 0}), 0);
  EXPECT_EQ(CivilSeconds({2024, 5, 1, 14, 3, 27}), 1714572207);
  for (const TLocalTime t : {TLocalTime{2000, 2, 29, 23, 59, 59}, TLocalTime{2100, 3, 1, 0, 0, 0},
                             TLocalTime{1999, 12, 31, 12, 30, 1}, TLocalTime{2024, 12, 31, 23, 59, 59}}) {
    const TLocalTime back = CivilTime(CivilSeconds(t));
    EXPECT_EQ(std::vector<int>({back.Year, back.Month, back.Day, back.Hour, back.Minute, back.Second}),
              std::vector<int>({t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second}));
  }
  EXPECT_EQ(CivilSeconds({2024, 3, 1, 0, 0, 0}) - CivilSeconds({2024, 2, 28, 0, 0, 0}), 2 * 86400);
}

TEST(ChartTimelineTest, PositionsWithoutATimeArePlacedByTheirNeighbours) {
  TChartTimeline line;
  // seed (no time), 1000, 1001, three memory records, 1009, 1009, then two memory records.
  for (std::optional<std::int64_t> t : std::vector<std::optional<std::int64_t>>{
           std::nullopt, 1000, 1001, std::nullopt, std::nullopt, std::nullopt, 1009, 1009, std::nullopt,
           std::nullopt})
    line.Add(t);
  const std::vector<double> expected{999, 1000, 1001, 1003, 1005, 1007, 1009, 1009, 1010, 1011};
  for (std::size_t p = 0; p < expected.size(); ++p) EXPECT_DOUBLE_EQ(line.TimeAt(static_cast<double>(p)), expected[p]) << p;
  EXPECT_FALSE(line.HasTime(0));
  EXPECT_TRUE(line.HasTime(1));
  EXPECT_DOUBLE_EQ(line.TimeAt(1.5), 1000.5);
  EXPECT_DOUBLE_EQ(line.TimeAt(12), 1014);  // beyond the end: a second a record
  EXPECT_DOUBLE_EQ(line.TimeAt(-2), 997);

  TChartTimeline none;  // memory records only
  for (int i = 0; i < 3; ++i) none.Add(std::nullopt);
  EXPECT_DOUBLE_EQ(none.TimeAt(2), 2);

  TChartTimeline back;  // the clock set back an hour: held at the last time
  for (std::int64_t t : {5000, 5001, 1401, 5003}) back.Add(t);
  EXPECT_DOUBLE_EQ(back.TimeAt(2), 5001);
  EXPECT_DOUBLE_EQ(back.TimeAt(3), 5003);
}

TEST(ChartTimelineTest, APauseIsAGapButThePaceOfSamplingIsNot) {
  TChartTimeline line;
  // Two readings a second, a 30 s pause, then again; later sampling every 60 s.
  std::vector<std::int64_t> times{100, 100, 101, 101, 102, 132, 132, 133, 193, 253, 313, 1200, 1260};
  for (auto t : times) line.Add(t);
  std::vector<std::int64_t> gaps;
  for (std::int64_t p = 0; p < line.Count(); ++p)
    if (line.GapWithin(p, p)) gaps.push_back(p);
  // 102 -> 132 is a pause; 133 -> 193 after one-second steps is one too; 193 -> 253 -> 313 keep
  // the pace; 313 -> 1200 is a reconnect.
  EXPECT_EQ(gaps, (std::vector<std::int64_t>{5, 8, 11}));
  EXPECT_TRUE(line.GapWithin(2, 6));
  EXPECT_FALSE(line.GapWithin(9, 10));
  // A memory download in between joins its neighbours without a gap of its own.
  TChartTimeline memory;
  for (std::optional<std::int64_t> t : std::vector<std::optional<std::int64_t>>{10, 11, std::nullopt, std::nullopt, 12})
    memory.Add(t);
  EXPECT_FALSE(memory.GapWithin(0, 4));
}

TEST(ChartTimelineTest, TimeToPositionSearchesAgreeWithABruteForceLook) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> step(0, 3), untimed(0, 9);
  TChartTimeline line;
  std::int64_t t = 50000;
  for (int i = 0; i < 3000; ++i) {
    t += step(rng);
    line.Add(untimed(rng) == 0 ? std::nullopt : std::optional<std::int64_t>(t));
  }
  std::uniform_real_distribution<double> when(line.TimeAt(0) - 5, line.TimeAt(2999) + 5);
  // Ascending times at once (a column's edges) give what one search at a time gives.
  std::vector<double> edges;
  for (int k = 0; k < 500; ++k) edges.push_back(when(rng));
  std::sort(edges.begin(), edges.end());
  std::vector<double> positions;
  line.PositionsAt(edges, positions);
  for (std::size_t k = 0; k < edges.size(); ++k) EXPECT_DOUBLE_EQ(positions[k], line.PositionAt(edges[k])) << edges[k];
  for (int k = 0; k < 300; ++k) {
    const double q = when(rng);
    // Nearest: no position is nearer in time than the one found.
    const std::int64_t found = line.NearestPosition(q);
    double best = 1e300;
    for (std::int64_t p = 0; p < line.Count(); ++p) best = std::min(best, std::abs(line.TimeAt(static_cast<double>(p)) - q));
    EXPECT_DOUBLE_EQ(std::abs(line.TimeAt(static_cast<double>(found)) - q), best) << q;
    // PositionAt inverts TimeAt: the time of the position found is the time asked for.
    EXPECT_NEAR(line.TimeAt(line.PositionAt(q)), q, 1e-6) << q;
    // and its ceiling is the first position at or after that time.
    const auto first = static_cast<std::int64_t>(std::ceil(line.PositionAt(q) - 1e-9));
    if (first >= 1 && first < line.Count()) {
      EXPECT_GE(line.TimeAt(static_cast<double>(first)), q - 1e-6);
      EXPECT_LT(line.TimeAt(static_cast<double>(first - 1)), q);
    }
  }
}

TEST(ChartTimelineTest, TheRecorderStampsLiveRecordsAndLeavesMemoryRecordsWithout) {
  TReadingLog log;
  TTrendChart chart(4);
  TChartControl control(chart, 100);
  TLocalTime now{2024, 5, 1, 23, 59, 59};
  TReadingRecorder recorder(log, &control, ".", ":", [&] { return now; });
  MeterReading reading;
  reading.Value = "1.5";
  recorder.AppendReading(reading, false);
  recorder.AppendReading(reading, true);
  now = {2024, 5, 2, 0, 0, 1};
  recorder.AppendReading(reading, false);
  const TChartTimeline& line = chart.Timeline();
  ASSERT_EQ(line.Count(), 4);  // the seed point and three records
  EXPECT_FALSE(line.HasTime(0));
  EXPECT_DOUBLE_EQ(line.TimeAt(1), static_cast<double>(CivilSeconds({2024, 5, 1, 23, 59, 59})));
  EXPECT_FALSE(line.HasTime(2));
  EXPECT_DOUBLE_EQ(line.TimeAt(2), static_cast<double>(CivilSeconds({2024, 5, 2, 0, 0, 0})));
  control.Clear();
  EXPECT_EQ(chart.Timeline().Count(), 0);
}

}  // namespace
}  // namespace qm
