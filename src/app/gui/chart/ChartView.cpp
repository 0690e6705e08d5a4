#include "app/gui/chart/ChartView.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qm::gui {

namespace {

constexpr int kMargin = 6;
constexpr int kGap = 4;
constexpr int kTickLength = 4;
constexpr int kSwatch = 16;
constexpr int kDragThreshold = 3;
constexpr double kWheelStep = 0.8;  // the window's width per notch towards the screen
// A value far outside the range is drawn at most this many plot heights away: the segment's
// visible part keeps its slope to well under a pixel, and the coordinates stay small enough for
// the raster engine.
constexpr double kFarAway = 1e4;

const QColor kGridColour(192, 192, 192);  // silver
const QColor kAxisColour(64, 64, 64);
const std::array<QColor, 3> kLineColours{QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 128, 0)};

QFont ChartFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  return font;
}

QColor ToQColor(TColor c) { return QColor(c.R, c.G, c.B); }

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

// A vertical scale onto the plot's rows (pixel centres), values far outside held near it.
struct TChartView::TVertical {
  double Lo, Hi, Top, Bottom;
  double Y(double value) const {
    const double height = Bottom - Top;
    const double far = kFarAway * std::max(1.0, height);
    double y;
    if (Hi > Lo)
      y = Bottom - (value - Lo) * height / (Hi - Lo);
    else
      y = value > Hi ? Top - far : value < Lo ? Bottom + far : (Top + Bottom) / 2;
    return std::clamp(y, Top - far, Bottom + far);
  }
};

TChartView::TVertical TChartView::LeftOf(const TTrendChart& chart, const QRect& plot) {
  return {chart.VertMinimum(), chart.VertMaximum(), plot.top() + 0.5, plot.bottom() + 0.5};
}


TChartView::TChartView(TTrendChart& chart, QWidget* parent) : QWidget(parent), chart_(chart) {
  setObjectName(QStringLiteral("Chart1"));
  setAttribute(Qt::WA_OpaquePaintEvent);  // the frame pixmap covers every pixel
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  seen_ = Look();
  changeToken_ = chart_.OnChange.Add([this] { ChartChanged(); });
}

TChartView::~TChartView() { chart_.OnChange.Remove(changeToken_); }

void TChartView::SetDecimalSeparator(const QString& separator) {
  if (separator == decimalSeparator_) return;
  decimalSeparator_ = separator;
  update();
}

void TChartView::SetTimeSeparator(const QString& separator) {
  if (separator == timeSeparator_) return;
  timeSeparator_ = separator;
  update();
}

void TChartView::SetUnitsSource(std::function<TChartUnits()> source) {
  units_ = std::move(source);
  update();
}

void TChartView::SetTimeAxis(bool on) {
  if (on == timeAxis_) return;
  timeAxis_ = on;
  update();
}

// ---- repaint scheduling ----

std::vector<double> TChartView::SubRanges() const {
  std::vector<double> out;
  for (const TRightAxis& a : RightAxes()) {
    out.push_back(a.Lo);
    out.push_back(a.Hi);
  }
  return out;
}

TChartView::TSeen TChartView::Look() const {
  TSeen s;
  s.HorzMin = chart_.HorzMinimum();
  s.HorzMax = chart_.HorzMaximum();
  s.VertMin = chart_.VertMinimum();
  s.VertMax = chart_.VertMaximum();
  for (int i = 0; i < chart_.SeriesCount(); ++i) {
    s.Counts.push_back(chart_.PointCount(i));
    s.Visible.push_back(chart_.SeriesVisible(i));
  }
  s.SubRanges = SubRanges();
  return s;
}

// The chart reports each point, each series and each axis change on its own (four points and a
// window shift for one reading): they are looked at together once control returns to the event
// loop, so that a half-added reading (a sub-value's axis widened by one series only) never
// counts. Points that land outside the shown window (while the user looks at an older page)
// repaint nothing.
void TChartView::ChartChanged() {
  if (changePending_) return;
  changePending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        changePending_ = false;
        Reconsider();
      },
      Qt::QueuedConnection);
}

void TChartView::Reconsider() {
  const TSeen before = std::exchange(seen_, Look());
  const TSeen& now = seen_;
  const bool whole = now.HorzMin != before.HorzMin || now.HorzMax != before.HorzMax ||
                     now.VertMin != before.VertMin || now.VertMax != before.VertMax ||
                     now.Visible != before.Visible || now.SubRanges != before.SubRanges;
  // Points that went: everything may differ, and markers past the end go.
  bool shrunk = false;
  for (std::size_t i = 0; i < now.Counts.size(); ++i) shrunk = shrunk || now.Counts[i] < before.Counts[i];
  if (shrunk) {
    for (auto& m : markers_)
      if (m && *m > LastRecord()) m.reset();
    if (hover_ && *hover_ > LastRecord()) hover_.reset();
  }
  if (whole || shrunk) {
    update();
    return;
  }
  // The line runs on to the first point either side of the window, so those count as shown.
  const std::int64_t first = detail::FirstPositionIn(now.HorzMin) - 1;
  const std::int64_t last = detail::LastPositionIn(now.HorzMax) + 1;
  bool shown = false;
  for (std::size_t i = 0; i < now.Counts.size(); ++i)
    shown = shown || (now.Counts[i] > before.Counts[i] && now.Visible[i] && before.Counts[i] <= last &&
                      now.Counts[i] - 1 >= first);
  if (!shown) return;
  // On the time axis a new record moves the placed times past the newest: all of it changes.
  if (timeAxis_) {
    update();
    return;
  }
  // New points on the shown page change only the strip where their segments run: the rest of the
  // chart, the axes above all, need not be painted again for every reading.
  const QRect strip = NewPointsRect(before, now);
  if (!strip.isEmpty()) update(strip);
}

