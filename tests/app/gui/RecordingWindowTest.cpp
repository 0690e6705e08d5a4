// The window's recording side: the limits panel judging live readings, the sampling controls,
// the record-limit menu, log files through the (scripted) dialogs, and the zoom window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "GuiRig.h"
#include "app/gui/LimitsPanel.h"
#include "app/gui/StatsStrip.h"
#include "app/gui/grid/LogGrid.h"
#include "app/gui/report/PrintPreview.h"
#include "app/gui/ufrmMain.h"
#include "app/gui/uMySuper.h"
#include "common/ScriptedPrompt.h"
#include "recording/LogFiles.h"

namespace qm::gui {
namespace {

using namespace std::chrono_literals;
using test::SpinUntil;

// A typed character that QTest's key tables do not know.
void TypeBeyondAscii(QWidget* widget, const QString& text) {
  // Only a key press is sent, with Qt::Key_unknown and the character as event text, so the line
  // edit's filtering sees a character QTest's key tables cannot produce. sendEvent delivers it
  // synchronously, so the next check already sees the result.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QCoreApplication::sendEvent(widget, &press);
}

// Each test builds its own window through Make. prompt_ is declared before window_, so window_ is
// destroyed first and never outlives the prompt it was built with.
class RecordingWindowTest : public ::testing::Test {
 protected:
  // The separator defaults to "."; the comma-locale test passes ",". Every test must call Make
  // before Find, Live or window_ are used.
  void Make(std::string separator = ".") {
    window_ = std::make_unique<TfrmMain>(prompt_, TMainWindowOptions{.DecimalSeparator = separator, .InputDelay = 50ms});
    window_->show();
  }
  // The lookup is by objectName among the window's descendants. A missing child records a
  // non-fatal failure naming it and returns nullptr, so the test carries on to its next use.
  template <typename T = QWidget>
  T* Find(const char* name) {
    auto* found = window_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // One live reading straight into the session, as a chunk would bring it.
  void Live(sim::TSimMeter& meter) {
    // Every chunk Produce(500) yields is fed into ReceiveData with its byte count narrowed to
    // int32, the same path a port chunk takes.
    for (const auto& c : meter.Produce(500))
      window_->Session().ReceiveData(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
  }
  std::string Temp(const std::string& name) {
    // A directory per process id keeps test processes that run side by side from sharing files.
    // create_directories does nothing when the directory already exists.
    auto dir = std::filesystem::temp_directory_path() / ("qm-gui-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
  }

  test::ScriptedPrompt prompt_;
  std::unique_ptr<TfrmMain> window_;
};

TEST_F(RecordingWindowTest, LimitsPanelJudgesLiveReadingsAndChecksItsEdits) {
  Make();
  auto* high = Find<QLineEdit>("edtCompHigh");
  auto* low = Find<QLineEdit>("edtCompLow");
  auto* value = Find<QLineEdit>("edtCurValue");
  auto* pass = Find<QLabel>("lblPass");
  auto* disc = Find<TShapeDisc>("Shape1");
  EXPECT_EQ(high->text(), "1000");
  EXPECT_EQ(low->text(), "-1000");
  EXPECT_EQ(value->text(), "0");
  EXPECT_EQ(pass->text(), "PASS");
  EXPECT_EQ(disc->geometry(), QRect(248, 8, 97, 73));
  EXPECT_EQ(Find("pnlSetComp")->height(), 97);

  // CheckLimits is called directly, with no reading involved, and the verdict label's text is
  // returned.
  auto judge = [&](double v) {
    window_->Session().Comparator().CheckLimits(v);
    return pass->text();
  };
  // The limits are inclusive: exactly 1000 and exactly -1000 pass, while 1000.001 fails. Before
  // any judgement the label reads "PASS", which is not the "Pass" a verdict writes.
  EXPECT_EQ(judge(1000), "Pass");
  EXPECT_EQ(disc->BrushColor(), QColor(0, 128, 0));
  EXPECT_EQ(judge(-1000), "Pass");
  EXPECT_EQ(judge(1000.001), "Fail");
  EXPECT_EQ(disc->BrushColor(), QColor(255, 0, 0));
  // The current-value edit shows the last judged value.
  EXPECT_EQ(value->text(), "1000.001");

  // Typing: letters are discarded, an emptied edit becomes a selected "0", a lone sign stands.
  high->setFocus();
  high->selectAll();
  // "5x" replaces the selection; the letter is dropped, leaving "5".
  QTest::keyClicks(high, "5x");
  TypeBeyondAscii(high, QString::fromUtf8("\u00e9"));  // letters, ASCII or not, are discarded
  EXPECT_EQ(high->text(), "5");
  // Clearing the edit puts back a selected "0", so the next keystroke replaces it rather than
  // appending.
  high->clear();
  EXPECT_EQ(high->text(), "0");
  EXPECT_EQ(high->selectedText(), "0");
  // The "-" replaces the selected "0", and a sign alone is allowed to stand while typing.
  QTest::keyClicks(high, "-");
  EXPECT_EQ(high->text(), "-");
  QTest::keyClicks(high, "3");
  EXPECT_EQ(window_->Session().Comparator().HighText(), "-3");
  // A whole non-numeric text set at once also falls back to "0".
  low->setText("abc");  // a paste that is no number
  EXPECT_EQ(low->text(), "0");
  EXPECT_EQ(pass->text(), "Fail");  // not judged again until the next reading
  // With low 0 above high -3, no value can lie between the limits.
  EXPECT_EQ(judge(-5), "Fail");     // low 0 above high -3: everything fails
}

TEST_F(RecordingWindowTest, ACommaLocaleKeyFilterTakesTheCommaOnly) {
  Make(",");
  auto* high = Find<QLineEdit>("edtCompHigh");
  high->setFocus();
  high->selectAll();
  QTest::keyClicks(high, "12.5");
  // With a comma locale the "." key is dropped, so "12.5" becomes "125".
  EXPECT_EQ(high->text(), "125");
  high->selectAll();
  QTest::keyClicks(high, "12,5");
  EXPECT_EQ(high->text(), "12,5");
}

TEST_F(RecordingWindowTest, SamplingAppendsOnePerPeriodAndNotInLogMode) {
  Make();
  sim::TSimMeter meter;
  auto* interval = Find<QLineEdit>("edtRecInterval");
  EXPECT_EQ(interval->text(), "1");
  auto* timer = Find<QTimer>("timerInterval");
  // The timer interval is in milliseconds, 1000 for the default of 1 s.
  EXPECT_EQ(timer->interval(), 1000);
  EXPECT_FALSE(timer->isActive());

  interval->setFocus();
  interval->selectAll();
  QTest::keyClicks(interval, "x");
  TypeBeyondAscii(interval, QString::fromUtf8("\u00b2"));  // a superscript two is no digit either
  QTest::keyClicks(interval, "2");
  EXPECT_EQ(interval->text(), "2");
  // The new interval is waited for rather than read at once, since the edit's effect is not
  // checked to be immediate. 2 s becomes 2000 ms.
  ASSERT_TRUE(SpinUntil([&] { return timer->interval() == 2000; }));
  EXPECT_EQ(window_->Session().Sampling().Seconds(), 2);

  interval->setText("0");
  // "0" is out of range: an information message comes, and the edit goes back to the last good
  // value, "2".
  ASSERT_TRUE(SpinUntil([&] { return !prompt_.Texts("information").empty(); }));
  EXPECT_EQ(prompt_.Texts("information"), std::vector<std::string>{"You have entered a number that is out of range."});
  ASSERT_TRUE(SpinUntil([&] { return interval->text() == "2"; }));

  Find<QCheckBox>("cbInterval")->click();
  EXPECT_TRUE(timer->isActive());
  Live(meter);
  // While interval sampling is on, a live reading only updates the session; appends to the log
  // come from the timer's ticks.
  EXPECT_EQ(window_->Session().Log().Count(), 0u);  // the timer feeds the log now
  window_->timerIntervalTimer();  // a tick
  EXPECT_EQ(window_->Session().Log().Count(), 1u);
  Find<QPushButton>("btnPause")->click();
  // A tick while paused appends nothing, so the count stays at 1.
  window_->timerIntervalTimer();  // a tick
  EXPECT_EQ(window_->Session().Log().Count(), 1u);
  Find<QPushButton>("btnPause")->click();
  Find<QCheckBox>("cbInterval")->click();
  EXPECT_FALSE(timer->isActive());
  Live(meter);
  // Unpausing and unchecking stops the timer, and live readings append again: 1 + 1 = 2.
  EXPECT_EQ(window_->Session().Log().Count(), 2u);
}

TEST_F(RecordingWindowTest, RecordLimitMenuStopsAppendsWithoutRemoving) {
  Make();
  sim::TSimMeter meter;
  for (int i = 0; i < 3; ++i) Live(meter);
  auto* record = Find<QMenu>("mniRecord1");
  Find<QAction>("mniN10001")->trigger();
  int checked = 0;
  // The record-limit items act as one exclusive group, so exactly one is checked after a trigger.
  for (QAction* a : record->actions()) checked += a->isChecked();
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(Find<QAction>("mniN10001")->isChecked());
  EXPECT_EQ(window_->Session().Recorder().RecordLimit(), 1000);
  Find<QAction>("mnilimitess")->trigger();
  EXPECT_EQ(window_->Session().Recorder().RecordLimit(), 9999999);

  // The first deletion prompt is refused, so the three rows stay. The second is accepted and
  // clears the log. Both ask with the same text.
  prompt_.confirmAnswers = {false, true};
  Find<QToolButton>("btnRecordNew")->click();
  EXPECT_EQ(window_->Session().Log().Count(), 3u);
  Find<QAction>("mniNew1")->trigger();
  EXPECT_EQ(window_->Session().Log().Count(), 0u);
  EXPECT_EQ(prompt_.Texts("confirm"), std::vector<std::string>(2, "Are you sure that you want to delete this record?"));
}

TEST_F(RecordingWindowTest, FilesGoThroughTheDialogsWithTheirMessages) {
  Make();
  sim::TSimMeter meter;
  for (int i = 0; i < 4; ++i) Live(meter);
  const std::string xml = Temp("log.xml"), text = Temp("log");
  // Three saves take these answers in order. The first goes to a .xml path, the second to a path
  // with no extension, and the third is cancelled (nullopt) and shows no message.
  prompt_.fileAnswers = {xml, text, std::nullopt};
  Find<QToolButton>("btnRecordSave")->click();
  Find<QAction>("mniSave1")->trigger();
  Find<QToolButton>("btnRecordSave")->click();  // cancelled
  EXPECT_EQ(prompt_.Texts("save"), std::vector<std::string>(3, std::string(kSaveLogFilter)));
  EXPECT_EQ(prompt_.lastDefaultExt, "xls");
  // The save to the .xml path is reported through "message". The extensionless save gets ".xls"
  // appended and is reported through "information".
  EXPECT_EQ(prompt_.Texts("message"), std::vector<std::string>{"Save table to specified file: " + xml + " Scuss!"});
  EXPECT_EQ(prompt_.Texts("information"),
            std::vector<std::string>{"Save table to specified file: " + text + ".xls Scuss!"});

  int resets = 0;
  window_->Session().Log().OnReset.Add([&] { ++resets; });
  prompt_.fileAnswers = {text + ".xls", xml, Temp("missing.xls")};
  Find<QToolButton>("btnRecordOpen")->click();  // a text file appends
  // Opening the .xls text file appends its 4 rows to the 4 already there, making 8. Opening the
  // .xml packet replaces them, leaving 4. Both loads raise OnReset, so resets is 2.
  EXPECT_EQ(window_->Session().Log().Count(), 8u);
  Find<QToolButton>("btnRecordOpen")->click();  // a data packet replaces
  EXPECT_EQ(window_->Session().Log().Count(), 4u);
  EXPECT_EQ(resets, 2);
  Find<QToolButton>("btnRecordOpen")->click();
  // A missing file shows a failure message and leaves the log unchanged.
  EXPECT_EQ(prompt_.Texts("information").back(), "Failed to Load File!");
  EXPECT_EQ(window_->Session().Log().Count(), 4u);
  EXPECT_EQ(prompt_.Texts("open"), std::vector<std::string>(3, std::string(kOpenLogFilter)));
}

TEST_F(RecordingWindowTest, ZoomWindowsTakeThePanelsAndGiveThemBack) {
  Make();
  QWidget* grid = Find("pnlGridParent");
  QWidget* chart = Find("pnlChartParent");
  QWidget* gridHome = grid->parentWidget();
  QWidget* chartHome = chart->parentWidget();
  auto* logGrid = Find<TLogGrid>("DBGrid1");
  std::vector<int> before = logGrid->ColumnWidths();
  // Column 0 is widened to 77 so the test can show the zoom window starting from default widths
  // and the user's widths coming back after it.
  before[0] = 77;  // the user widened a column before zooming
  logGrid->SetColumnWidths(before);
  std::vector<int> zoomedWidths;
  int shown = 0;
  // RunModal is a static hook, replaced so no real modal loop runs. The first call is the grid
  // zoom and the second is the chart zoom.
  TfrmSuperContainer::RunModal = [&](TfrmSuperContainer& w) {
    ++shown;
    if (shown == 1) {
      zoomedWidths = logGrid->ColumnWidths();
      logGrid->SetColumnWidths({99});  // changed while zoomed: lost afterwards
    }
    EXPECT_EQ(TfrmSuperContainer::Current(), &w);
    EXPECT_TRUE(w.Panel1->isAncestorOf(shown == 1 ? grid : chart));
    if (shown == 1) {
      EXPECT_TRUE(w.findChild<QToolButton*>("btnGridZoomout")->isVisibleTo(&w));
      w.findChild<QToolButton*>("btnGridZoomout")->click();  // closes the zoom window
    } else {
      ShowPanelZoomed(grid, gridHome);  // a second zoom while one is open does nothing
      EXPECT_TRUE(w.Panel1->isAncestorOf(chart));
      w.close();
    }
    return 0;
  };
  Find<QToolButton>("btnRecordFly")->click();
  EXPECT_EQ(grid->parentWidget(), gridHome);
  // Inside the zoom window the grid had the default widths, not 77, and the {99} set there is
  // dropped: on return the widths are `before` again.
  EXPECT_EQ(zoomedWidths, (std::vector<int>{60, 150, 60, 60, 60, 120, 120, 80, 80}));
  EXPECT_EQ(logGrid->ColumnWidths(), before);
  EXPECT_FALSE(Find<QToolButton>("btnRecordFly")->isHidden());
  EXPECT_TRUE(Find<QToolButton>("btnGridZoomout")->isHidden());
  // The chart zoom is opened by calling the slot directly rather than by a click.
  window_->btnFlyClick();
  EXPECT_EQ(chart->parentWidget(), chartHome);
  EXPECT_EQ(shown, 2);
  // Once both zoom windows are closed, no container is current.
  EXPECT_EQ(TfrmSuperContainer::Current(), nullptr);
  // Back in place: the grid below the LCD panel, the chart below the limits.
  EXPECT_GT(grid->geometry().top(), Find("pnlLcd")->geometry().top());
  // The static hook outlives this test, so the default modal behaviour is put back for the tests
  // that follow.
  TfrmSuperContainer::RunModal = [](TfrmSuperContainer& w) {
    w.showMaximized();
    return w.exec();
  };
}

TEST_F(RecordingWindowTest, ThePrintPreviewSuspendsTheWatchdogAndRestartsItOnlyIfItRan) {
  test::TSimRig rig;
  // A simulated CP2110 device is attached so that btnConnect can open a session.
  rig.Add(bmCP2110);
  Make();
  auto* watchdog = Find<QTimer>("timerDisconectedUSB");
  int previews = 0;
  bool quietWhileOpen = false;
  // The preview is handed to this runner instead of being shown. The runner records whether the
  // USB watchdog was stopped while the preview existed.
  window_->PrintRunner = [&](TfrmPrintPreview& preview) {
    ++previews;
    quietWhileOpen = !watchdog->isActive();
    EXPECT_EQ(preview.windowTitle(), "Print Preview");
  };
  // Printing while not connected leaves the watchdog stopped afterwards, because it was not
  // running before.
  Find<QToolButton>("btnRecordPrint")->click();  // not connected: stays stopped
  EXPECT_FALSE(watchdog->isActive());
  Find<QPushButton>("btnConnect")->click();
  ASSERT_TRUE(window_->Session().IsOpen());
  ASSERT_TRUE(watchdog->isActive());
  Find<QToolButton>("btnRecordPrint")->click();
  EXPECT_EQ(previews, 2);
  EXPECT_TRUE(quietWhileOpen);
  // The watchdog was running before the second preview, so it is restarted afterwards.
  EXPECT_TRUE(watchdog->isActive());
  // The second click disconnects, closing the session opened above.
  Find<QPushButton>("btnConnect")->click();
}

TEST_F(RecordingWindowTest, TheZoomedChartShowsItsZoomOutButtonOnly) {
  Make();
  bool zoomOutShown = false, zoomInHidden = false;
  TfrmSuperContainer::RunModal = [&](TfrmSuperContainer& w) {
    zoomOutShown = !w.findChild<QToolButton*>("btnChartZoomOut")->isHidden();
    zoomInHidden = w.findChild<QToolButton*>("btnFly")->isHidden();
    w.findChild<QToolButton*>("btnChartZoomOut")->click();
    return 0;
  };
  // In the zoom window the chart's zoom-in button is hidden and its zoom-out button shown. In the
  // main window it is the other way round.
  Find<QToolButton>("btnFly")->click();
  EXPECT_TRUE(zoomOutShown);
  EXPECT_TRUE(zoomInHidden);
  EXPECT_FALSE(Find<QToolButton>("btnFly")->isHidden());
  EXPECT_TRUE(Find<QToolButton>("btnChartZoomOut")->isHidden());
  EXPECT_EQ(Find("pnlChartParent")->parentWidget(), Find("pnlChartHome"));
  // The static hook is restored for later tests.
  TfrmSuperContainer::RunModal = [](TfrmSuperContainer& w) {
    w.showMaximized();
    return w.exec();
  };
}

// The statistics strip agrees with the log, the counts restart when a limit changes, and the
// alarm (through a sink of the test's, so nothing sounds) comes once per turn from Pass to Fail.
TEST_F(RecordingWindowTest, StatisticsStripAndAlarmOnFailFollowLiveReadings) {
  Make();
  struct Sink : IAlarmSink {
    int alarms = 0;
    void Alarm(const std::string&) override { ++alarms; }
  } sink;
  TMeterSession& session = window_->Session();
  // The sink is a local object, so it is detached again at the end of the test, before it goes out
  // of scope while the window still lives.
  session.Alarm().SetSink(&sink);
  auto* alarm = Find<QCheckBox>("cbAlarm");
  EXPECT_FALSE(alarm->isChecked());
  sim::TSimMeter meter;

  // The first reading passes under the default ±1000 limits. The second fails against high 1, but
  // the alarm is still off.
  Live(meter);
  session.Comparator().SetHighText("1");  // the simulated meter shows about 2.5 kW
  Live(meter);
  EXPECT_EQ(sink.alarms, 0);  // off by default
  alarm->click();
  EXPECT_TRUE(session.Alarm().Enabled());
  Live(meter);
  EXPECT_EQ(sink.alarms, 0);  // still failing: no new turn
  session.Comparator().SetHighText("1000");
  Live(meter);
  // The reading under high 1000 passed, so the first reading back under high 1 is a turn from Pass
  // to Fail and sounds once. The two readings after it stay failing.
  session.Comparator().SetHighText("1");
  for (int i = 0; i < 3; ++i) Live(meter);
  EXPECT_EQ(sink.alarms, 1);

  auto* strip = Find<TStatsStrip>("pnlStats");
  strip->Refresh();
  // The counts restarted when the limit was set to 1 at the last change, and all three readings
  // since have failed. In total 1+1+1+1+3 = 7 readings are in the log.
  EXPECT_EQ(strip->CountsText(), "Since the limits changed: pass 0  fail 3  pass ratio 0 %");
  const TReadingLog& log = session.Log();
  ASSERT_EQ(log.Count(), 7u);
  double low = 1e300, high = -1e300, sum = 0;
  for (std::size_t row = 0; row < log.Count(); ++row) {
    // The expected statistics are recomputed from the log's value texts with a "." separator and
    // formatted with six significant digits, as the strip is expected to print them.
    const double v = ChartValue(log.Record(row).AValue.value_or(""), ".");
    low = std::min(low, v);
    high = std::max(high, v);
    sum += v;
  }
  const auto number = [](double v) { return QString::number(v, 'g', 6); };
  EXPECT_TRUE(strip->LogText().startsWith(QString("Log  n 7  min %1  max %2  mean %3").arg(number(low), number(high), number(sum / 7))))
      << strip->LogText().toStdString();
  // The chart shows records 1 .. 7 (the seed point at 0 is no record).
  EXPECT_TRUE(strip->ShownText().startsWith("Shown  n 7  min " + number(low))) << strip->ShownText().toStdString();
  session.Alarm().SetSink(nullptr);
}

// A readable grid at start and a whole verdict disc at the smallest size the window takes.
TEST_F(RecordingWindowTest, TimeColumnReadableAndDiscWholeAtTheSmallestWindow) {
  Make();
  auto* grid = Find<TLogGrid>("DBGrid1");
  // The time column must fit a full time-and-date text.
  EXPECT_GE(grid->ColumnWidths()[1], grid->fontMetrics().horizontalAdvance("23:59:58(2024-05-01)"));
  // The window does not shrink below its minimum size. Spinning the event loop lets the layout
  // settle before the disc's geometry is read.
  window_->resize(200, 200);  // held at its minimum
  test::Spin(50);
  const QRect disc = Find("Shape1")->geometry();
  EXPECT_GE(Find("pnlSetComp")->width(), disc.right() + 1);
}

}  // namespace
}  // namespace qm::gui
