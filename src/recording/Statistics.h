// Running statistics of the main value over the whole reading log.
//
// TLogStatistics watches the log: an appended record adds its main value in O(1) (running sums,
// Welford's update); a clear empties the figures, and a load (or any other change of the log as a
// whole) sums the log once afresh. The value of a record is its main value text read as the chart
// reads it, 0 when it is no number. Figures over a range of the chart come from the series' own
// block summaries (TChartSeries::Summary).
#pragma once

#include <cstdint>
#include <string>

#include "common/Event.h"
#include "recording/LogStore.h"
#include "recording/Series.h"

namespace qm {

struct TRunningStats {
  TSeriesSummary Summary;  // positions are rows of the log
  double Last = 0.0;

  std::int64_t Count() const { return Summary.Count; }
  void Add(std::int64_t row, double value) {
    Summary.Add(row, value);
    Last = value;
  }
};

class TLogStatistics {
 public:
  TLogStatistics(TReadingLog& log, std::string decimalSeparator);
  ~TLogStatistics();
  TLogStatistics(const TLogStatistics&) = delete;
  TLogStatistics& operator=(const TLogStatistics&) = delete;

  const TRunningStats& Whole() const { return stats_; }
  // Raised after the figures changed.
  TMulticastEvent<> OnChange;

 private:
  void Appended(std::size_t row);
  void Recount();

  TReadingLog& log_;
  std::string separator_;
  TRunningStats stats_;
  TMulticastEvent<std::size_t>::TToken appendedToken_ = 0;
  TMulticastEvent<>::TToken resetToken_ = 0;
};

}  // namespace qm