// ---- layout ----

std::vector<TChartView::TRightAxis> TChartView::RightAxes() const {
  const TChartUnits units = units_ ? units_() : TChartUnits{};
  auto extent = [&](int s, double& lo, double& hi) {
    const TChartSeries& series = chart_.Series(s);
    const TSeriesSummary all = series.Summary(0, series.Count() - 1);
    if (all.Count > 0 && std::isfinite(all.Low) && std::isfinite(all.High)) {
      lo = std::min(lo, all.Low);
      hi = std::max(hi, all.High);
    }
  };
  auto titled = [&](std::vector<int> series) {
    TRightAxis a;
    a.Series = std::move(series);
    QStringList names;
    for (int s : a.Series) {
      names << QLatin1String(kSeriesNames[static_cast<std::size_t>(s - 1)]);
      extent(s, a.Lo, a.Hi);  // 0 stays in, as on the left
    }
    a.Title = names.join(QStringLiteral(", "));
    const QString& unit = units[static_cast<std::size_t>(a.Series.front() - 1)];
    if (!unit.isEmpty()) a.Title += QStringLiteral(" (") + unit + QLatin1Char(')');
    if (!(a.Hi > a.Lo)) {
      a.Lo -= 1;
      a.Hi += 1;
    }
    NiceRange(a.Lo, a.Hi, 5);
    return a;
  };
  std::vector<TRightAxis> axes;
  if (chart_.SeriesCount() < 4) return axes;
  if (units[1] == units[2])
    axes.push_back(titled({2, 3}));
  else
    for (int s : {2, 3}) axes.push_back(titled({s}));
  return axes;
}

TChartView::TLayout TChartView::Layout(const QPaintDevice& device, const QRect& bounds) const {
  const QFontMetrics fm(ChartFont(), &device);
  TLayout l;
  l.Bounds = bounds;
  l.Title = QRect(bounds.left(), bounds.top() + kMargin, bounds.width(), fm.height());
  l.Legend = QRect(bounds.left(), l.Title.bottom() + 1, bounds.width(), fm.height());

  const int labelRows = timeAxis_ ? 2 : 1;  // the date goes under the time
  const int top = l.Legend.bottom() + 1 + kGap + fm.height() / 2;
  const int bottom = bounds.bottom() - kMargin - fm.height() - kGap - labelRows * fm.height() - kTickLength;
  const int most = std::max(2, (bottom - top) / std::max(1, 2 * fm.height()));
  l.Vert = ValueTicks(chart_.VertMinimum(), chart_.VertMaximum(), most, 0.1, S(decimalSeparator_));
  int labelWidth = 0;
  for (const TTick& t : l.Vert) labelWidth = std::max(labelWidth, fm.horizontalAdvance(Q(t.Label)));

  l.Right = RightAxes();
  int rightSpace = 0;
  for (TRightAxis& a : l.Right) {
    a.Ticks = ValueTicks(a.Lo, a.Hi, most, 1e-9, S(decimalSeparator_));
    for (const TTick& t : a.Ticks) a.Width = std::max(a.Width, fm.horizontalAdvance(Q(t.Label)));
    rightSpace += kTickLength + kGap + a.Width + kGap + fm.height();
  }

  const int left = bounds.left() + kMargin + fm.height() + kGap + labelWidth + kGap + kTickLength;
  const int right = bounds.right() - kMargin -
                    (l.Right.empty() ? fm.horizontalAdvance(QStringLiteral("00000")) / 2 : rightSpace);
  l.Plot = QRect(QPoint(left, top), QPoint(std::max(left + 1, right), std::max(top + 1, bottom)));

  if (timeAxis_) {
    const TChartTimeline& line = chart_.Timeline();
    l.HorzLo = line.TimeAt(chart_.HorzMinimum());
    l.HorzHi = line.TimeAt(chart_.HorzMaximum());
    const int width = fm.horizontalAdvance(QStringLiteral("0000-00-00")) + 2 * fm.horizontalAdvance(QLatin1Char('0'));
    l.Horz = TimeTicks(l.HorzLo, l.HorzHi, std::max(1, l.Plot.width() / std::max(1, width)), S(timeSeparator_));
  } else {
    l.HorzLo = chart_.HorzMinimum();
    l.HorzHi = chart_.HorzMaximum();
    auto label = [](double v) { return QString::number(static_cast<qint64>(std::llround(v))); };
    const int width = std::max(fm.horizontalAdvance(label(l.HorzLo)), fm.horizontalAdvance(label(l.HorzHi))) +
                      2 * fm.horizontalAdvance(QLatin1Char('0'));
    l.Horz = RecordTicks(l.HorzLo, l.HorzHi, std::max(1, l.Plot.width() / std::max(1, width)));
  }
  return l;
}

