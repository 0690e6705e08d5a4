/*
 * Shows three lines of statistics under the chart: the whole log, the points now shown, and the
 * pass/fail counts since the limits last changed, beside the alarm switch. Refresh rebuilds the
 * labels. It runs on a one-second timer and, through ScheduleRefresh, once after any burst of
 * changes to the log statistics, the chart or a decoded reading. The constructor takes the three
 * subscriptions and the destructor removes them by their tokens, so no callback reaches a
 * destroyed strip.
 */
#include "app/gui/StatsStrip.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qm::gui {

namespace {
// The timer refreshes the labels every second even when no event arrives.
constexpr int kSlowRefreshMs = 1000;  // the counts restart when a limit is edited
}

TStatsStrip::TStatsStrip(TMeterSession& session, QWidget* parent) : QFrame(parent), session_(session) {
  setObjectName(QStringLiteral("pnlStats"));
  setFrameShape(QFrame::StyledPanel);
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(0);
  auto label = [&](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(QLatin1String(name));
    // The figures can be selected with the mouse, so they can be copied.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
  };
  lblLog = label("lblStatsLog");
  lblShown = label("lblStatsShown");
  lblCounts = label("lblStatsCounts");
  cbAlarm = new QCheckBox(QStringLiteral("Alarm on fail"), this);
  cbAlarm->setObjectName(QStringLiteral("cbAlarm"));
  cbAlarm->setToolTip(QStringLiteral("A sound and a desktop message when a reading turns from Pass to Fail"));
  grid->addWidget(lblLog, 0, 0, 1, 2);
  grid->addWidget(lblShown, 1, 0, 1, 2);
  grid->addWidget(lblCounts, 2, 0);
  grid->addWidget(cbAlarm, 2, 1, Qt::AlignRight);
  grid->setColumnStretch(0, 1);
  // clicked fires only on user clicks, not on setChecked, so only the user's choice reaches the
  // alarm.
  connect(cbAlarm, &QCheckBox::clicked, this, [this] { cbAlarmClick(); });

  timerRefresh = new QTimer(this);
  timerRefresh->setInterval(kSlowRefreshMs);
  connect(timerRefresh, &QTimer::timeout, this, [this] { Refresh(); });
  timerRefresh->start();
  statsToken_ = session_.LogStatistics().OnChange.Add([this] { ScheduleRefresh(); });
  chartToken_ = session_.Chart().OnChange.Add([this] { ScheduleRefresh(); });
  readingToken_ = session_.OnReadingDecoded.Add([this](TMeterSession::TReadingKind) { ScheduleRefresh(); });
  // The first fill comes at once, before any event or timer tick.
  Refresh();
}

TStatsStrip::~TStatsStrip() {
  session_.LogStatistics().OnChange.Remove(statsToken_);
  session_.Chart().OnChange.Remove(chartToken_);
  session_.OnReadingDecoded.Remove(readingToken_);
}

void TStatsStrip::cbAlarmClick() { session_.Alarm().SetEnabled(cbAlarm->isChecked()); }

void TStatsStrip::ScheduleRefresh() {
  // Many notifications before the event loop turns give a single Refresh: pending_ stays true
  // until the queued call runs.
  if (pending_) return;
  pending_ = true;
  // Queued, so Refresh runs after the notifying code has finished, not inside its callback.
  QMetaObject::invokeMethod(
      this,
      [this] {
        pending_ = false;
        Refresh();
      },
      Qt::QueuedConnection);
}

QString TStatsStrip::Number(double v) const {
  // Six significant digits: 3.14159265 gives "3.14159", shown as "3,14159" when the separator is
  // ",".
  QString text = QString::number(v, 'g', 6);
  const QString separator = QString::fromStdString(session_.DecimalSeparator());
  if (separator != QStringLiteral(".")) text.replace(QLatin1Char('.'), separator);
  return text;
}

QString TStatsStrip::Figures(const char* caption, const TSeriesSummary& s, const QString& last) const {
  QString text = QLatin1String(caption) + QStringLiteral("  n %1").arg(s.Count);
  // With no values only the count is shown, as in "Log  n 0".
  if (s.Count == 0) return text;
  text += QStringLiteral("  min %1  max %2  mean %3  std dev %4")
              .arg(Number(s.Low), Number(s.High), Number(s.Mean()), Number(s.StdDev()));
  // "last" is added only when the caller passes a value; the shown line passes none.
  if (!last.isEmpty()) text += QStringLiteral("  last ") + last;
  return text;
}

QString TStatsStrip::LogText() const {
  const TRunningStats& whole = session_.LogStatistics().Whole();
  // A last value exists only when the log holds at least one reading.
  return Figures("Log", whole.Summary, whole.Count() > 0 ? Number(whole.Last) : QString());
}

QString TStatsStrip::ShownText() const {
  // The main value's points in the window, from the series' block summaries: O(log n).
  const TTrendChart& chart = session_.Chart();
  // The first point is the later of the chart's left edge and the chart control's first record
  // position, so earlier points are not counted.
  const std::int64_t first = std::max(detail::FirstPositionIn(chart.HorzMinimum()),
                                      session_.ChartControl().FirstRecordPosition());
  const std::int64_t last = detail::LastPositionIn(chart.HorzMaximum());
  TSeriesSummary shown;
  // Series 1 is the main value. With fewer than two series or an empty range, the default summary
  // is used.
  if (chart.SeriesCount() > 1 && first <= last) shown = chart.Series(1).Summary(first, last);
  return Figures("Shown", shown, QString());
}

QString TStatsStrip::CountsText() const {
  const TLimitComparator& c = session_.Comparator();
  // The ratio is skipped while both counts are zero, so it never divides by zero.
  const std::int64_t total = c.PassCount() + c.FailCount();
  QString text = QStringLiteral("Since the limits changed: pass %1  fail %2").arg(c.PassCount()).arg(c.FailCount());
  if (total > 0)
    text += QStringLiteral("  pass ratio %1 %").arg(Number(std::round(1000.0 * c.PassCount() / total) / 10));
  return text;
}

void TStatsStrip::Refresh() {
  auto set = [](QLabel* l, const QString& text) {
    if (l->text() != text) l->setText(text);
  };
  set(lblLog, LogText());
  set(lblShown, ShownText());
  set(lblCounts, CountsText());
}

}  // namespace qm::gui
