/*
 * Drives an IChart's horizontal window in pages of range_ positions and keeps the page count,
 * current page and browsing flag in step with it. Values arrive through AddValues, which recounts
 * pages and, unless browsing, moves the window to follow the newest point. Every page move goes
 * through ShiftWindow, which turns a number of page-sized shifts into one window change that stops
 * at the outermost shown point.
 */
#include "recording/uCharControl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/NumberText.h"

namespace qm {

TChartControl::TChartControl(IChart& chart, std::int32_t range) : chart_(chart) {
  if (range < 1) throw std::invalid_argument("a chart page needs at least one position");
  if (chart.SeriesCount() < 1) throw std::invalid_argument("the chart has no series");
  SetRange(range);
  chart_.SetHorzWindow(1, range_);
  // Set after SetRange, so the control starts on page 1 of 1 whatever SetRange computed.
  pageCount_ = 1;
  currentPage_ = 1;
  for (int i = 0; i < chart_.SeriesCount(); ++i) chart_.AddPoint(i, 0.0, clBlue);
  fillVisible_ = true;
  chart_.SetSeriesVisible(0, true);
  maxValue_ = 0.0;
  minValue_ = 0.0;
  chart_.SetVertMaximum(0.0);
  chart_.SetVertMinimum(0.0);
}

void TChartControl::RecountPages() {
  const std::int64_t points = chart_.PointCount(0);
  // Rounds up: 25 points at range 10 give 2 + 1 = 3 pages.
  const std::int64_t pages = points / range_ + (points % range_ > 0 ? 1 : 0);
  pageCount_ =
      static_cast<std::int32_t>(std::min<std::int64_t>(pages, std::numeric_limits<std::int32_t>::max()));
}

void TChartControl::ShiftWindow(std::int32_t offset, std::int64_t times) {
  if (offset == 0 || times <= 0) return;
  // A single shift moves the window by `offset` while the outermost shown point lies beyond the
  // window's edge on that side; the points do not move, so the shifts stop once the edge has
  // passed the point: after ceil(gap / |offset|) of them.
  const double gap = offset > 0 ? static_cast<double>(chart_.MaxShownPosition()) - chart_.HorzMaximum()
                                : chart_.HorzMinimum() - static_cast<double>(chart_.MinShownPosition());
  // Also returns on NaN. Example: offset 10, window 1..10 and last point 25 give gap 15 and
  // ceil(1.5) = 2 shifts, so the window becomes 21..30.
  if (!(gap > 0)) return;
  const double shifts =
      std::min(static_cast<double>(times), std::ceil(gap / std::abs(static_cast<double>(offset))));
  const double delta = shifts * offset;
  chart_.SetHorzWindow(chart_.HorzMinimum() + delta, chart_.HorzMaximum() + delta);
}

void TChartControl::AddValues(const double* values, const TColor* colours, int count) {
  const int n = std::min(count, chart_.SeriesCount());
  for (int i = 0; i < n; ++i) chart_.AddPoint(i, values[i], colours[i]);
  RecountPages();
  if (!browsing_) {
    ShiftWindow(range_);
    currentPage_ = pageCount_;
  }
}

void TChartControl::SetRange(std::int32_t range) {
  if (range == range_ || range < 1) return;
  range_ = range;
  chart_.SetHorzWindow(1, range_);
  RecountPages();
  // pageCount_ - 1 shifts take the window from the first page to the last.
  ShiftWindow(range_, std::int64_t{pageCount_} - 1);
  currentPage_ = pageCount_;
  browsing_ = false;
}

void TChartControl::FirstPage() {
  if (pageCount_ <= 1 || currentPage_ == 1) return;
  ShiftWindow(-range_, std::int64_t{currentPage_} - 1);
  currentPage_ = 1;
  browsing_ = true;
}

void TChartControl::PriorPage() {
  if (currentPage_ <= 1) return;
  ShiftWindow(-range_);
  --currentPage_;
  browsing_ = true;
}

void TChartControl::NextPage() {
  if (pageCount_ <= 1 || currentPage_ == pageCount_) return;
  ShiftWindow(range_);
  ++currentPage_;
  // Reaching the last page resumes following new records.
  browsing_ = currentPage_ != pageCount_;
}

void TChartControl::LastPage() {
  if (pageCount_ <= 1 || currentPage_ == pageCount_) return;
  ShiftWindow(range_, std::int64_t{pageCount_} - currentPage_);
  currentPage_ = pageCount_;
  browsing_ = false;
}

void TChartControl::GoToPage(std::int32_t page) {
  // Stored before the other checks, so repeating the last requested page does nothing even after
  // the buttons moved elsewhere.
  if (page == lastGoToPage_) return;
  lastGoToPage_ = page;
  if (page == currentPage_ || pageCount_ <= 1 || page > pageCount_) return;
  const std::int64_t d = std::int64_t{page} - currentPage_;
  if (d > 0)
    ShiftWindow(range_, d);
  else
    ShiftWindow(-range_, -d);
  currentPage_ = page;
  browsing_ = page != pageCount_;
}

void TChartControl::Clear() {
  // Paged back while the points still exist, since ShiftWindow stops against shown points and has
  // nothing to stop against once they are cleared.
  FirstPage();
  for (int i = 0; i < chart_.SeriesCount(); ++i) chart_.ClearSeries(i);
  browsing_ = false;
  seeded_ = false;
}

void TChartControl::ShowWindow(std::int64_t lo, std::int64_t hi) {
  if (hi < lo) return;
  const std::int64_t width = std::min<std::int64_t>(hi - lo + 1, std::numeric_limits<std::int32_t>::max());
  hi = lo + width - 1;
  range_ = static_cast<std::int32_t>(width);
  chart_.SetHorzWindow(static_cast<double>(lo), static_cast<double>(hi));
  RecountPages();
  // Page p of `range` ends at p * range.
  const std::int64_t page = hi <= 0 ? 1 : (hi + width - 1) / width;
  currentPage_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(page, 1, std::max(1, pageCount_)));
  // Browsing only when a shown point lies beyond the window's end.
  browsing_ = static_cast<double>(chart_.MaxShownPosition()) > hi;
}

