/*
 * Keeps the running figures of the log's main values in step with the log. The constructor sums
 * the whole log, and after that an appended row is folded in only when it is the next one. Any
 * other appended row, or a reset of the log, sums everything again; each change raises OnChange.
 */
#include "recording/Statistics.h"

#include <utility>

#include "recording/ReadingLog.h"

namespace qm {

TLogStatistics::TLogStatistics(TReadingLog& log, std::string decimalSeparator)
    : log_(log), separator_(std::move(decimalSeparator)) {
  Recount();
  appendedToken_ = log_.OnAppended.Add([this](std::size_t row) { Appended(row); });
  resetToken_ = log_.OnReset.Add([this] { Recount(); });
}

TLogStatistics::~TLogStatistics() {
  // Both handlers capture this, so they are removed here to keep the log from calling into a
  // destroyed object.
  log_.OnAppended.Remove(appendedToken_);
  log_.OnReset.Remove(resetToken_);
}

void TLogStatistics::Appended(std::size_t row) {
  if (static_cast<std::int64_t>(row) != stats_.Count()) {
    Recount();  // not the next row: the figures no longer describe the log before it
    return;
  }
  stats_.Add(static_cast<std::int64_t>(row), ChartValue(log_.Record(row).AValue.value_or(std::string()), separator_));
  OnChange.Raise();
}

void TLogStatistics::Recount() {
  stats_ = {};
  for (std::size_t row = 0; row < log_.Count(); ++row)
    stats_.Add(static_cast<std::int64_t>(row), ChartValue(log_.Record(row).AValue.value_or(std::string()), separator_));
  OnChange.Raise();
}

}  // namespace qm
