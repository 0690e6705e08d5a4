// The trend chart's scale arithmetic, apart from any drawing: a linear mapping between axis values
// and pixels, the ticks of the record-number, value and time axes, and the windows a mouse zoom or
// pan leaves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

// lo..hi of an axis onto the pixels from..to (to may lie below from, as for a value axis).
class TChartScale {
 public:
  TChartScale() = default;
  TChartScale(double lo, double hi, double from, double to) : lo_(lo), hi_(hi), from_(from), to_(to) {}

  double Lo() const { return lo_; }
  double Hi() const { return hi_; }
  // A scale of one value puts it in the middle.
  double ToPixel(double v) const {
    if (!(hi_ > lo_)) return (from_ + to_) / 2;
    return from_ + (v - lo_) * (to_ - from_) / (hi_ - lo_);
  }
  double FromPixel(double pixel) const {
    if (!(hi_ > lo_) || to_ == from_) return lo_;
    return lo_ + (pixel - from_) * (hi_ - lo_) / (to_ - from_);
  }

 private:
  double lo_ = 0, hi_ = 0, from_ = 0, to_ = 0;
};

struct TTick {
  double Value = 0;
  std::string Label;
  // Time axis only: the date, on the first tick and where it changes from the tick before.
  std::string Date;
};

// The smallest of 1, 2, 5 times a power of ten that is at least `rough` and `smallest`; 0 when
// there is none.
double NiceStep(double rough, double smallest);
// At most `most` ticks (about) at whole multiples of a nice step of at least 1: record numbers.
std::vector<TTick> RecordTicks(double lo, double hi, int most);
// Value ticks at a nice step of at least `smallest`, labelled with as many decimals as the step
// needs and `decimalSeparator`; a range of one value is labelled with that value alone.
std::vector<TTick> ValueTicks(double lo, double hi, int most, double smallest, const std::string& decimalSeparator);
// lo..hi widened to whole multiples of a nice step for about `most` ticks (the sub-values' axis).
void NiceRange(double& lo, double& hi, int most);

// Steps of the time axis, seconds to weeks; beyond them whole nice numbers of days.
double TimeStep(double roughSeconds);
// Ticks of a time axis over civil seconds t0..t1: "hh:mm:ss" below a minute's step, "hh:mm"
// below a day's, the date ("yyyy-mm-dd") from a day on; with `timeSeparator` between the parts.
std::vector<TTick> TimeTicks(double t0, double t1, int most, const std::string& timeSeparator);
// "hh:mm:ss(yyyy-mm-dd)" of civil seconds, as the log writes its stamps.
std::string TimeText(double civilSeconds, const std::string& timeSeparator);
// A span of seconds as "1d 02:03:04", "02:03:04" or "12.5 s".
std::string DurationText(double seconds, const std::string& timeSeparator, const std::string& decimalSeparator);

// A horizontal window of whole record positions.
struct TChartWindow {
  std::int64_t Lo = 0, Hi = 0;
  std::int64_t Width() const { return Hi - Lo + 1; }
  friend bool operator==(const TChartWindow&, const TChartWindow&) = default;
};

inline constexpr std::int64_t kMinZoomRecords = 4;
// `window` zoomed by `factor` (below 1 zooms in) about `anchor`, which keeps its place: at least
// kMinZoomRecords wide and at most max(`most`, its width now), never left of 0.
TChartWindow ZoomWindow(TChartWindow window, double anchor, double factor, std::int64_t most);
// `window` moved by `delta` positions, no further left than 0 and no further right than puts
// `lastPosition` at its end (or where it is, if that is further).
TChartWindow PanWindow(TChartWindow window, double delta, std::int64_t lastPosition);

}  // namespace qm
