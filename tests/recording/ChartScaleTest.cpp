// The chart's scale arithmetic: pixel mapping, record, value and time ticks, and the windows a
// mouse zoom or pan leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording/ChartScale.h"
#include "recording/ChartTimeline.h"

namespace qm {
namespace {

std::vector<std::string> Labels(const std::vector<TTick>& ticks) {
  std::vector<std::string> out;
  for (const auto& t : ticks) out.push_back(t.Label);
  return out;
}

TEST(ChartScaleTest, MapsBothWaysAndCentresARangeOfOneValue) {
  const TChartScale horz(100, 200, 10.5, 510.5);
  EXPECT_DOUBLE_EQ(horz.ToPixel(100), 10.5);
  EXPECT_DOUBLE_EQ(horz.ToPixel(150), 260.5);
  EXPECT_DOUBLE_EQ(horz.FromPixel(horz.ToPixel(173.25)), 173.25);
  const TChartScale vert(-5, 5, 300, 100);  // upwards
  EXPECT_DOUBLE_EQ(vert.ToPixel(5), 100);
  EXPECT_DOUBLE_EQ(vert.ToPixel(-5), 300);
  EXPECT_DOUBLE_EQ(TChartScale(0, 0, 100, 300).ToPixel(7), 200);
}

TEST(ChartScaleTest, RecordAndValueTicksFallOnNiceSteps) {
  EXPECT_EQ(Labels(RecordTicks(1, 100, 5)), (std::vector<std::string>{"20", "40", "60", "80", "100"}));
  EXPECT_EQ(Labels(RecordTicks(1, 10, 50)), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(Labels(RecordTicks(9990001, 10000000, 2)), (std::vector<std::string>{"9995000", "10000000"}));
  EXPECT_EQ(Labels(ValueTicks(-3, 5, 4, 0.1, ",")), (std::vector<std::string>{"-2", "0", "2", "4"}));
  EXPECT_EQ(Labels(ValueTicks(0, 0.5, 5, 0.1, ",")),
            (std::vector<std::string>{"0,0", "0,1", "0,2", "0,3", "0,4", "0,5"}));
  EXPECT_EQ(Labels(ValueTicks(0, 0, 5, 0.1, ".")), (std::vector<std::string>{"0"}));
  double lo = 0, hi = 231.7;
  NiceRange(lo, hi, 5);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 250);
}

TEST(ChartScaleTest, TimeTicksAdaptFromSecondsToDaysAndShowTheDateWhereItChanges) {
  const double day = static_cast<double>(CivilSeconds({2024, 5, 1, 0, 0, 0}));
  struct Case {
    double from, to;
    int most;
    std::vector<std::string> labels;
    std::vector<std::string> dates;
  };
  const Case cases[] = {
      // Seconds: the date once, on the first tick.
      {day + 50400, day + 50410, 5, {"14:00:00", "14:00:02", "14:00:04", "14:00:06", "14:00:08", "14:00:10"},
       {"2024-05-01", "", "", "", "", ""}},
      // Hours across midnight: the new date at the midnight tick.
      {day + 79200, day + 86400 + 7200, 4, {"22:00", "23:00", "00:00", "01:00", "02:00"},
       {"2024-05-01", "", "2024-05-02", "", ""}},
      // Days: the date is the label.
      {day, day + 4 * 86400, 4, {"2024-05-01", "2024-05-02", "2024-05-03", "2024-05-04", "2024-05-05"},
       {"", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    const auto ticks = TimeTicks(c.from, c.to, c.most, ":");
    EXPECT_EQ(Labels(ticks), c.labels);
    std::vector<std::string> dates;
    for (const auto& t : ticks) dates.push_back(t.Date);
    EXPECT_EQ(dates, c.dates);
  }
  EXPECT_EQ(TimeStep(40), 60);
  EXPECT_EQ(TimeStep(3 * 86400), 604800);
  EXPECT_EQ(TimeStep(30 * 86400), 50 * 86400);
  EXPECT_EQ(TimeText(day + 50607, "."), "14.03.27(2024-05-01)");
  EXPECT_EQ(DurationText(93784, ":", "."), "1d 02:03:04");
  EXPECT_EQ(DurationText(2.5, ":", ","), "2,5 s");
}

TEST(ChartScaleTest, ZoomKeepsTheAnchorInPlaceWithinItsLimits) {
  struct Case {
    TChartWindow window;
    double anchor, factor;
    std::int64_t most;
    TChartWindow expected;
  };
  const Case cases[] = {
      {{101, 200}, 150.5, 0.5, 1000, {126, 175}},     // in about the centre
      {{101, 200}, 101, 0.5, 1000, {101, 150}},       // the left edge stays
      {{101, 200}, 200, 2, 1000, {1, 200}},           // out: the right edge stays
      {{101, 200}, 150, 2, 150, {76, 225}},           // no wider than the whole log
      {{101, 200}, 150, 0.001, 1000, {149, 152}},     // no narrower than a few records
      {{0, 99}, 10, 10, 10000000, {0, 999}},          // never left of 0
      {{0, 9999999}, 5e6, 4, 10000000, {0, 9999999}}, // the whole log already
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZoomWindow(c.window, c.anchor, c.factor, c.most), c.expected) << c.window.Lo << " " << c.factor;
}

TEST(ChartScaleTest, PanStaysOverTheRecords) {
  EXPECT_EQ(PanWindow({101, 200}, -30.4, 1000), (TChartWindow{71, 170}));
  EXPECT_EQ(PanWindow({101, 200}, -500, 1000), (TChartWindow{0, 99}));
  EXPECT_EQ(PanWindow({101, 200}, 5000, 1000), (TChartWindow{901, 1000}));
  // A window already beyond the records (the first page of a short log) stays where it is.
  EXPECT_EQ(PanWindow({1, 100}, 20, 30), (TChartWindow{1, 100}));
}

}  // namespace
}  // namespace qm
