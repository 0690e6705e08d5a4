// The wall-clock time of every trend-chart position, for the chart's time axis.
//
// Times are local civil seconds (the log's time stamps read as if they were UTC, so no time zone
// enters the arithmetic). A position without a time (a memory record, the seed point) is placed
// by its neighbours: evenly between the timed positions around it, or one second a record beyond
// the last (before the first) timed one. A clock set back cannot fold the axis: a time earlier
// than the one before it is taken as that one. A pause or a reconnect is a gap: a step of more
// than kGapSeconds that is also more than three times the last non-zero step.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "recording/ReadingLog.h"

namespace qm {

// Seconds since 1970-01-01 00:00:00 of a civil date and time, and back.
std::int64_t CivilSeconds(const TLocalTime& t);
TLocalTime CivilTime(std::int64_t seconds);

class TChartTimeline {
 public:
  static constexpr std::int64_t kGapSeconds = 5;

  void Add(std::optional<std::int64_t> civilSeconds);
  void Clear();

  std::int64_t Count() const { return count_; }
  bool HasTime(std::int64_t position) const;
  // The placed time of any position (fractions and positions beyond the ends too); strictly
  // increasing beyond the ends, non-decreasing within.
  double TimeAt(double position) const;
  // The smallest position whose placed time is at least `time` (a fraction between two positions
  // of different times; beyond the ends one second a record).
  double PositionAt(double time) const;
  // PositionAt for each of `times`, which must be ascending (a column's edges): each search starts
  // where the last one ended.
  void PositionsAt(const std::vector<double>& times, std::vector<double>& out) const;
  // The position among 0 .. Count()-1 whose placed time is nearest to `time`; -1 when empty.
  std::int64_t NearestPosition(double time) const;
  // Whether a gap lies before any position in from..to.
  bool GapWithin(std::int64_t from, std::int64_t to) const;

  std::size_t MemoryBytes() const;

 private:
  static constexpr std::int32_t kNoTime = INT32_MIN;
  static constexpr std::int64_t kChunk = 65536;
  struct TRun {
    std::int64_t First, Last;  // a maximal run of positions without a time
  };

  std::int32_t Offset(std::int64_t position) const {
    return chunks_[static_cast<std::size_t>(position / kChunk)][static_cast<std::size_t>(position % kChunk)];
  }
  double TimeOf(std::int64_t position) const;  // 0 <= position < count_
  std::int64_t FirstAtOrAfter(double time, std::int64_t lo) const;
  double Fraction(double time, std::int64_t at) const;

  std::int64_t count_ = 0;
  std::int64_t base_ = 0;  // the first time; offsets are seconds after it
  bool hasBase_ = false;
  std::int64_t lastTime_ = 0, lastStep_ = -1;
  std::vector<std::vector<std::int32_t>> chunks_;
  std::vector<TRun> untimed_;
  std::vector<std::int64_t> gaps_;  // positions a gap precedes, ascending
};

}  // namespace qm
