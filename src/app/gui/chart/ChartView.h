// TChartView, the trend chart Chart1: the main value against the left value axis and the two
// sub-values against a right-hand axis of their own (one per unit when their units differ), over
// the record number or, switched, the wall-clock time of each record.
//
// The mouse: the wheel zooms the window about the pointer, a drag pans it, a double-click goes
// back to the page; hovering reads out the nearest record, a click sets marker A, the next one
// marker B (then A again), and the box of the markers gives the values at both, their
// differences and the mean, minimum and maximum between them. The window itself is the chart
// control's, so the toolbar's range, page display and paging buttons always describe it.
//
// A repaint costs one page, however many records the chart holds: each shown series is fetched
// as a low/high pair per pixel column from the series' block summaries. Background, title,
// legend, axes, labels and grid are kept in a pixmap until the size or an axis changes.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "recording/ChartScale.h"
#include "recording/Series.h"
#include "recording/TrendChart.h"
#include "recording/uCharControl.h"

class QPainter;
class QPaintDevice;

namespace qm::gui {

// The units of the main value and the two sub-values, as displayed.
using TChartUnits = std::array<QString, 3>;

class TChartView : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "MainValue:Red SubValueA:Blue SubvalueB:Green";
  static constexpr const char* kHorzTitle = "Record Number";
  static constexpr const char* kTimeTitle = "Time";
  static constexpr const char* kVertTitle = "Value";
  static constexpr std::array<const char*, 3> kSeriesNames{"MainValue", "SubValueA", "SubValueB"};

  // The chart must outlive the view.
  explicit TChartView(TTrendChart& chart, QWidget* parent = nullptr);
  ~TChartView() override;
  TChartView(const TChartView&) = delete;
  TChartView& operator=(const TChartView&) = delete;

  // Draws the whole chart into `bounds` on white: the screen, the saved picture and a printout all
  // come from here (markers included, the hover read-out not). Text is measured on the painter's
  // device.
  void Paint(QPainter& painter, const QRect& bounds) const;
  // The chart at its size on screen, drawn on white.
  QImage Picture() const;
  // Where the plot (the area inside the axes) lies when the chart is drawn into `bounds` on this
  // widget's screen.
  QRect PlotArea(const QRect& bounds) const;

  // The decimal separator of the value labels ("." until set) and the time separator of the time
  // labels (":" until set).
  void SetDecimalSeparator(const QString& separator);
  void SetTimeSeparator(const QString& separator);
  // The control whose window the mouse moves; without one the mouse only reads out.
  void SetControl(TChartControl* control) { control_ = control; }
  // Where the units come from (asked at each repaint of the axes); none by default.
  void SetUnitsSource(std::function<TChartUnits()> source);
  // Judges a main value for the read-out; without it the read-out gives no verdict.
  void SetJudge(std::function<bool(double)> judge) { judge_ = std::move(judge); }

  void SetTimeAxis(bool on);
  bool TimeAxis() const { return timeAxis_; }

  // ---- the mouse, also for tests: points in widget coordinates ----
  void WheelAt(QPoint at, int notches);  // notches > 0 zoom in
  void DragBy(QPoint from, QPoint to);   // one drag step
  void ClickAt(QPoint at);               // sets a marker
  void DoubleClickAt(QPoint at);         // back to the page
  void HoverAt(std::optional<QPoint> at);

  // The record position nearest to the widget's column x on the current axis; nullopt when the
  // chart holds no record.
  std::optional<std::int64_t> NearestPosition(int x) const;
  std::optional<std::int64_t> MarkerA() const { return markers_[0]; }
  std::optional<std::int64_t> MarkerB() const { return markers_[1]; }
  std::optional<std::int64_t> Hovered() const { return hover_; }
  void ClearMarkers();
  // The read-out of the hovered record and the markers' box, line by line, as painted.
  QStringList HoverText() const;
  QStringList MarkerText() const;

  // Points fetched from the chart by the last drawing, all series together: about two per pixel
  // column at most, whatever the chart holds.
  std::int64_t LastPaintPoints() const { return lastPaintPoints_; }

  QSize sizeHint() const override { return {480, 320}; }
  QSize minimumSizeHint() const override { return {200, 140}; }

