#include "recording/ChartTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's public-domain algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
}  // namespace

std::int64_t CivilSeconds(const TLocalTime& t) {
  return DaysFromCivil(t.Year, static_cast<unsigned>(t.Month), static_cast<unsigned>(t.Day)) * 86400 +
         t.Hour * 3600 + t.Minute * 60 + t.Second;
}

TLocalTime CivilTime(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  TLocalTime t;
  t.Year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
  t.Month = static_cast<int>(m);
  t.Day = static_cast<int>(d);
  t.Hour = static_cast<int>(rest / 3600);
  t.Minute = static_cast<int>(rest / 60 % 60);
  t.Second = static_cast<int>(rest % 60);
  return t;
}

void TChartTimeline::Add(std::optional<std::int64_t> civilSeconds) {
  if (count_ % kChunk == 0) chunks_.emplace_back();
  std::int32_t offset = kNoTime;
  if (civilSeconds) {
    std::int64_t t = *civilSeconds;
    if (!hasBase_) {
      hasBase_ = true;
      base_ = t;
      lastTime_ = t;
    }
    t = std::max(t, lastTime_);  // a clock set back does not fold the axis
    // Beyond 68 years of recording the offsets would overflow: such times stay at the limit.
    t = std::min<std::int64_t>(t, base_ + std::numeric_limits<std::int32_t>::max());
    const std::int64_t step = t - lastTime_;
    // No gap on the first step: there is no pace to compare it with yet.
    if (lastStep_ >= 0 && step > kGapSeconds && step > 3 * lastStep_) gaps_.push_back(count_);
    if (step > 0) lastStep_ = step;
    lastTime_ = t;
    offset = static_cast<std::int32_t>(t - base_);
  } else if (!untimed_.empty() && untimed_.back().Last == count_ - 1) {
    untimed_.back().Last = count_;
  } else {
    untimed_.push_back({count_, count_});
  }
  chunks_.back().push_back(offset);
  ++count_;
}

void TChartTimeline::Clear() { *this = TChartTimeline(); }

bool TChartTimeline::HasTime(std::int64_t position) const {
  return position >= 0 && position < count_ && Offset(position) != kNoTime;
}

double TChartTimeline::TimeOf(std::int64_t p) const {
  const std::int32_t offset = Offset(p);
  if (offset != kNoTime) return static_cast<double>(base_ + offset);
  // Within a run of untimed positions: placed by the timed positions around the run.
  auto run = std::upper_bound(untimed_.begin(), untimed_.end(), p,
                              [](std::int64_t v, const TRun& r) { return v < r.First; }) - 1;
  const std::int64_t before = run->First - 1, after = run->Last + 1;
  const bool hasBefore = before >= 0, hasAfter = after < count_;
  if (hasBefore && hasAfter) {
    const double t0 = static_cast<double>(base_ + Offset(before));
    const double t1 = static_cast<double>(base_ + Offset(after));
    return t0 + (t1 - t0) * static_cast<double>(p - before) / static_cast<double>(after - before);
  }
  if (hasBefore) return static_cast<double>(base_ + Offset(before)) + static_cast<double>(p - before);
  if (hasAfter) return static_cast<double>(base_ + Offset(after)) - static_cast<double>(after - p);
  return static_cast<double>(p);  // no time at all: one second a record from the epoch
}

double TChartTimeline::TimeAt(double position) const {
  if (count_ == 0 || std::isnan(position)) return position;
  const double last = static_cast<double>(count_ - 1);
  if (position <= 0) return TimeOf(0) + position;
  if (position >= last) return TimeOf(count_ - 1) + (position - last);
  const auto i = static_cast<std::int64_t>(std::floor(position));
  const double f = position - static_cast<double>(i);
  const double t0 = TimeOf(i);
  return f == 0 ? t0 : t0 + (TimeOf(i + 1) - t0) * f;
}

// The first position at or after `lo` whose time is at least `time`, which must lie within the
// times held and not before lo's. Interpolation steps (times grow about evenly with the
// positions) alternate with halving steps, so the search never takes more than twice a binary
// search's steps and mostly a handful.
std::int64_t TChartTimeline::FirstAtOrAfter(double time, std::int64_t lo) const {
  if (TimeOf(lo) >= time) return lo;
  std::int64_t hi = count_ - 1;  // TimeOf(lo) < time <= TimeOf(hi)
  bool interpolate = true;
  while (hi - lo > 1) {
    std::int64_t mid = lo + (hi - lo) / 2;
    if (interpolate) {
      const double tl = TimeOf(lo), th = TimeOf(hi);
      if (th > tl) {
        const double guess = static_cast<double>(lo) + (time - tl) / (th - tl) * static_cast<double>(hi - lo);
        mid = std::clamp(static_cast<std::int64_t>(guess), lo + 1, hi - 1);
      }
    }
    interpolate = !interpolate;
    if (TimeOf(mid) < time)
      lo = mid;
    else
      hi = mid;
  }
  return hi;
}

double TChartTimeline::PositionAt(double time) const {
  if (count_ == 0 || std::isnan(time)) return time;
  const double first = TimeOf(0), last = TimeOf(count_ - 1);
  if (time <= first) return time - first;
  if (time > last) return static_cast<double>(count_ - 1) + (time - last);
  return Fraction(time, FirstAtOrAfter(time, 0));
}

// From the first position at or after `time` back by the fraction to the one before it.
double TChartTimeline::Fraction(double time, std::int64_t at) const {
  const double t1 = TimeOf(at);
  if (t1 == time || at == 0) return static_cast<double>(at);
  const double t0 = TimeOf(at - 1);
  return static_cast<double>(at - 1) + (time - t0) / (t1 - t0);
}

void TChartTimeline::PositionsAt(const std::vector<double>& times, std::vector<double>& out) const {
  out.resize(times.size());
  if (count_ == 0) {
    out = times;
    return;
  }
  const double first = TimeOf(0), last = TimeOf(count_ - 1);
  std::int64_t from = 0;  // the times still asked for lie at or after this position's
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double time = times[i];
    if (std::isnan(time) || time <= first || time > last) {
      out[i] = PositionAt(time);
      continue;
    }
    from = FirstAtOrAfter(time, from);
    out[i] = Fraction(time, from);
  }
}

std::int64_t TChartTimeline::NearestPosition(double time) const {
  if (count_ == 0) return -1;
  const double p = std::clamp(PositionAt(time), 0.0, static_cast<double>(count_ - 1));
  const auto a = static_cast<std::int64_t>(std::floor(p));
  const std::int64_t b = std::min(a + 1, count_ - 1);
  return std::abs(TimeOf(b) - time) < std::abs(TimeOf(a) - time) ? b : a;
}

bool TChartTimeline::GapWithin(std::int64_t from, std::int64_t to) const {
  auto it = std::lower_bound(gaps_.begin(), gaps_.end(), from);
  return it != gaps_.end() && *it <= to;
}

std::size_t TChartTimeline::MemoryBytes() const {
  std::size_t bytes = chunks_.capacity() * sizeof(chunks_[0]) + untimed_.capacity() * sizeof(TRun) +
                      gaps_.capacity() * sizeof(std::int64_t);
  for (const auto& c : chunks_) bytes += c.capacity() * sizeof(std::int32_t);
  return bytes;
}

}  // namespace qm
