// Statistics: block summaries of a chart series against a plain scan, the whole-log figures
// against a reference through appends, clears, loads, the record limit and memory records, the
// comparator's counts and the alarm on fail.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/ScriptedPrompt.h"
#include "recording/Comparator.h"
#include "recording/ReadingLog.h"
#include "recording/Series.h"
#include "recording/Statistics.h"

namespace qm {
namespace {

TSeriesSummary Naive(const std::vector<double>& values, std::int64_t first, std::int64_t last) {
  TSeriesSummary s;
  double sum = 0;
  std::vector<double> taken;
  for (std::int64_t p = first; p <= last; ++p) {
    const double v = values[static_cast<std::size_t>(p)];
    if (std::isnan(v)) continue;
    if (s.Count == 0 || v < s.Low) {
      s.Low = v;
      s.LowAt = p;
    }
    if (s.Count == 0 || v > s.High) {
      s.High = v;
      s.HighAt = p;
    }
    ++s.Count;
    sum += v;
    taken.push_back(v);
  }
  s.Sum = sum;
  const double mean = s.Count ? sum / static_cast<double>(s.Count) : 0;
  for (double v : taken) s.M2 += (v - mean) * (v - mean);
  return s;
}

void ExpectSame(const TSeriesSummary& got, const TSeriesSummary& want, const std::string& where) {
  ASSERT_EQ(got.Count, want.Count) << where;
  if (want.Count == 0) return;
  EXPECT_EQ(got.Low, want.Low) << where;
  EXPECT_EQ(got.High, want.High) << where;
  EXPECT_EQ(got.LowAt, want.LowAt) << where;
  EXPECT_EQ(got.HighAt, want.HighAt) << where;
  EXPECT_NEAR(got.Mean(), want.Mean(), 1e-9 * (1 + std::abs(want.Mean()))) << where;
  EXPECT_NEAR(got.StdDev(), want.StdDev(), 1e-7 * (1 + want.StdDev())) << where;
}

TEST(SeriesSummaryTest, AnyRangeAgreesWithAPlainScan) {
  // Enough points for three levels of blocks; a constant start (kept as a bare count), ties,
  // values kept whole (escapes) and NaN, which is left out.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> tenths(-20000, 20000), kind(0, 99);
  TChartSeries series;
  std::vector<double> values;
  for (int i = 0; i < 300000; ++i) {
    double v = i < 5000 ? 2.5 : tenths(rng) / 10.0;
    const int k = kind(rng);
    if (i >= 5000 && k == 0) v = std::nan("");
    if (i >= 5000 && k == 1) v = 1e20 + i;
    if (i >= 5000 && k == 2) v = 7;
    values.push_back(v);
    series.Add(v, clRed);
  }
  std::uniform_int_distribution<std::int64_t> at(0, 299999);
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges{{0, 299999}, {0, 4999}, {4095, 4096}, {262143, 299999},
                                                           {17, 17}, {-5, 70}, {299990, 400000}};
  for (int k = 0; k < 60; ++k) {
    auto a = at(rng), b = at(rng);
    ranges.emplace_back(std::min(a, b), std::max(a, b));
  }
  for (auto [first, last] : ranges) {
    const std::int64_t f = std::max<std::int64_t>(first, 0), l = std::min<std::int64_t>(last, 299999);
    ExpectSame(series.Summary(first, last), Naive(values, f, l), std::to_string(first) + ".." + std::to_string(last));
  }
  // Precision where a plain sum of squares would cancel: a large mean, a small spread.
  TChartSeries narrow;
  std::vector<double> close;
  for (int i = 0; i < 100000; ++i) {
    close.push_back(2500000.0 + (i % 7) / 10.0);
    narrow.Add(close.back(), clRed);
  }
  ExpectSame(narrow.Summary(3, 99998), Naive(close, 3, 99998), "narrow");
  series.Clear();
  EXPECT_EQ(series.Summary(0, 10).Count, 0);
  EXPECT_EQ(series.SummaryBytes(), 0u);
}

MeterReading Reading(std::string value) {
  MeterReading m;
  m.FunMode = fmPWRP;
  m.Value = std::move(value);
  return m;
}

TEST(LogStatisticsTest, WholeLogFiguresFollowAppendsClearsLoadsAndTheLimit) {
  TReadingLog log;
  TReadingRecorder recorder(log, nullptr, ",", ":", [] { return TLocalTime{}; });
  TLogStatistics stats(log, ",");
  test::ScriptedPrompt prompt;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> op(0, 99), tenths(-9999, 9999);

  auto check = [&](int step) {
    std::vector<double> values;
    for (std::size_t row = 0; row < log.Count(); ++row) values.push_back(ChartValue(log.Record(row).AValue.value_or(std::string()), ","));
    const TSeriesSummary want = Naive(values, 0, static_cast<std::int64_t>(values.size()) - 1);
    ExpectSame(stats.Whole().Summary, want, "step " + std::to_string(step));
    if (!values.empty()) {
      EXPECT_EQ(stats.Whole().Last, values.back()) << step;
    }
  };
  for (int step = 0; step < 3000; ++step) {
    const int o = op(rng);
    const std::string text = std::to_string(tenths(rng) / 10) + "," + std::to_string(std::abs(tenths(rng)) % 10);
    if (o < 80) {
      recorder.AppendReading(Reading(o % 5 == 0 ? "OL" : text), o % 7 == 0);  // memory records too
    } else if (o == 80) {
      prompt.confirmAnswers.push_back(true);
      recorder.btnRecordNewClick(prompt);
    } else if (o == 81) {
      // A load into the log: a file's records replace or join what is there.
      TReadingLog loaded;
      for (int i = 0; i < 40; ++i) {
        LogRecord r;
        r.ANo = i + 1;
        r.AValue = std::to_string(i) + ",5";
        loaded.Append(r);
      }
      TReadingLog::TUpdate batch(log);
      if (op(rng) < 50) {
        log.Swap(loaded);
      } else {
        for (std::size_t row = 0; row < loaded.Count(); ++row) log.Append(loaded.Record(row));
      }
    } else if (o == 82) {
      recorder.mniN10001Click(op(rng) < 50 ? 0 : 2);  // 1000 or 10000: appends stop at the limit
    }
    check(step);
  }
}

TEST(ComparatorCountsTest, CountSinceTheLimitsLastChanged) {
  TLimitComparator c(".");
  for (double v : {5.0, 2000.0, -1000.0, -1000.5}) c.CheckLimits(v);
  EXPECT_EQ(c.PassCount(), 2);
  EXPECT_EQ(c.FailCount(), 2);
  c.SetHighText("1000");  // the same text: no change
  EXPECT_EQ(c.PassCount(), 2);
  c.SetHighText("10");
  EXPECT_EQ(c.PassCount() + c.FailCount(), 0);
  c.CheckLimits(11);
  EXPECT_EQ(c.FailCount(), 1);
  EXPECT_TRUE(c.Judge(10));
  EXPECT_FALSE(c.Judge(10.5));
}

struct FakeSink : IAlarmSink {
  std::vector<std::string> messages;
  void Alarm(const std::string& message) override { messages.push_back(message); }
};

TEST(FailAlarmTest, SoundsOncePerTurnFromPassToFailAndOnlyWhenSwitchedOn) {
  struct Case {
    const char* verdicts;  // P pass, F fail, '+' switch on, '-' switch off
    int alarms;
  };
  const Case cases[] = {
      {"PPFFF", 0},        // off by default
      {"+PPFFF", 1},       // once for the turn, not for each failing reading
      {"+FF", 1},          // the start shows Pass: a first failing reading turns it
      {"+PFPFPF", 3},
      {"PF+FFPF", 1},      // switched on amid failures: waits for the next turn
      {"+PF-PF+F", 1},     // a turn while off is not made up for later
  };
  for (const Case& c : cases) {
    TFailAlarm alarm;
    FakeSink sink;
    alarm.SetSink(&sink);
    for (const char* p = c.verdicts; *p; ++p) {
      if (*p == '+' || *p == '-')
        alarm.SetEnabled(*p == '+');
      else
        alarm.Judged(*p == 'P', "1234.5");
    }
    EXPECT_EQ(static_cast<int>(sink.messages.size()), c.alarms) << c.verdicts;
    EXPECT_EQ(alarm.Raised(), c.alarms) << c.verdicts;
  }
  TFailAlarm silent;  // no sink: counted, nothing else
  silent.SetEnabled(true);
  silent.Judged(false, "1");
  EXPECT_EQ(silent.Raised(), 1);
}

}  // namespace
}  // namespace qm
