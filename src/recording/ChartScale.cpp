/*
 * Works out the trend chart's axis ticks, nice ranges, time and duration texts and the windows a
 * zoom or pan leaves, as free functions with no shared state. Each tick function picks a step from
 * the span divided by the wanted tick count, using NiceStep or TimeStep. It then takes the step's
 * multiples within the span through Multiples and labels each one. Time labels come from
 * CivilTime, and a date is attached only where it differs from the tick before.
 */
#include "recording/ChartScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "recording/ChartTimeline.h"

namespace qm {

namespace {
// Multiples of `step` within lo..hi; none when they would be unreasonably many.
std::vector<double> Multiples(double lo, double hi, double step) {
  std::vector<double> out;
  if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi)) return out;
  // The 1e-9 slack keeps a bound that lies on a multiple but divides slightly off, as 0.3 / 0.1 =
  // 2.9999999999999996, from losing its tick.
  const double first = std::ceil(lo / step - 1e-9);
  const double last = std::floor(hi / step + 1e-9);
  // More than about a thousand multiples yields no ticks at all rather than a huge list.
  if (last - first > 1000) return out;
  for (double k = first; k <= last; ++k) out.push_back(k * step);
  return out;
}

std::string Two(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string DateText(const TLocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.Year, t.Month, t.Day);
  return buf;
}
}  // namespace

double NiceStep(double rough, double smallest) {
  rough = std::max(rough, smallest);
  // A non-finite input, or a rough and smallest that are both zero or below, yields 0, which
  // Multiples turns into no ticks.
  if (!std::isfinite(rough) || !(rough > 0)) return 0;
  // The power of ten not above rough: rough 37 gives magnitude 10, so 10 and 20 fall short and 50
  // is returned.
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * magnitude >= rough * (1 - 1e-9)) return m * magnitude;
  return 10 * magnitude;
}

std::vector<TTick> RecordTicks(double lo, double hi, int most) {
  std::vector<TTick> ticks;
  if (!(hi >= lo) || !std::isfinite(lo) || !std::isfinite(hi)) return ticks;
  // Record numbers are whole, so the step is at least 1, and `most` below 1 counts as 1: 0..1000
  // with most 10 gives step 100 and 11 ticks.
  const double step = NiceStep((hi - lo) / std::max(1, most), 1.0);
  for (double v : Multiples(lo, hi, step))
    ticks.push_back({v, std::to_string(static_cast<long long>(std::llround(v))), {}});
  return ticks;
}

std::vector<TTick> ValueTicks(double lo, double hi, int most, double smallest, const std::string& decimalSeparator) {
  std::vector<TTick> ticks;
  if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo) return ticks;
  auto text = [&](double v, int decimals) {
    char buf[64];
    if (decimals < 0) {
      std::snprintf(buf, sizeof buf, "%.7g", v);
    } else {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    }
    std::string s = buf;
    // Only the first '.' is replaced by the caller's separator.
    if (const auto dot = s.find('.'); dot != std::string::npos) s.replace(dot, 1, decimalSeparator);
    return s;
  };
  if (!(hi > lo)) {
    ticks.push_back({lo, text(lo, -1), {}});
    return ticks;
  }
  const double step = NiceStep((hi - lo) / std::max(1, most), smallest);
  // Step 0.05 gives -log10 = 1.30, so 2 decimals; step 0.1 gives 1, where the 1e-9 stops a value a
  // hair above 1 from rounding up to 2.
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  for (double v : Multiples(lo, hi, step)) {
    if (std::abs(v) < step * 1e-6) v = 0;  // no "-0.0"
    ticks.push_back({v, text(v, decimals), {}});
  }
  return ticks;
}

void NiceRange(double& lo, double& hi, int most) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return;
  // The tiny smallest lets any positive span get a step.
  const double step = NiceStep((hi - lo) / std::max(1, most), 1e-300);
  if (!(step > 0)) return;
  // Example: 3..47 with most 5 gives rough 8.8 and step 10, so the range becomes 0..50.
  lo = std::floor(lo / step + 1e-9) * step;
  hi = std::ceil(hi / step - 1e-9) * step;
}

double TimeStep(double rough) {
  static constexpr std::array<double, 20> kSteps{1,    2,    5,     10,    15,    30,    60,
                                                 120,  300,  600,   900,   1800,  3600,  7200,
                                                 10800, 21600, 43200, 86400, 172800, 604800};
  for (double s : kSteps)
    if (s >= rough) return s;
  // Beyond a week, whole nice numbers of days: a rough 8.1 days gives NiceStep 10, that is 864000
  // s.
  return 86400 * NiceStep(rough / 86400, 1);
}