QRect TChartView::PlotArea(const QRect& bounds) const { return Layout(*this, bounds).Plot; }

TChartScale TChartView::HorzScale(const TLayout& l) const {
  return TChartScale(l.HorzLo, l.HorzHi, l.Plot.left() + 0.5, l.Plot.right() + 0.5);
}

double TChartView::XOf(const TChartScale& scale, std::int64_t position) const {
  const double at = timeAxis_ ? chart_.Timeline().TimeAt(static_cast<double>(position)) : static_cast<double>(position);
  return scale.ToPixel(at);
}

// As the chart stands now, which may be ahead of the last paint.
TChartView::TLayout TChartView::ScreenLayout() const { return Layout(*this, rect()); }

// ---- drawing ----

QRect TChartView::NewPointsRect(const TSeen& before, const TSeen& now) const {
  if (frame_.isNull()) return rect();  // not painted yet: the whole view
  const TChartScale scale = HorzScale(frameLayout_);
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (std::size_t i = 0; i < now.Counts.size(); ++i) {
    if (!now.Visible[i] || now.Counts[i] <= before.Counts[i]) continue;
    // From the series' last point before (the new segment's start) to its new last point.
    const std::int64_t from = std::max<std::int64_t>(0, before.Counts[i] - 1);
    lo = std::min(lo, scale.ToPixel(static_cast<double>(from)));
    hi = std::max(hi, scale.ToPixel(static_cast<double>(now.Counts[i] - 1)));
  }
  if (!(lo <= hi)) return {};
  constexpr int kPen = 3;  // the round pen's reach beyond its points
  const QRect strip(QPoint(static_cast<int>(std::floor(lo)) - kPen, frameLayout_.Plot.top() - kPen),
                    QPoint(static_cast<int>(std::ceil(hi)) + kPen, frameLayout_.Plot.bottom() + kPen));
  return strip.intersected(frameLayout_.Plot.adjusted(-kPen, -kPen, kPen, kPen)).intersected(rect());
}

