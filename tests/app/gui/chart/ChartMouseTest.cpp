// The chart under the mouse and on the time axis: wheel zoom, drag pan and double-click keep the
// toolbar's range, page display and paging in step; the time axis places records by their time
// and breaks the line at a pause; hovering reads out the nearest record at both axis kinds; the
// markers measure between them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

#include "ChartFixture.h"
#include "app/gui/chart/ChartPanel.h"
#include "app/gui/chart/ChartView.h"
#include "app/gui/lcd/CEdit.h"
#include "common/ScriptedPrompt.h"
#include "recording/ReadingLog.h"

namespace qm::gui {
namespace {

bool IsRed(QRgb c) { return qRed(c) > 180 && qGreen(c) < 100 && qBlue(c) < 100; }

struct MouseFixture : test::ChartFixture {
  test::ScriptedPrompt prompt;
  TChartPanel panel{chart, control, prompt};
  TChartView& view = panel.Chart();

  MouseFixture() {
    panel.resize(700, 420);
    panel.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
  }
  QString Shown(const char* name) { return panel.findChild<TCEdit*>(QLatin1String(name))->text(); }
  QRect Plot() { return view.PlotArea(view.rect()); }
  // The pixel column of a record position on the record axis.
  int X(double position) {
    const QRect p = Plot();
    return static_cast<int>(std::floor(p.left() + 0.5 + (position - chart.HorzMinimum()) * (p.right() - p.left()) /
                                                         (chart.HorzMaximum() - chart.HorzMinimum())));
  }
  void Wheel(QPoint at, int notches) {
    QWheelEvent e(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &e);
  }
  void InStep() {
    EXPECT_EQ(Shown("edtRange"), QString::number(control.Range()));
    EXPECT_EQ(Shown("edtCurPage"), QString::number(control.CurrentPage()));
    EXPECT_EQ(control.Range(), std::llround(chart.HorzMaximum() - chart.HorzMinimum()) + 1);
  }
};

TEST(ChartMouseTest, WheelDragAndDoubleClickKeepTheToolbarInStep) {
  MouseFixture f;
  f.Readings(999);  // positions 0 .. 999 on pages of 100
  f.control.FirstPage();
  f.panel.RefreshPageDisplay();
  const QPoint at(f.X(40), f.Plot().center().y());
  const auto under = f.view.NearestPosition(at.x());
  ASSERT_EQ(under, 40);

  f.Wheel(at, 3);  // in: the record under the pointer stays under it
  EXPECT_LT(f.control.Range(), 100);
  EXPECT_NEAR(static_cast<double>(*f.view.NearestPosition(at.x())), 40, 1);
  f.InStep();

  QTest::mousePress(&f.view, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseMove(&f.view, at - QPoint(200, 0));
  QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::NoModifier, at - QPoint(200, 0));
  EXPECT_GT(f.chart.HorzMinimum(), 40 - f.control.Range());  // dragged left: later records
  EXPECT_FALSE(f.view.MarkerA());                             // a drag sets no marker
  f.InStep();
  const double lo = f.chart.HorzMinimum();
  f.panel.findChild<QToolButton*>(QStringLiteral("btnNext"))->click();  // pages by the zoomed width
  EXPECT_EQ(f.chart.HorzMinimum(), lo + f.control.Range());
  f.InStep();

  for (int i = 0; i < 8; ++i) f.Wheel(at, -3);  // out to the whole log
  EXPECT_EQ(f.chart.HorzMinimum(), 0);
  EXPECT_EQ(f.chart.HorzMaximum(), 999);
  f.InStep();
  EXPECT_FALSE(f.control.Browsing());

  QTest::mouseClick(&f.view, Qt::LeftButton, Qt::NoModifier, at, QApplication::doubleClickInterval() + 100);
  QTest::mouseDClick(&f.view, Qt::LeftButton, Qt::NoModifier, at);  // back to pages of 100
  EXPECT_EQ(f.control.Range(), 100);
  EXPECT_EQ(f.Shown("edtRange"), "100");
  EXPECT_EQ(f.chart.HorzMaximum() - f.chart.HorzMinimum(), 99);
  EXPECT_EQ(f.Shown("edtCurPage"), QString::number(f.control.CurrentPage()));
  EXPECT_FALSE(f.view.MarkerA());  // the double-click's first click took no marker
}

TEST(ChartMouseTest, HoverReadsTheNearestRecordAndMarkersMeasureBetweenThem) {
  MouseFixture f;
  f.view.SetUnitsSource([] { return TChartUnits{"kW", "V", "A"}; });
  f.view.SetJudge([](double v) { return v < 6; });
  for (int i = 1; i <= 20; ++i) f.Reading(i % 7, 230 + i / 10.0, i);  // main 1..6, 0, ...
  f.control.SetRange(20);

  f.view.HoverAt(QPoint(f.X(6), f.Plot().center().y()));
  ASSERT_EQ(f.view.Hovered(), 6);
  const QStringList hover = f.view.HoverText();
  EXPECT_TRUE(hover[0].startsWith("No. 6"));
  EXPECT_EQ(hover[1], "MainValue 6 kW");
  EXPECT_EQ(hover[2], "SubValueA 230.6 V");
  EXPECT_EQ(hover[3], "SubValueB 6 A");
  EXPECT_EQ(hover[4], "Fail");
  f.view.HoverAt(std::nullopt);
  EXPECT_FALSE(f.view.Hovered());

  const QImage before = f.view.Picture();
  // Clicks apart in time, so that no two make a double-click.
  const int apart = QApplication::doubleClickInterval() + 100;
  QTest::mouseClick(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(f.X(3), 100), apart);
  QTest::mouseClick(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(f.X(9), 100), apart);
  EXPECT_EQ(f.view.MarkerA(), 3);
  EXPECT_EQ(f.view.MarkerB(), 9);
  const QStringList box = f.view.MarkerText();
  ASSERT_EQ(box.size(), 9);
  EXPECT_TRUE(box[2].startsWith("B-A  6 records"));
  // Main values 3..9 are 3 4 5 6 0 1 2: mean 3, from 0 to 6.
  EXPECT_EQ(box[3], QString("MainValue  A 3  B 2  %1 -1 kW").arg(QChar(0x0394)));
  EXPECT_EQ(box[4], "    mean 3  min 0  max 6");
  EXPECT_NE(f.view.Picture(), before);  // the picture shows the markers

  // A double-click as the system delivers it: a click, then the double-click event.
  QTest::mouseClick(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(f.X(15), 100), apart);
  QTest::mouseDClick(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(f.X(15), 100));
  EXPECT_EQ(f.view.MarkerA(), 3);  // the double-click moved no marker
  EXPECT_EQ(f.view.MarkerB(), 9);
  f.control.Clear();
  QApplication::processEvents();
  EXPECT_FALSE(f.view.MarkerA());  // gone with the records
}

TEST(ChartMouseTest, TimeAxisPlacesRecordsByTimeAndBreaksTheLineAtAPause) {
  MouseFixture f;
  TReadingLog log;
  TLocalTime now{2024, 5, 1, 23, 58, 0};
  TReadingRecorder recorder(log, &f.control, ".", ":", [&] { return now; });
  MeterReading reading;
  reading.Value = "3";  // above the sub-values' line
  auto seconds = [&](int s) {
    std::int64_t t = CivilSeconds(now) + s;
    now = CivilTime(t);
  };
  for (int i = 0; i < 30; ++i) {  // one a second
    TrackValueRange(f.control, 4);
    recorder.AppendReading(reading, false);
    seconds(1);
  }
  seconds(120);  // a pause of two minutes, across midnight
  for (int i = 0; i < 30; ++i) {
    recorder.AppendReading(reading, false);
    seconds(1);
  }
  f.control.SetRange(100);
  f.panel.findChild<QToolButton*>(QStringLiteral("btnTimeAxis"))->click();
  ASSERT_TRUE(f.view.TimeAxis());

  const TChartTimeline& line = f.chart.Timeline();
  const QRect plot = f.Plot();
  const double t0 = line.TimeAt(f.chart.HorzMinimum()), t1 = line.TimeAt(f.chart.HorzMaximum());
  auto xAt = [&](double t) { return plot.left() + 0.5 + (t - t0) * (plot.right() - plot.left()) / (t1 - t0); };
  const QImage image = f.view.Picture();
  // Records 30 and 31 lie two minutes apart: no red between them, red on either side.
  const double before = xAt(line.TimeAt(30)), after = xAt(line.TimeAt(31));
  ASSERT_GT(after - before, 20);
  auto redIn = [&](int x) {
    for (int y = plot.top(); y <= plot.bottom(); ++y)
      if (IsRed(image.pixel(x, y))) return true;
    return false;
  };
  EXPECT_TRUE(redIn(static_cast<int>(before) - 3));
  EXPECT_TRUE(redIn(static_cast<int>(after) + 3));
  for (int x = static_cast<int>(before) + 3; x < static_cast<int>(after) - 3; ++x) ASSERT_FALSE(redIn(x)) << x;
  // The nearest record at a time axis column.
  EXPECT_EQ(f.view.NearestPosition(static_cast<int>(after) + 1), 31);
  EXPECT_EQ(f.view.NearestPosition(static_cast<int>(before)), 30);
  // Back to the record number: the same windows, the record columns again.
  f.panel.findChild<QToolButton*>(QStringLiteral("btnTimeAxis"))->click();
  EXPECT_FALSE(f.view.TimeAxis());
  EXPECT_EQ(f.view.NearestPosition(f.X(31)), 31);
}

}  // namespace
}  // namespace qm::gui
