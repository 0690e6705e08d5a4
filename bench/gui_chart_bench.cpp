// The trend chart Chart1 on Qt's offscreen platform, 800 x 500 pixels, pages of 10,000 records,
// main value and both sub-values shown:
//  - RepaintPage/held: one repaint of the newest page (axes cached) with `held` records in the
//    chart: the cost must not grow with the records held.
//  - Picture/held: the whole chart drawn afresh into an image, as for the saved bitmap.
//  - ReadingWhileShown/held: one reading charted and the view repainted through the event loop.
//  - PageStepRepaint/range: one paging step (Previous or Next) and the repaint after it, the axes
//    redrawn with the window: median and p99.
//  - ZoomPanRepaint/range/time: at ten million records with `range` shown, one wheel notch (in,
//    then out) or one drag step (there and back) and the repaint after it, on the record or the
//    time axis: median and p99 of the single steps.
//  - ViewMemory: heap taken by a shown and painted view over a chart of ten million records (the
//    view's own share: its axes pixmap and point buffer), and the points one repaint fetches.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "HeapInUse.h"
#include "app/gui/chart/ChartView.h"
#include "recording/RecordingTypes.h"
#include "recording/TrendChart.h"
#include "recording/uCharControl.h"

namespace qm {
namespace {

constexpr std::int32_t kPage = 10000;
const std::array<TColor, 4> kColours{clBlue, clRed, clBlue, clGreen};

// Readings as the meter's display gives them: a main value with one decimal and two sub-values.
std::array<double, 4> Reading(std::int64_t i) {
  const double t = static_cast<double>(i);
  const double main = std::round(10 * (50 + 40 * std::sin(t / 900) + 5 * std::sin(t / 7))) / 10;
  const double subA = std::round(10 * (30 + 10 * std::cos(t / 1300))) / 10;
  const double subB = std::round(100 * (main / 8)) / 100;
  return {0.0, main, subA, subB};
}

struct TChartWithControl {
  TTrendChart chart{4};
  TChartControl control{chart, kPage};
  explicit TChartWithControl(std::int64_t records) {
    control.SetFillVisible(false);
    ResetValueRange(control);
    for (std::int64_t i = 1; i <= records; ++i) Add(i);
  }
  void Add(std::int64_t i) {
    const auto values = Reading(i);
    TrackValueRange(control, values[1]);
    control.SetNextTime(kStart + i / 2);  // two readings a second
    control.AddValues(values.data(), kColours.data(), 4);
  }
  static constexpr std::int64_t kStart = 1714550400;  // 2024-05-01 08:00
};

// Charts are built once per size: ten million records take a while.
TChartWithControl& Chart(std::int64_t held) {
  static std::map<std::int64_t, std::unique_ptr<TChartWithControl>> charts;
  auto& c = charts[held];
  if (!c) c = std::make_unique<TChartWithControl>(held);
  return *c;
}

std::unique_ptr<gui::TChartView> ShownView(TChartWithControl& c) {
  auto view = std::make_unique<gui::TChartView>(c.chart);
  view->resize(800, 500);
  view->show();
  QApplication::processEvents();
  return view;
}

void BM_RepaintPage(benchmark::State& state) {
  auto& c = Chart(state.range(0));
  auto view = ShownView(c);
  for (auto _ : state) view->repaint();
  state.counters["points_fetched"] = static_cast<double>(view->LastPaintPoints());
}
BENCHMARK(BM_RepaintPage)->Arg(100)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

void BM_Picture(benchmark::State& state) {
  auto& c = Chart(state.range(0));
  auto view = ShownView(c);
  for (auto _ : state) benchmark::DoNotOptimize(view->Picture());
}
BENCHMARK(BM_Picture)->Arg(100)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

void BM_ReadingWhileShown(benchmark::State& state) {
  auto& c = Chart(state.range(0));
  auto view = ShownView(c);
  std::int64_t next = c.chart.PointCount(1);
  for (auto _ : state) {
    c.Add(next++);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ReadingWhileShown)->Arg(100)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

void BM_ZoomPanRepaint(benchmark::State& state) {
  auto& c = Chart(10'000'000);
  auto view = ShownView(c);
  view->SetControl(&c.control);
  view->SetTimeAxis(state.range(1) != 0);
  const std::int64_t range = state.range(0), held = c.chart.PointCount(1);
  const std::int64_t lo = std::max<std::int64_t>(0, held / 2 - range / 2);
  c.control.ShowWindow(lo, std::min(held - 1, lo + range - 1));
  const QPoint centre = view->PlotArea(view->rect()).center();
  const QPoint step(40, 0);
  view->repaint();
  std::vector<double> times;
  int i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    switch (i++ % 4) {
      case 0: view->WheelAt(centre, 1); break;
      case 1: view->WheelAt(centre, -1); break;
      case 2: view->DragBy(centre, centre + step); break;
      default: view->DragBy(centre + step, centre); break;
    }
    view->repaint();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = times[times.size() / 2];
  state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters["points_fetched"] = static_cast<double>(view->LastPaintPoints());
  c.control.SetRange(kPage);  // as the other benchmarks expect it
}
BENCHMARK(BM_ZoomPanRepaint)
    ->ArgsProduct({{100, 100'000, 10'000'000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// One paging step (Previous, then Next) at ten million records and the repaint after it: the
// cost a page change has, axes redrawn included; median and p99 of the single steps.
void BM_PageStepRepaint(benchmark::State& state) {
  auto& c = Chart(10'000'000);
  auto view = ShownView(c);
  c.control.SetRange(static_cast<std::int32_t>(state.range(0)));
  view->repaint();
  std::vector<double> times;
  int i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (i++ % 2 == 0)
      c.control.PriorPage();
    else
      c.control.NextPage();
    view->repaint();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = times[times.size() / 2];
  state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  c.control.SetRange(kPage);
}
BENCHMARK(BM_PageStepRepaint)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ViewMemory(benchmark::State& state) {
  auto& c = Chart(10'000'000);
  ShownView(c);  // the platform's first-use allocations are not the view's
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    auto view = ShownView(c);
    view->repaint();
    state.counters["view_bytes"] = static_cast<double>(HeapInUse() - before);
    state.counters["points_fetched"] = static_cast<double>(view->LastPaintPoints());
  }
}
BENCHMARK(BM_ViewMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
