// Memory and speed of the trend chart at the record limits of the log (up to 9,999,999 records):
// bytes of chart points per record measured from the allocator (block summaries and the timeline
// included), the cost of an append, fetching one page for a redraw, paging over many pages; the
// statistics (the cost a reading adds to the whole-log figures, the figures of a range from the
// block summaries, their bytes a record) and mapping a time range to records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "HeapInUse.h"
#include "common/NumberText.h"
#include "recording/ReadingLog.h"
#include "recording/RecordingTypes.h"
#include "recording/Statistics.h"
#include "recording/TrendChart.h"
#include "recording/uCharControl.h"

namespace qm {
namespace {

using TRow = std::array<double, 4>;
const std::array<TColor, 4> kColours{clBlue, clRed, clBlue, clGreen};

// Readings as the live path charts them: display texts of a drifting power measurement (watts,
// volts, amperes with the decimals the meter shows), read as numbers.
const std::vector<TRow>& LiveRows() {
  static const std::vector<TRow> rows = [] {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<TRow> out;
    double watts = 2300.0;
    for (int i = 0; i < 65536; ++i) {
      watts = std::clamp(watts + 5 * noise(rng), 0.0, 9999.0);
      const double volts = 230.0 + noise(rng);
      char main[16], sub1[16], sub2[16];
      std::snprintf(main, sizeof main, "%6.1f", watts);
      std::snprintf(sub1, sizeof sub1, "%6.1f", volts);
      std::snprintf(sub2, sizeof sub2, "%6.3f", watts / volts);
      out.push_back(
          {0.0, ReadNumberOrZero(main, "."), ReadNumberOrZero(sub1, "."), ReadNumberOrZero(sub2, ".")});
    }
    return out;
  }();
  return rows;
}

struct TChartWithControl {
  TTrendChart chart{4};
  TChartControl control{chart, 100};
  explicit TChartWithControl(std::int64_t records) {
    control.SetFillVisible(false);
    Append(records);
  }
  // Live readings, two a second, with a memory download (no times) of 1000 records every
  // million and a pause of ten minutes every 100,000.
  void Append(std::int64_t records) {
    const auto& rows = LiveRows();
    for (std::int64_t i = 0; i < records; ++i, ++fed) {
      if (fed % 2 == 0) ++clock;
      if (fed % 100000 == 0) clock += 600;
      const bool memory = fed % 1000000 < 1000 && fed >= 1000000;
      control.SetNextTime(memory ? std::nullopt : std::optional<std::int64_t>(clock));
      control.AddValues(rows[static_cast<std::size_t>(i) % rows.size()].data(), kColours.data(), 4);
    }
  }
  std::int64_t fed = 0;
  std::int64_t clock = CivilSeconds({2024, 5, 1, 8, 0, 0});
};

void BM_ChartAppend(benchmark::State& state) {
  const std::int64_t records = state.range(0);
  LiveRows();
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = HeapInUse();
    auto chart = std::make_unique<TChartWithControl>(0);
    state.ResumeTiming();
    chart->Append(records);
    state.PauseTiming();
    bytes = HeapInUse() - before;
    chart.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_record"] = static_cast<double>(bytes) / static_cast<double>(records);
  state.counters["time_per_append"] =
      benchmark::Counter(static_cast<double>(records),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChartAppend)->Arg(1000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

TChartWithControl& FullChart() {
  static TChartWithControl chart(9999999);
  return chart;
}

// One page of 10,000 records at the end of a full chart, as a redraw fetches it: the three line
// series, all points or min/max decimated to 1000 pixel columns.
void BM_ChartFetchLastPage(benchmark::State& state) {
  const int columns = static_cast<int>(state.range(0));
  const TTrendChart& chart = FullChart().chart;
  const double hi = static_cast<double>(chart.PointCount(1) - 1);
  std::vector<TChartPoint> buffer;
  std::size_t points = 0;
  for (auto _ : state) {
    for (int s = 1; s < 4; ++s) {
      chart.FetchWindow(s, hi - 9999, hi, buffer, columns);
      points += buffer.size();
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.counters["points_per_page"] = static_cast<double>(points) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ChartFetchLastPage)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Changing the page size of a full chart: one million pages of 10 and back to 100,000 of 100.
void BM_ChartSetRangeOnFullChart(benchmark::State& state) {
  TChartControl& control = FullChart().control;
  for (auto _ : state) {
    control.SetRange(10);
    control.SetRange(100);
  }
  benchmark::DoNotOptimize(control.CurrentPage());
}
BENCHMARK(BM_ChartSetRangeOnFullChart);

// The figures of a range of the main value from the block summaries: the last `range` records of
// a full chart (min, max, mean and spread). Also the bytes the summaries and the timeline add.
void BM_RangeStatistics(benchmark::State& state) {
  const TTrendChart& chart = FullChart().chart;
  const std::int64_t last = chart.PointCount(1) - 1;
  const std::int64_t range = state.range(0);
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<std::int64_t> shift(0, 4095);  // ragged ends, as windows have
  for (auto _ : state) {
    const std::int64_t end = last - (range < last ? shift(rng) : 0);
    benchmark::DoNotOptimize(chart.Series(1).Summary(end - range + 1, end));
  }
  std::size_t summaries = 0;
  for (int s = 0; s < chart.SeriesCount(); ++s) summaries += chart.Series(s).SummaryBytes();
  const auto records = static_cast<double>(chart.PointCount(0));
  state.counters["summary_bytes_per_record"] = static_cast<double>(summaries) / records;
  state.counters["timeline_bytes_per_record"] = static_cast<double>(chart.Timeline().MemoryBytes()) / records;
}
BENCHMARK(BM_RangeStatistics)->Arg(100)->Arg(100000)->Arg(9999999)->Unit(benchmark::kMicrosecond);

// What a reading adds to the whole-log figures: a log append with the running statistics
// attached (Arg 1) against one without (Arg 0), per record.
void BM_LogAppendWithStatistics(benchmark::State& state) {
  const bool withStatistics = state.range(0) != 0;
  LogRecord record;
  record.ATime = "14:03:27(2024-05-01)";
  record.AFunction = "PWRP";
  record.AValue = " 2.487";
  record.AUnit = "KW";
  record.ASubValue1 = "229.8";
  record.ASubUnit1 = "V";
  record.ASubValue2 = "12.44";
  record.ASubUnit2 = "A";
  constexpr int kRecords = 100000;
  for (auto _ : state) {
    state.PauseTiming();
    auto log = std::make_unique<TReadingLog>();
    auto statistics = withStatistics ? std::make_unique<TLogStatistics>(*log, ".") : nullptr;
    state.ResumeTiming();
    for (int i = 0; i < kRecords; ++i) {
      record.ANo = i + 1;
      log->Append(record);
    }
    state.PauseTiming();
    statistics.reset();
    log.reset();
    state.ResumeTiming();
  }
  state.counters["time_per_record"] = benchmark::Counter(
      kRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LogAppendWithStatistics)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The running sums alone (Welford's update with the extremes), per reading.
void BM_RunningStatisticsAdd(benchmark::State& state) {
  const auto& rows = LiveRows();
  TRunningStats stats;
  std::int64_t i = 0;
  for (auto _ : state) {
    stats.Add(i, rows[static_cast<std::size_t>(i) & 65535][1]);
    ++i;
  }
  benchmark::DoNotOptimize(stats.Summary.M2);
}
BENCHMARK(BM_RunningStatisticsAdd);

// A load sums the loaded log once: ten million records.
void BM_LogStatisticsRecountTenMillion(benchmark::State& state) {
  TReadingLog log;
  LogRecord record;
  record.ATime = "14:03:27(2024-05-01)";
  record.AFunction = "PWRP";
  record.AUnit = "KW";
  for (int i = 0; i < 10000000; ++i) {
    record.ANo = i + 1;
    record.AValue = std::to_string(i % 10000 / 10) + ".5";
    log.Append(record);
  }
  for (auto _ : state) {
    TLogStatistics statistics(log, ".");  // sums the whole log, as after a load
    benchmark::DoNotOptimize(statistics.Whole().Summary.Sum);
  }
}
BENCHMARK(BM_LogStatisticsRecountTenMillion)->Iterations(1)->Unit(benchmark::kMillisecond);

// The time axis: a time range to the records it covers (both ends) on a full chart.
void BM_TimeRangeToRecords(benchmark::State& state) {
  const TChartTimeline& line = FullChart().chart.Timeline();
  const double first = line.TimeAt(0), last = line.TimeAt(static_cast<double>(line.Count() - 1));
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> when(first, last);
  for (auto _ : state) {
    double a = when(rng), b = when(rng);
    if (b < a) std::swap(a, b);
    benchmark::DoNotOptimize(line.PositionAt(a));
    benchmark::DoNotOptimize(line.PositionAt(b));
  }
}
BENCHMARK(BM_TimeRangeToRecords);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
