/*
 * Holds the chart's series and axis settings and hands out windows of points for drawing; each
 * setter changes state and then raises OnChange. Series 0 also drives the timeline: each point
 * added to it takes the pending time, which is then cleared, and clearing series 0 clears the
 * timeline. FetchWindow turns a fractional window into whole positions. It then either copies
 * every point or cuts the window into column bounds for FetchColumns, which reduces each column to
 * its lowest and highest point.
 */
#include "recording/TrendChart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace qm {

namespace detail {
namespace {
constexpr double kPositionLimit = 4611686018427387904.0;  // 2^62, far beyond any point count
}

std::int64_t FirstPositionIn(double lo) {
  // A NaN bound gives the largest position, so the range it opens is empty. Otherwise ceil rounds
  // up to the first whole position (2.3 gives 3), clamped to ±2^62 so that casting an infinite
  // double stays defined.
  if (std::isnan(lo)) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::clamp(std::ceil(lo), -kPositionLimit, kPositionLimit));
}

std::int64_t LastPositionIn(double hi) {
  // Mirrors FirstPositionIn: floor rounds down (7.9 gives 7), and NaN gives the smallest position
  // so the range is empty.
  if (std::isnan(hi)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::clamp(std::floor(hi), -kPositionLimit, kPositionLimit));
}
}  // namespace detail

TTrendChart::TTrendChart(int seriesCount) {
  if (seriesCount < 1) throw std::invalid_argument("a chart needs at least one series");
  series_.resize(static_cast<std::size_t>(seriesCount));
}

void TTrendChart::AddPoint(int series, double value, TColor colour) {
  series_.at(series).Add(value, colour);
  // std::exchange hands the pending time to this point and resets it, so a point added without a
  // new time gets nullopt.
  if (series == 0) timeline_.Add(std::exchange(nextTime_, std::nullopt));
  OnChange.Raise();
}

void TTrendChart::ClearSeries(int series) {
  series_.at(series).Clear();
  if (series == 0) timeline_.Clear();
  OnChange.Raise();
}

void TTrendChart::SetSeriesVisible(int series, bool visible) {
  series_.at(series).SetVisible(visible);
  OnChange.Raise();
}

void TTrendChart::SetHorzWindow(double minimum, double maximum) {
  horzMin_ = minimum;
  horzMax_ = maximum;
  OnChange.Raise();
}

void TTrendChart::SetVertMinimum(double minimum) {
  vertMin_ = minimum;
  OnChange.Raise();
}

void TTrendChart::SetVertMaximum(double maximum) {
  vertMax_ = maximum;
  OnChange.Raise();
}

// Every series holds its points at 0 .. count-1, so the extremes follow from the counts.
std::int64_t TTrendChart::MinShownPosition() const { return 0; }

std::int64_t TTrendChart::MaxShownPosition() const {
  // Starting at 0 means no visible series gives 0, and an empty series' Count() - 1 of -1 never
  // lowers the result.
  std::int64_t largest = 0;
  for (const auto& s : series_)
    if (s.Visible()) largest = std::max(largest, s.Count() - 1);
  return largest;
}

void TTrendChart::FetchWindow(int series, double lo, double hi, std::vector<TChartPoint>& out,
                              int columns) const {
  out.clear();
  const TChartSeries& s = series_.at(series);
  const std::int64_t first = std::max<std::int64_t>(detail::FirstPositionIn(lo), 0);
  const std::int64_t last = std::min(detail::LastPositionIn(hi), s.Count() - 1);
  if (first > last) return;
  const std::int64_t n = last - first + 1;
  if (columns <= 0 || n <= 2 * std::int64_t{columns}) {
    out.reserve(static_cast<std::size_t>(n));
    s.ForEach(first, last, [&](const TChartPoint& p) { out.push_back(p); });
    return;
  }
  std::vector<std::int64_t> bounds(static_cast<std::size_t>(columns) + 1);
  // Multiplying before dividing spreads the remainder over the slices: first 0, n 1005, columns
  // 100 give bounds 0, 10, 20, ..., 1005.
  for (int c = 0; c <= columns; ++c) bounds[static_cast<std::size_t>(c)] = first + c * n / columns;
  FetchColumns(series, bounds, out);
}

void TTrendChart::FetchColumns(int series, const std::vector<std::int64_t>& bounds,
                               std::vector<TChartPoint>& out) const {
  out.clear();
  const TChartSeries& s = series_.at(series);
  out.reserve(2 * bounds.size());
  auto point = [&](std::int64_t at, double value) { return TChartPoint{at, value, s.Colour(at)}; };
  auto emit = [&](const TSeriesSummary& sum) {
    if (sum.Count == 0) return;
    // The earlier of the two extremes goes out first. When both sit at one position (a single
    // point, or all values equal), only one point is emitted.
    const bool lowFirst = sum.LowAt <= sum.HighAt;
    out.push_back(lowFirst ? point(sum.LowAt, sum.Low) : point(sum.HighAt, sum.High));
    if (sum.LowAt != sum.HighAt) out.push_back(lowFirst ? point(sum.HighAt, sum.High) : point(sum.LowAt, sum.Low));
  };
  if (bounds.size() < 2) return;
  const std::int64_t first = std::max<std::int64_t>(bounds.front(), 0);
  const std::int64_t last = std::min(bounds.back(), s.Count()) - 1;
  // Columns of few points: one pass over them all is cheaper than a summary search a column.
  if (last >= first && (last - first + 1) < 64 * static_cast<std::int64_t>(bounds.size() - 1)) {
    std::size_t c = 0;
    TSeriesSummary sum;
    s.ForEach(first, last, [&](const TChartPoint& p) {
      // A point past the current column closes it. The loop then skips any empty columns, and the
      // c + 2 guard keeps c on the last column.
      if (p.Position >= bounds[c + 1]) {
        emit(sum);
        sum = {};
        while (c + 2 < bounds.size() && p.Position >= bounds[c + 1]) ++c;
      }
      // NaN values are not counted, so a column holding only NaN emits nothing.
      if (std::isnan(p.Value)) return;
      if (sum.Count++ == 0) {
        sum.Low = sum.High = p.Value;
        sum.LowAt = sum.HighAt = p.Position;
      } else if (p.Value < sum.Low) {
        sum.Low = p.Value;
        sum.LowAt = p.Position;
      } else if (p.Value > sum.High) {
        sum.High = p.Value;
        sum.HighAt = p.Position;
      }
    });
    emit(sum);
    return;
  }
  for (std::size_t c = 0; c + 1 < bounds.size(); ++c) {
    const std::int64_t from = std::max<std::int64_t>(bounds[c], 0);
    const std::int64_t to = std::min(bounds[c + 1], s.Count()) - 1;
    if (from > to) continue;
    emit(s.Extremes(from, to));
  }
}

}  // namespace qm
