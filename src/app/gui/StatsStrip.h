// TStatsStrip, pnlStats: a compact strip under the limits panel with the main value's figures
// over the whole log and over the chart's shown range, the comparator's counts since the limits
// last changed, and the switch of the alarm on fail. Every figure comes from the core in O(1) or
// O(log n); the strip refreshes once per event-loop turn in which something changed.
#pragma once

#include <QFrame>

#include "app/MeterSession.h"

class QCheckBox;
class QLabel;
class QTimer;

namespace qm::gui {

class TStatsStrip : public QFrame {
  Q_OBJECT

 public:
  // The session must outlive the strip.
  explicit TStatsStrip(TMeterSession& session, QWidget* parent = nullptr);
  ~TStatsStrip() override;
  TStatsStrip(const TStatsStrip&) = delete;
  TStatsStrip& operator=(const TStatsStrip&) = delete;

  // Shows the figures as they stand now.
  void Refresh();
  QString LogText() const;
  QString ShownText() const;
  QString CountsText() const;

  void cbAlarmClick();

 private:
  void ScheduleRefresh();
  QString Number(double v) const;
  QString Figures(const char* caption, const TSeriesSummary& s, const QString& last) const;

  TMeterSession& session_;
  QLabel* lblLog = nullptr;
  QLabel* lblShown = nullptr;
  QLabel* lblCounts = nullptr;
  QCheckBox* cbAlarm = nullptr;
  QTimer* timerRefresh = nullptr;
  bool pending_ = false;
  TMulticastEvent<>::TToken statsToken_ = 0, chartToken_ = 0;
  TMulticastEvent<TMeterSession::TReadingKind>::TToken readingToken_ = 0;
};

}  // namespace qm::gui
