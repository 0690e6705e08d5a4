/*
 * Turns meter readings into log records and chart values. AppendReading stamps a reading with the
 * local time unless NoTime is set, appends it while the log is below RecordLimit, then gives the
 * chart the time and four values. The helpers format the stamp with a chosen time separator and
 * read display text under a chosen decimal separator.
 */
#include "recording/ReadingLog.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/NumberText.h"
#include "recording/ChartTimeline.h"

namespace qm {

TLocalTime SystemLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  // These forms fill the caller's struct instead of a shared static one.
  localtime_r(&now, &tm);
#endif
  // std::tm counts years from 1900 and months from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

AnsiString FormatLogTimeStamp(const TLocalTime& t, std::string_view timeSeparator) {
  char hh[16], mm[16], ssDate[64];
  std::snprintf(hh, sizeof hh, "%02d", t.Hour);
  std::snprintf(mm, sizeof mm, "%02d", t.Minute);
  // Hour 9, minute 5, second 7 with separator ":" give "09:05:07(" followed by the zero-padded
  // year-month-day and ")".
  std::snprintf(ssDate, sizeof ssDate, "%02d(%04d-%02d-%02d)", t.Second, t.Year, t.Month, t.Day);
  AnsiString stamp(hh);
  stamp.append(timeSeparator).append(mm).append(timeSeparator).append(ssDate);
  return stamp;
}

double ChartValue(std::string_view text, std::string_view decimalSeparator) {
  AnsiString s;
  s.reserve(text.size());
  for (char c : text) {
    // Every '.' becomes the recorder's decimal separator, so "1.5" under "," is read as "1,5".
    if (c == '.')
      s += decimalSeparator;
    else
      s += c;
  }
  return ReadNumberOrZero(s, decimalSeparator);
}

TReadingRecorder::TReadingRecorder(TReadingLog& log, IChartFeed* chart, AnsiString decimalSeparator,
                                   AnsiString timeSeparator, TClock clock)
    : log_(log),
      chart_(chart),
      decimalSeparator_(std::move(decimalSeparator)),
      timeSeparator_(std::move(timeSeparator)),
      clock_(std::move(clock)) {}

void TReadingRecorder::AppendReading(const MeterReading& reading, bool NoTime) {
  // At the limit the reading is dropped: neither the log nor the chart gets it.
  if (log_.Count() >= static_cast<std::size_t>(RecordLimit())) return;

  LogRecord r;
  // Numbers start at 1, so the first record of an empty log gets 1.
  r.ANo = static_cast<std::int32_t>(log_.Count() + 1);  // below RecordLimit, so it fits
  // The time is read once, so the stamp and the chart agree; with NoTime the chart gets no time.
  std::optional<TLocalTime> now;
  if (!NoTime) {
    now = clock_();
    r.ATime = FormatLogTimeStamp(*now, timeSeparator_);
  }
  r.AFunction = AnsiString(FunModeLogName(reading.FunMode));
  r.AValue = reading.Value;
  r.AUnit = reading.Unit;
  r.ASubValue1 = reading.SubValue1;
  r.ASubUnit1 = reading.SubUnit1;
  r.ASubValue2 = reading.SubValue2;
  r.ASubUnit2 = reading.SubUnit2;
  log_.Append(r);

  if (!chart_) return;
  const double values[4] = {0.0, ChartValue(reading.Value, decimalSeparator_),
                            ChartValue(reading.SubValue1, decimalSeparator_),
                            ChartValue(reading.SubValue2, decimalSeparator_)};
  const TColor colours[4] = {clBlue, clRed, clBlue, clGreen};
  // The time is set before the values it belongs to are added.
  chart_->SetNextTime(now ? std::optional<std::int64_t>(CivilSeconds(*now)) : std::nullopt);
  chart_->AddValues(values, colours, 4);
}

bool TReadingRecorder::btnRecordNewClick(IPrompt& prompt) {
  // Declining leaves the log and the chart untouched and returns false.
  if (!prompt.Confirm(AnsiString(kClearLogQuestion))) return false;
  log_.Clear();
  OnClearChart.Raise();
  OnResetValueRange.Raise();
  return true;
}

void TReadingRecorder::timerIntervalTimer(const MeterReading& reading, bool LogMode) {
  if (!LogMode) AppendReading(reading, false);
}

void TReadingRecorder::mniN10001Click(std::size_t item) {
  // An index outside kRecordLimitItems throws and leaves the checked item as it was.
  if (item >= kRecordLimitItems.size()) throw std::out_of_range("no such record-limit item");
  checkedItem_ = item;
}

}  // namespace qm