void TChartView::PaintFrame(QPainter& painter, const TLayout& l) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(l.Bounds, Qt::white);
  painter.setFont(ChartFont());
  const QFontMetrics fm = painter.fontMetrics();
  const TChartScale horz = HorzScale(l);
  const TVertical left = LeftOf(chart_, l.Plot);

  painter.setPen(Qt::black);
  painter.drawText(l.Title, Qt::AlignHCenter | Qt::AlignVCenter, QString::fromLatin1(kTitle));

  // The legend: a swatch of each line's colour, its name and its unit.
  const TChartUnits units = units_ ? units_() : TChartUnits{};
  QStringList entries;
  int legendWidth = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    QString entry = QLatin1String(kSeriesNames[i]);
    if (!units[i].isEmpty()) entry += QLatin1Char(' ') + units[i];
    entries << entry;
    legendWidth += kSwatch + kGap + fm.horizontalAdvance(entry) + 3 * kGap;
  }
  int x = l.Legend.center().x() - legendWidth / 2;
  for (std::size_t i = 0; i < 3; ++i) {
    const int y = l.Legend.center().y();
    painter.setPen(QPen(kLineColours[i], 2));
    painter.drawLine(x, y, x + kSwatch, y);
    x += kSwatch + kGap;
    painter.setPen(Qt::black);
    const int w = fm.horizontalAdvance(entries[static_cast<int>(i)]);
    painter.drawText(QRect(x, l.Legend.top(), w + 1, l.Legend.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     entries[static_cast<int>(i)]);
    x += w + 3 * kGap;
  }

  // Grid lines, then the plot's frame over them.
  painter.setPen(QPen(kGridColour, 0));
  for (const TTick& t : l.Horz) {
    const int gx = static_cast<int>(std::floor(horz.ToPixel(t.Value)));
    if (gx > l.Plot.left() && gx < l.Plot.right()) painter.drawLine(gx, l.Plot.top(), gx, l.Plot.bottom());
  }
  for (const TTick& t : l.Vert) {
    const int y = static_cast<int>(std::floor(left.Y(t.Value)));
    if (y > l.Plot.top() && y < l.Plot.bottom()) painter.drawLine(l.Plot.left(), y, l.Plot.right(), y);
  }
  painter.setPen(QPen(kAxisColour, 0));
  painter.drawRect(l.Plot.adjusted(0, 0, -1, -1));

  // Ticks and labels.
  painter.setPen(Qt::black);
  for (const TTick& t : l.Horz) {
    const int tx = static_cast<int>(std::floor(horz.ToPixel(t.Value)));
    painter.drawLine(tx, l.Plot.bottom() + 1, tx, l.Plot.bottom() + kTickLength);
    const QString label = Q(t.Label);
    const int w = fm.horizontalAdvance(label);
    painter.drawText(QRect(tx - w, l.Plot.bottom() + kTickLength + 1, 2 * w + 1, fm.height()), Qt::AlignCenter, label);
    if (!t.Date.empty()) {
      const QString date = Q(t.Date);
      const int dw = fm.horizontalAdvance(date);
      painter.drawText(QRect(tx - dw, l.Plot.bottom() + kTickLength + 1 + fm.height(), 2 * dw + 1, fm.height()),
                       Qt::AlignCenter, date);
    }
  }
  for (const TTick& t : l.Vert) {
    const int y = static_cast<int>(std::floor(left.Y(t.Value)));
    painter.drawLine(l.Plot.left() - kTickLength, y, l.Plot.left() - 1, y);
    painter.drawText(QRect(l.Bounds.left(), y - fm.height(), l.Plot.left() - kTickLength - kGap - l.Bounds.left(),
                           2 * fm.height() + 1),
                     Qt::AlignRight | Qt::AlignVCenter, Q(t.Label));
  }

  // The sub-values' axes, one after the other to the right of the plot.
  int axisX = l.Plot.right() + 1;
  for (const TRightAxis& a : l.Right) {
    const TVertical v{a.Lo, a.Hi, l.Plot.top() + 0.5, l.Plot.bottom() + 0.5};
    painter.setPen(QPen(kAxisColour, 0));
    painter.drawLine(axisX, l.Plot.top(), axisX, l.Plot.bottom());
    painter.setPen(Qt::black);
    for (const TTick& t : a.Ticks) {
      const int y = static_cast<int>(std::floor(v.Y(t.Value)));
      painter.drawLine(axisX, y, axisX + kTickLength, y);
      painter.drawText(QRect(axisX + kTickLength + kGap, y - fm.height(), a.Width + 1, 2 * fm.height() + 1),
                       Qt::AlignLeft | Qt::AlignVCenter, Q(t.Label));
    }
    const int titleX = axisX + kTickLength + kGap + a.Width + kGap;
    painter.save();
    painter.translate(titleX + fm.height(), l.Plot.top());
    painter.rotate(90);
    painter.drawText(QRect(0, 0, l.Plot.height(), fm.height()), Qt::AlignCenter, a.Title);
    painter.restore();
    axisX = titleX + fm.height();
  }

  // Axis titles: "Record Number" (or "Time") under the labels, "Value" turned along the left edge.
  const int labelRows = timeAxis_ ? 2 : 1;
  painter.drawText(QRect(l.Plot.left(), l.Plot.bottom() + kTickLength + 1 + labelRows * fm.height() + kGap,
                         l.Plot.width(), fm.height()),
                   Qt::AlignCenter, QString::fromLatin1(timeAxis_ ? kTimeTitle : kHorzTitle));
  painter.save();
  painter.translate(l.Bounds.left() + kMargin, l.Plot.bottom());
  painter.rotate(-90);
  painter.drawText(QRect(0, 0, l.Plot.height(), fm.height()), Qt::AlignCenter, QString::fromLatin1(kVertTitle));
  painter.restore();
  painter.restore();
}