 Q_SIGNALS:
  // The mouse moved the chart control's window: the toolbar refreshes its displays.
  void WindowChanged();
  // A double-click asks to go back to whole pages of the range edit's last valid entry.
  void PageRequested();
  // The markers moved.
  void MarkersChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct TRightAxis {
    std::vector<int> Series;  // 2, 3 or both
    double Lo = 0, Hi = 0;
    QString Title;
    std::vector<TTick> Ticks;
    int Width = 0;  // of its labels
  };
  struct TLayout {
    QRect Bounds;
    QRect Title;
    QRect Legend;
    QRect Plot;  // inside the axes; the lines are clipped to it
    std::vector<TTick> Horz, Vert;
    std::vector<TRightAxis> Right;
    double HorzLo = 0, HorzHi = 0;  // positions, or placed times on the time axis
  };
  // What the axes and grid are drawn from; the cached pixmap is kept while this stays the same.
  struct TFrameKey {
    QSize Size;
    qreal PixelRatio = 0;
    double HorzMin = 0, HorzMax = 0, VertMin = 0, VertMax = 0;
    double TimeLo = 0, TimeHi = 0;
    std::vector<double> SubRanges;
    TChartUnits Units;
    bool TimeAxis = false;
    QString DecimalSeparator, TimeSeparator;
    bool operator==(const TFrameKey&) const = default;
  };
  // What a change of the chart compares against, to repaint only when the picture changes.
  struct TSeen {
    double HorzMin = 0, HorzMax = 0, VertMin = 0, VertMax = 0;
    std::vector<std::int64_t> Counts;
    std::vector<bool> Visible;
    std::vector<double> SubRanges;
  };

  TLayout Layout(const QPaintDevice& device, const QRect& bounds) const;
  std::vector<TRightAxis> RightAxes() const;
  std::vector<double> SubRanges() const;
  void PaintFrame(QPainter& painter, const TLayout& layout) const;
  void PaintSeries(QPainter& painter, const TLayout& layout) const;
  struct TVertical;
  static TVertical LeftOf(const TTrendChart& chart, const QRect& plot);
  // `columnsOf`: the points were fetched per column of bounds_, and stand in their column.
  void SetSpans(const TChartScale& horz, const TVertical& vert, const QRect& plot, bool columnsOf) const;
  void PaintMarkers(QPainter& painter, const TLayout& layout) const;
  void PaintHover(QPainter& painter, const TLayout& layout) const;
  void PaintBox(QPainter& painter, const QRect& plot, const QStringList& lines, bool atTop, int x) const;
  TFrameKey FrameKey() const;
  void ChartChanged();
  void Reconsider();
  TSeen Look() const;
  // The strip of the plot that the points added since `before` change; empty when none shows.
  QRect NewPointsRect(const TSeen& before, const TSeen& now) const;
  // The horizontal scale of a layout: positions, or placed times.
  TChartScale HorzScale(const TLayout& layout) const;
  double XOf(const TChartScale& scale, std::int64_t position) const;
  TLayout ScreenLayout() const;
  void ShowWindow(TChartWindow window);
  QString ValueText(double v) const;
  QString RecordText(std::int64_t position) const;
  QString TimeOf(std::int64_t position) const;
  std::int64_t LastRecord() const { return chart_.PointCount(0) - 1; }
  std::int64_t FirstRecord() const { return control_ ? control_->FirstRecordPosition() : 0; }

  TTrendChart& chart_;
  TChartControl* control_ = nullptr;
  TMulticastEvent<>::TToken changeToken_ = 0;
  QString decimalSeparator_ = QStringLiteral(".");
  QString timeSeparator_ = QStringLiteral(":");
  std::function<TChartUnits()> units_;
  std::function<bool(double)> judge_;
  bool timeAxis_ = false;
  TSeen seen_;
  bool changePending_ = false;
  QPixmap frame_;
  TFrameKey frameKey_;
  TLayout frameLayout_;
  mutable std::vector<TChartPoint> points_;  // reused by every repaint
  mutable std::vector<std::int64_t> bounds_;
  mutable std::vector<double> edgeTimes_, edgePositions_;
  mutable QImage spans_;  // the crowded series' pixel runs, reused
  mutable std::int64_t lastPaintPoints_ = 0;

  std::array<std::optional<std::int64_t>, 2> markers_;
  std::array<std::optional<std::int64_t>, 2> markersBeforeClick_;
  std::optional<std::int64_t> hover_;
  QPoint hoverPoint_;
  std::optional<QPoint> pressAt_;
  bool dragging_ = false;
  QPoint dragFrom_;
};

}  // namespace qm::gui