std::vector<TTick> TimeTicks(double t0, double t1, int most, const std::string& timeSeparator) {
  std::vector<TTick> ticks;
  if (!(t1 >= t0) || !std::isfinite(t0) || !std::isfinite(t1)) return ticks;
  const double step = TimeStep((t1 - t0) / std::max(1, most));
  std::string lastDate;
  for (double v : Multiples(t0, t1, step)) {
    // The floor comes before the cast so a fractional negative time maps to the second before, not
    // after.
    const TLocalTime t = CivilTime(static_cast<std::int64_t>(std::floor(v)));
    TTick tick{v, {}, {}};
    const std::string date = DateText(t);
    if (step >= 86400) {
      tick.Label = date;
    } else {
      tick.Label = Two(t.Hour) + timeSeparator + Two(t.Minute);
      if (step < 60) tick.Label += timeSeparator + Two(t.Second);
      // lastDate starts empty, so the first tick always carries its date; day steps put the date
      // in Label and leave Date empty.
      if (date != lastDate) tick.Date = date;
    }
    // Updated on every tick, so a date appears again only where it differs from the tick right
    // before.
    lastDate = date;
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

std::string TimeText(double civilSeconds, const std::string& timeSeparator) {
  const TLocalTime t = CivilTime(static_cast<std::int64_t>(std::floor(civilSeconds)));
  return Two(t.Hour) + timeSeparator + Two(t.Minute) + timeSeparator + Two(t.Second) + "(" + DateText(t) + ")";
}

std::string DurationText(double seconds, const std::string& timeSeparator, const std::string& decimalSeparator) {
  const bool negative = seconds < 0;
  seconds = std::abs(seconds);
  std::string out = negative ? "-" : "";
  if (seconds < 60) {
    char buf[32];
    // Three significant digits: 12.5 gives "12.5 s", 0.0001234 gives "0.000123 s".
    std::snprintf(buf, sizeof buf, "%.3g s", seconds);
    std::string s = buf;
    if (const auto dot = s.find('.'); dot != std::string::npos) s.replace(dot, 1, decimalSeparator);
    return out + s;
  }
  // Rounded to whole seconds: 90061 gives 1 day and 3661 s, so "1d 01:01:01".
  auto whole = static_cast<std::int64_t>(std::llround(seconds));
  const std::int64_t days = whole / 86400;
  whole %= 86400;
  if (days > 0) out += std::to_string(days) + "d ";
  return out + Two(static_cast<int>(whole / 3600)) + timeSeparator + Two(static_cast<int>(whole / 60 % 60)) +
         timeSeparator + Two(static_cast<int>(whole % 60));
}

TChartWindow ZoomWindow(TChartWindow window, double anchor, double factor, std::int64_t most) {
  const std::int64_t width = window.Width();
  if (!(factor > 0) || !std::isfinite(factor) || !std::isfinite(anchor)) return window;
  // The upper bound is never below the current width, and the lower bound is capped at it, so
  // clamp's bounds never cross.
  const std::int64_t widest = std::max(most, width);
  const auto wanted = static_cast<std::int64_t>(std::llround(static_cast<double>(width) * factor));
  const std::int64_t newWidth = std::clamp(wanted, std::min(kMinZoomRecords, widest), widest);
  if (newWidth == width) return window;
  // The anchor keeps its share of the window on either side.
  const double share = width > 1 ? (anchor - static_cast<double>(window.Lo)) / static_cast<double>(width - 1) : 0.5;
  auto lo = static_cast<std::int64_t>(std::llround(anchor - share * static_cast<double>(newWidth - 1)));
  // Only the left edge is limited here; the right edge may pass the last record.
  lo = std::max<std::int64_t>(lo, 0);
  return {lo, lo + newWidth - 1};
}

TChartWindow PanWindow(TChartWindow window, double delta, std::int64_t lastPosition) {
  if (!std::isfinite(delta)) return window;
  const std::int64_t width = window.Width();
  std::int64_t lo = window.Lo + static_cast<std::int64_t>(std::llround(delta));
  // Example: width 10, lastPosition 99, Lo 85, delta 20 gives 105, limited to max(85, 90) = 90, so
  // 90..99.
  lo = std::min(lo, std::max(window.Lo, lastPosition - width + 1));
  // The left limit is 0, or the current Lo when the window already starts left of 0.
  lo = std::max<std::int64_t>(lo, std::min<std::int64_t>(window.Lo, 0));
  return {lo, lo + width - 1};
}

}  // namespace qm