void TChartView::PaintSeries(QPainter& painter, const TLayout& l) const {
  lastPaintPoints_ = 0;
  const TChartScale horz = HorzScale(l);
  const TChartTimeline& line = chart_.Timeline();
  const std::int64_t first = detail::FirstPositionIn(chart_.HorzMinimum());
  const std::int64_t last = detail::LastPositionIn(chart_.HorzMaximum());
  const int columns = std::max(1, l.Plot.width());
  const TVertical leftAxis = LeftOf(chart_, l.Plot);

  painter.save();
  painter.setClipRect(l.Plot, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);

  // The pixel columns' position bounds, shared by the series, once the window holds more than two
  // points a column.
  const std::int64_t held = chart_.PointCount(0);
  const std::int64_t from = std::max<std::int64_t>(first, 0), to = std::min(last, held - 1);
  const bool dense = to - from + 1 > 2 * std::int64_t{columns};
  if (dense) {
    bounds_.resize(static_cast<std::size_t>(columns) + 1);
    const std::int64_t n = to - from + 1;
    if (timeAxis_) {
      edgeTimes_.resize(static_cast<std::size_t>(columns) + 1);
      for (int c = 0; c <= columns; ++c)
        edgeTimes_[static_cast<std::size_t>(c)] = l.HorzLo + (l.HorzHi - l.HorzLo) * c / columns;
      line.PositionsAt(edgeTimes_, edgePositions_);
    }
    for (int c = 0; c <= columns; ++c) {
      const std::int64_t b = timeAxis_
                                 ? static_cast<std::int64_t>(std::ceil(edgePositions_[static_cast<std::size_t>(c)] - 1e-9))
                                 : from + c * n / columns;
      bounds_[static_cast<std::size_t>(c)] = std::clamp(b, from, to + 1);
    }
    // Inner bounds snap to whole summary blocks of at most half a column: each column then
    // merges a few block summaries instead of reading ragged ends point by point, and no
    // bound moves by more than a quarter of a pixel.
    std::int64_t grain = 1;
    for (int k = TChartSeries::kSummaryLevels - 1; k >= 0; --k)
      if (TChartSeries::BlockSize(k) * 2 * columns <= n) {
        grain = TChartSeries::BlockSize(k);
        break;
      }
    if (grain > 1)
      for (auto& b : bounds_) b = std::clamp((b + grain / 2) / grain * grain, from, to + 1);
    bounds_.front() = from;
    bounds_.back() = to + 1;
  }

  bool spansUsed = false;
  for (int s = 0; s < chart_.SeriesCount(); ++s) {
    if (!chart_.SeriesVisible(s)) continue;
    const TChartSeries& series = chart_.Series(s);
    TVertical vert = leftAxis;
    for (const TRightAxis& a : l.Right)
      if (std::find(a.Series.begin(), a.Series.end(), s) != a.Series.end()) vert = {a.Lo, a.Hi, leftAxis.Top, leftAxis.Bottom};
    // The page, one low/high pair per pixel column, and the nearest point either side, so that
    // the line runs on to the plot's edges.
    if (dense && from < series.Count())
      chart_.FetchColumns(s, bounds_, points_);
    else
      chart_.FetchWindow(s, chart_.HorzMinimum(), chart_.HorzMaximum(), points_);
    auto neighbour = [&](std::int64_t at) { return TChartPoint{at, series.Value(at), series.Colour(at)}; };
    if (first - 1 >= 0 && first - 1 < series.Count()) points_.insert(points_.begin(), neighbour(first - 1));
    if (last + 1 >= 0 && last + 1 < series.Count()) points_.push_back(neighbour(last + 1));
    lastPaintPoints_ += static_cast<std::int64_t>(points_.size());

    if (s == 0) {
      // The fill series: an area from the zero line (held inside the plot) to its values.
      const double base = vert.Y(std::clamp(0.0, std::min(vert.Lo, vert.Hi), std::max(vert.Lo, vert.Hi)));
      QPolygonF area;
      for (const TChartPoint& p : points_)
        if (!std::isnan(p.Value)) area << QPointF(XOf(horz, p.Position), vert.Y(p.Value));
      if (area.size() < 2) continue;
      const QColor colour = ToQColor(points_.back().Colour);
      area << QPointF(area.back().x(), base) << QPointF(area.front().x(), base);
      painter.setPen(QPen(colour, 1));
      painter.setBrush(colour);
      painter.drawPolygon(area);
      painter.setBrush(Qt::NoBrush);
      continue;
    }

    // Once the points are closer than a pixel, the line is a zigzag of column envelopes: it is
    // set as vertical runs of pixels into an image of the plot, drawn once for all such series,
    // which costs a fraction of stroking the zigzag however tall its columns are.
    const bool crowded = static_cast<std::int64_t>(points_.size()) > columns;
    if (crowded) {
      if (!spansUsed) {
        if (spans_.size() != l.Plot.size()) spans_ = QImage(l.Plot.size(), QImage::Format_ARGB32_Premultiplied);
        spans_.fill(Qt::transparent);
        spansUsed = true;
      }
      SetSpans(horz, vert, l.Plot, timeAxis_ && dense && from < series.Count());
      continue;
    }
    // A segment takes the colour of the point it leads to; a run of one colour is one polyline.
    // On the time axis a pause or a reconnect breaks the line.
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPolygonF run;
    QColor runColour;
    auto flush = [&] {
      if (run.size() >= 2) {
        painter.setPen(QPen(runColour, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(run);
      }
      run.clear();
    };
    std::int64_t previous = -1;
    for (const TChartPoint& p : points_) {
      if (std::isnan(p.Value)) {
        flush();
        continue;
      }
      if (timeAxis_ && previous >= 0 && line.GapWithin(previous + 1, p.Position)) flush();
      previous = p.Position;
      const QPointF at(XOf(horz, p.Position), vert.Y(p.Value));
      const QColor colour = ToQColor(p.Colour);
      if (run.size() == 1) {
        runColour = colour;
      } else if (run.size() >= 2 && colour != runColour) {
        const QPointF start = run.back();
        flush();
        run << start;
        runColour = colour;
      }
      run << at;
    }
    flush();
  }
  if (spansUsed) painter.drawImage(l.Plot.topLeft(), spans_);
  painter.restore();
}

// The fetched points of one series as pixel runs in spans_: each column from the previous point's
// row to this one's, so the runs join up as the line would.
void TChartView::SetSpans(const TChartScale& horz, const TVertical& vert, const QRect& plot, bool columnsOf) const {
  const int width = spans_.width(), height = spans_.height();
  const TChartTimeline& line = chart_.Timeline();
  auto* bits = reinterpret_cast<QRgb*>(spans_.bits());
  const auto stride = static_cast<std::ptrdiff_t>(spans_.bytesPerLine() / 4);
  auto column = [&](int x, double fromY, double toY, QRgb colour) {
    if (x < 0 || x >= width) return;
    int y0 = static_cast<int>(std::floor(std::min(fromY, toY))) - plot.top();
    int y1 = static_cast<int>(std::floor(std::max(fromY, toY))) - plot.top();
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height - 1);
    for (int y = y0; y <= y1; ++y) bits[y * stride + x] = colour;
  };
  bool havePrevious = false;
  double px = 0, py = 0;
  std::int64_t previous = -1;
  std::size_t edge = 0;
  for (const TChartPoint& p : points_) {
    if (std::isnan(p.Value) || (timeAxis_ && previous >= 0 && line.GapWithin(previous + 1, p.Position))) havePrevious = false;
    previous = p.Position;
    if (std::isnan(p.Value)) continue;
    // On the time axis a point fetched for a column is placed in that column: looking its time
    // up would cost a cache miss a point.
    double x;
    if (columnsOf) {
      while (edge + 1 < bounds_.size() && p.Position >= bounds_[edge + 1]) ++edge;
      x = p.Position >= bounds_.front() && p.Position < bounds_.back() ? static_cast<double>(edge) + 0.5
                                                                       : XOf(horz, p.Position) - plot.left();
    } else {
      x = XOf(horz, p.Position) - plot.left();
    }
    const double y = vert.Y(p.Value);
    const QRgb colour = qRgb(p.Colour.R, p.Colour.G, p.Colour.B);
    const int cx = static_cast<int>(std::floor(x));
    if (!havePrevious) {
      column(cx, y, y, colour);
    } else {
      const int from = static_cast<int>(std::floor(px));
      if (cx <= from + 1) {
        column(cx, py, y, colour);
      } else {
        // Further apart than a column: the segment's rows column by column.
        const int first = std::max(from + 1, 0), last = std::min(cx, width - 1);
        double rowBefore = py;
        for (int c = first; c <= last; ++c) {
          const double row = py + (y - py) * (c + 0.5 - px) / (x - px);
          column(c, rowBefore, c == cx ? y : row, colour);
          rowBefore = row;
        }
      }
    }
    havePrevious = true;
    px = x;
    py = y;
  }
}

void TChartView::PaintBox(QPainter& painter, const QRect& plot, const QStringList& lines, bool atTop, int x) const {
  if (lines.isEmpty()) return;
  painter.save();
  painter.setFont(ChartFont());
  const QFontMetrics fm = painter.fontMetrics();
  int width = 0;
  for (const QString& s : lines) width = std::max(width, fm.horizontalAdvance(s));
  const QSize size(width + 2 * kGap, static_cast<int>(lines.size()) * fm.height() + 2 * kGap);
  QRect box(QPoint(x, atTop ? plot.top() + kGap : plot.bottom() - kGap - size.height()), size);
  if (box.right() > plot.right() - kGap) box.moveRight(plot.right() - kGap);
  if (box.left() < plot.left() + kGap) box.moveLeft(plot.left() + kGap);
  painter.setPen(QPen(kAxisColour, 0));
  painter.setBrush(QColor(255, 255, 225, 235));  // tool-tip yellow, nearly opaque
  painter.drawRect(box);
  painter.setPen(Qt::black);
  for (int i = 0; i < lines.size(); ++i)
    painter.drawText(QRect(box.left() + kGap, box.top() + kGap + i * fm.height(), width + 1, fm.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
  painter.restore();
}

void TChartView::PaintMarkers(QPainter& painter, const TLayout& l) const {
  if (!markers_[0] && !markers_[1]) return;
  const TChartScale horz = HorzScale(l);
  painter.save();
  painter.setClipRect(l.Plot, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  painter.setFont(ChartFont());
  for (std::size_t i = 0; i < 2; ++i) {
    if (!markers_[i]) continue;
    const double mx = std::floor(XOf(horz, *markers_[i])) + 0.5;
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawLine(QPointF(mx, l.Plot.top()), QPointF(mx, l.Plot.bottom()));
    painter.setPen(Qt::black);
    painter.drawText(QPointF(mx + 3, l.Plot.bottom() - 4), i == 0 ? QStringLiteral("A") : QStringLiteral("B"));
  }
  PaintBox(painter, l.Plot, MarkerText(), false, l.Plot.left());
  painter.restore();
}

void TChartView::PaintHover(QPainter& painter, const TLayout& l) const {
  if (!hover_) return;
  const TChartScale horz = HorzScale(l);
  painter.save();
  painter.setClipRect(l.Plot, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  const double hx = std::floor(XOf(horz, *hover_)) + 0.5;
  painter.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
  painter.drawLine(QPointF(hx, l.Plot.top()), QPointF(hx, l.Plot.bottom()));
  PaintBox(painter, l.Plot, HoverText(), true, hoverPoint_.x() + 12);
  painter.restore();
}

void TChartView::Paint(QPainter& painter, const QRect& bounds) const {
  const TLayout layout = Layout(*painter.device(), bounds);
  PaintFrame(painter, layout);
  PaintSeries(painter, layout);
  PaintMarkers(painter, layout);
}

QImage TChartView::Picture() const {
  QImage image(size(), QImage::Format_RGB32);
  // Measured as on screen, so that the picture matches what the user sees.
  image.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
  image.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
  image.fill(Qt::white);
  QPainter painter(&image);
  Paint(painter, image.rect());
  return image;
}

TChartView::TFrameKey TChartView::FrameKey() const {
  TFrameKey k{size(),
              devicePixelRatioF(),
              chart_.HorzMinimum(),
              chart_.HorzMaximum(),
              chart_.VertMinimum(),
              chart_.VertMaximum(),
              0,
              0,
              SubRanges(),
              units_ ? units_() : TChartUnits{},
              timeAxis_,
              decimalSeparator_,
              timeSeparator_};
  if (timeAxis_) {
    k.TimeLo = chart_.Timeline().TimeAt(k.HorzMin);
    k.TimeHi = chart_.Timeline().TimeAt(k.HorzMax);
  }
  return k;
}

void TChartView::paintEvent(QPaintEvent* event) {
  const TFrameKey key = FrameKey();
  if (frame_.isNull() || !(key == frameKey_)) {
    frame_ = QPixmap(size() * key.PixelRatio);
    frame_.setDevicePixelRatio(key.PixelRatio);
    frame_.fill(Qt::white);
    QPainter framePainter(&frame_);
    frameLayout_ = Layout(*this, rect());
    PaintFrame(framePainter, frameLayout_);
    frameKey_ = key;
  }
  QPainter painter(this);
  // Only the damaged part: a reading on the shown page damages the strip of its segment.
  const QRect damaged = event->rect();
  painter.setClipRect(damaged);
  painter.drawPixmap(damaged, frame_,
                     QRectF(damaged.topLeft() * key.PixelRatio, damaged.size() * key.PixelRatio).toRect());
  PaintSeries(painter, frameLayout_);
  PaintMarkers(painter, frameLayout_);
  PaintHover(painter, frameLayout_);
}

// ---- read-out ----

QString TChartView::ValueText(double v) const {
  QString text = QString::number(v, 'g', 6);
  if (decimalSeparator_ != QStringLiteral(".")) text.replace(QLatin1Char('.'), decimalSeparator_);
  return text;
}

QString TChartView::TimeOf(std::int64_t position) const {
  const TChartTimeline& line = chart_.Timeline();
  if (!line.HasTime(position)) return QStringLiteral("no time");
  return Q(TimeText(line.TimeAt(static_cast<double>(position)), S(timeSeparator_)));
}

QString TChartView::RecordText(std::int64_t position) const {
  return QStringLiteral("No. %1   %2").arg(position).arg(TimeOf(position));
}

QStringList TChartView::HoverText() const {
  QStringList lines;
  if (!hover_ || *hover_ > LastRecord() || chart_.SeriesCount() < 4) return lines;
  const std::int64_t p = *hover_;
  const TChartUnits units = units_ ? units_() : TChartUnits{};
  lines << RecordText(p);
  for (int s = 1; s <= 3; ++s) {
    QString line = QLatin1String(kSeriesNames[static_cast<std::size_t>(s - 1)]) + QLatin1Char(' ') +
                   ValueText(chart_.Series(s).Value(p));
    if (!units[static_cast<std::size_t>(s - 1)].isEmpty()) line += QLatin1Char(' ') + units[static_cast<std::size_t>(s - 1)];
    lines << line;
  }
  if (judge_) lines << (judge_(chart_.Series(1).Value(p)) ? QStringLiteral("Pass") : QStringLiteral("Fail"));
  return lines;
}

QStringList TChartView::MarkerText() const {
  QStringList lines;
  if (chart_.SeriesCount() < 4) return lines;
  const auto& [a, b] = markers_;
  if (a) lines << QStringLiteral("A  ") + RecordText(*a);
  if (b) lines << QStringLiteral("B  ") + RecordText(*b);
  if (!a || !b) return lines;
  const QString delta(QChar(0x0394));
  const TChartTimeline& line = chart_.Timeline();
  const double dt = line.TimeAt(static_cast<double>(*b)) - line.TimeAt(static_cast<double>(*a));
  lines << QStringLiteral("B-A  %1 records   %2 %3")
               .arg(*b - *a)
               .arg(delta + QLatin1Char('t'))
               .arg(Q(DurationText(dt, S(timeSeparator_), S(decimalSeparator_))));
  const TChartUnits units = units_ ? units_() : TChartUnits{};
  for (int s = 1; s <= 3; ++s) {
    const TChartSeries& series = chart_.Series(s);
    const double va = series.Value(*a), vb = series.Value(*b);
    const TSeriesSummary between = series.Summary(std::min(*a, *b), std::max(*a, *b));
    // Two lines a series, so that the box fits a narrow plot.
    QString text = QStringLiteral("%1  A %2  B %3  %4 %5")
                       .arg(QLatin1String(kSeriesNames[static_cast<std::size_t>(s - 1)]), ValueText(va), ValueText(vb),
                            delta, ValueText(vb - va));
    if (!units[static_cast<std::size_t>(s - 1)].isEmpty()) text += QLatin1Char(' ') + units[static_cast<std::size_t>(s - 1)];
    lines << text
          << QStringLiteral("    mean %1  min %2  max %3")
                 .arg(ValueText(between.Mean()), ValueText(between.Low), ValueText(between.High));
  }
  return lines;
}

// ---- the mouse ----

std::optional<std::int64_t> TChartView::NearestPosition(int x) const {
  const std::int64_t firstRecord = FirstRecord(), lastRecord = LastRecord();
  if (lastRecord < firstRecord) return std::nullopt;
  const TLayout l = ScreenLayout();
  const double at = HorzScale(l).FromPixel(x + 0.5);
  const std::int64_t p = timeAxis_ ? chart_.Timeline().NearestPosition(at) : std::llround(at);
  return std::clamp(p, firstRecord, lastRecord);
}

void TChartView::ShowWindow(TChartWindow window) {
  if (!control_) return;
  if (window == TChartWindow{std::llround(chart_.HorzMinimum()), std::llround(chart_.HorzMaximum())}) return;
  control_->ShowWindow(window.Lo, window.Hi);
  Q_EMIT WindowChanged();
}

void TChartView::WheelAt(QPoint at, int notches) {
  const TLayout l = ScreenLayout();
  if (!control_ || notches == 0 || !l.Plot.contains(at)) return;
  double anchor = HorzScale(l).FromPixel(at.x() + 0.5);
  if (timeAxis_) anchor = chart_.Timeline().PositionAt(anchor);
  const TChartWindow now{std::llround(chart_.HorzMinimum()), std::llround(chart_.HorzMaximum())};
  const std::int64_t most = std::max<std::int64_t>(LastRecord() + 1, kMinZoomRecords);
  ShowWindow(ZoomWindow(now, anchor, std::pow(kWheelStep, notches), most));
}

void TChartView::DragBy(QPoint from, QPoint to) {
  const TLayout l = ScreenLayout();
  if (!control_) return;
  const int dx = to.x() - from.x();
  const TChartWindow now{std::llround(chart_.HorzMinimum()), std::llround(chart_.HorzMaximum())};
  const double perPixel = (l.HorzHi - l.HorzLo) / std::max(1, l.Plot.width() - 1);
  double delta = -dx * perPixel;
  if (timeAxis_) {
    const TChartTimeline& line = chart_.Timeline();
    delta = line.PositionAt(line.TimeAt(static_cast<double>(now.Lo)) + delta) - static_cast<double>(now.Lo);
  }
  ShowWindow(PanWindow(now, delta, LastRecord()));
}

void TChartView::ClickAt(QPoint at) {
  markersBeforeClick_ = markers_;
  if (!ScreenLayout().Plot.contains(at)) return;
  const auto p = NearestPosition(at.x());
  if (!p) return;
  if (!markers_[0] || markers_[1]) {
    markers_ = {p, std::nullopt};
  } else {
    markers_[1] = p;
  }
  update();
  Q_EMIT MarkersChanged();
}

void TChartView::DoubleClickAt(QPoint) {
  // The first click of the pair placed a marker: take it back.
  if (markers_ != markersBeforeClick_) {
    markers_ = markersBeforeClick_;
    update();
    Q_EMIT MarkersChanged();
  }
  Q_EMIT PageRequested();
}

void TChartView::ClearMarkers() {
  markers_ = {};
  markersBeforeClick_ = {};
  update();
  Q_EMIT MarkersChanged();
}

void TChartView::HoverAt(std::optional<QPoint> at) {
  std::optional<std::int64_t> now;
  if (at && ScreenLayout().Plot.contains(*at)) now = NearestPosition(at->x());
  if (at) hoverPoint_ = *at;
  if (now == hover_ && !now) return;
  hover_ = now;
  update();
}

void TChartView::wheelEvent(QWheelEvent* event) {
  const int notches = event->angleDelta().y() / 120;
  if (notches != 0) WheelAt(event->position().toPoint(), notches);
  event->accept();
}

void TChartView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    markersBeforeClick_ = markers_;  // what a double-click starting here goes back to
    pressAt_ = event->position().toPoint();
    dragFrom_ = *pressAt_;
    dragging_ = false;
  }
  event->accept();
}

void TChartView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (pressAt_ && (event->buttons() & Qt::LeftButton)) {
    if (!dragging_ && (at - *pressAt_).manhattanLength() >= kDragThreshold) dragging_ = true;
    if (dragging_) {
      // Whole positions only: what a step leaves over waits for the next.
      const QPoint from = dragFrom_;
      const std::int64_t before = std::llround(chart_.HorzMinimum());
      DragBy(from, at);
      if (std::llround(chart_.HorzMinimum()) != before) dragFrom_ = at;
    }
  }
  HoverAt(at);
  event->accept();
}

void TChartView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pressAt_ && !dragging_) ClickAt(*pressAt_);
  pressAt_.reset();
  dragging_ = false;
  event->accept();
}

void TChartView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) DoubleClickAt(event->position().toPoint());
  pressAt_.reset();
  event->accept();
}

void TChartView::leaveEvent(QEvent* event) {
  HoverAt(std::nullopt);
  QWidget::leaveEvent(event);
}

}  // namespace qm::gui