void TChartControl::ReturnToPage(std::int32_t range) {
  if (range < 1) return;
  const double centre = (chart_.HorzMinimum() + chart_.HorzMaximum()) / 2;
  range_ = range;
  RecountPages();
  // Window 21..30 has centre 25.5; at range 10 that gives ceil(2.55) = page 3.
  const auto page = static_cast<std::int64_t>(std::ceil(centre / range));
  currentPage_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(page, 1, std::max(1, pageCount_)));
  // The window paging from the first page would reach, as SetRange and the paging buttons do.
  chart_.SetHorzWindow(1, range_);
  ShiftWindow(range_, std::int64_t{currentPage_} - 1);
  browsing_ = currentPage_ != pageCount_;
}

void TChartControl::SetMaxValue(double x) {
  // Unchanged values are skipped, so the chart raises no needless change.
  if (x == maxValue_) return;
  maxValue_ = x;
  chart_.SetVertMaximum(x);
}

void TChartControl::SetMinValue(double x) {
  if (x == minValue_) return;
  minValue_ = x;
  chart_.SetVertMinimum(x);
}

void TChartControl::SetFillVisible(bool visible) {
  if (visible == fillVisible_) return;
  fillVisible_ = visible;
  chart_.SetSeriesVisible(0, visible);
}

void TrackValueRange(TChartControl& chart, double v) {
  // Only widens the axis; ResetValueRange narrows it again.
  if (v > chart.MaxValue()) chart.SetMaxValue(v);
  if (v < chart.MinValue()) chart.SetMinValue(v);
}

void ResetValueRange(TChartControl& chart) {
  chart.SetMaxValue(0.0);
  chart.SetMinValue(0.0);
}

bool ChartEditAcceptsKey(char key) { return DigitEditAcceptsKey(key); }

std::optional<std::int32_t> ReadChartNumber(std::string_view text) {
  // One leading plus is dropped before parsing, but "+-" is left whole.
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  return TryReadInteger<std::int32_t>(text);
}

std::string ApplyChartRangeText(std::string_view text, TChartControl& chart, std::int32_t& chartRange,
                                IPrompt& prompt) {
  const auto n = ReadChartNumber(text);
  if (n && *n >= kMinChartRange && *n <= kMaxChartRange) {
    chart.SetRange(*n);
    chartRange = *n;
    // The text is returned as typed, so "+50" stays "+50".
    return std::string(text);
  }
  prompt.Information("Please enter a number between 10 to 10000");
  return std::to_string(chartRange);
}

std::string ChartPictureFileName(std::string name) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a directory, so "dir.v2/chart" has no extension.
  std::string extension = dot == std::string::npos || dot < nameStart ? std::string() : name.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  // Any other extension is kept, so "a.png" becomes "a.png.bmp", while "Chart.BMP" stays as it is.
  if (extension != ".bmp") name += ".bmp";
  return name;
}

std::optional<std::string> AskChartPictureFileName(IPrompt& prompt) {
  auto name = prompt.SaveFileName(kChartPictureFilter, "", true);
  if (!name) return std::nullopt;
  return ChartPictureFileName(std::move(*name));
}

}  // namespace qm
