// The window with the system's regional settings: the decimal separator of the system locale and the
// display code page reach the LCD panel and the log grid. Under Wine CI runs it again with a German
// and a Chinese system (QM_TEST_DECIMAL_SEPARATOR and QM_TEST_ANSI_CODE_PAGE say what to expect).
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "GuiRig.h"
#include "app/gui/grid/LogGrid.h"
#include "app/gui/grid/LogTableModel.h"
#include "app/gui/ufrmMain.h"
#include "common/ScriptedPrompt.h"
#include "common/SystemLocale.h"
#include "sim/SimMeter.h"

namespace qm::gui {
namespace {

// The code page meter texts are shown through: the ANSI one on Windows; on Linux always 936, the
// meter's own.
unsigned DisplayCodePage() {
#ifdef _WIN32
  return GetACP();
#else
  return 936;
#endif
}

class RegionalWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<TfrmMain>(prompt_);  // no separator given: the system's
    window_->show();
  }
  QString Text(const char* name) { return window_->findChild<QLineEdit*>(QLatin1String(name))->text(); }

  test::ScriptedPrompt prompt_;
  std::unique_ptr<TfrmMain> window_;
};

TEST_F(RegionalWindowTest, TheSystemSeparatorReachesTheLcdAndTheGrid) {
  const std::string separator = SystemDecimalSeparator();
  if (const char* expected = std::getenv("QM_TEST_DECIMAL_SEPARATOR")) {
    EXPECT_EQ(separator, expected);
  }
  ASSERT_EQ(separator.size(), 1u);

  // Live frames until one whose main value has a decimal point, as most have.
  sim::TSimMeter meter;
  QString lcd;
  for (int i = 0; i < 50 && !lcd.contains(QLatin1Char(separator[0])); ++i) {
    for (const auto& chunk : meter.Produce(500)) {
      window_->Session().ReceiveData(chunk.bytes.data(), static_cast<std::int32_t>(chunk.bytes.size()));
    }
    lcd = Text("lcdDisplay1");
  }
  EXPECT_TRUE(lcd.contains(QLatin1Char(separator[0]))) << lcd.toStdString();
  EXPECT_FALSE(lcd.contains(QLatin1Char(separator == "." ? ',' : '.'))) << lcd.toStdString();

  test::Spin(50);  // the grid takes the appended rows at its next repaint
  auto* grid = window_->findChild<TLogGrid*>(QStringLiteral("DBGrid1"));
  ASSERT_NE(grid, nullptr);
  auto& model = grid->Model();
  ASSERT_GT(model.rowCount(), 0);
  const int valueColumn = 3;
  ASSERT_EQ(model.headerData(valueColumn, Qt::Horizontal).toString(), QStringLiteral("Value"));
  const QString cell = model.data(model.index(model.rowCount() - 1, valueColumn)).toString();
  EXPECT_EQ(cell.trimmed(), lcd.trimmed());
}

TEST_F(RegionalWindowTest, ThePhaseAngleUnitShowsThroughTheDisplayCodePage) {
  const unsigned codePage = DisplayCodePage();
  if (const char* expected = std::getenv("QM_TEST_ANSI_CODE_PAGE")) {
    EXPECT_EQ(codePage, static_cast<unsigned>(std::atoi(expected)));
  }
  window_->Session().Protocol().SetUnitText("\xA1\xA3");
  const QString unit = window_->findChild<QLabel*>(QStringLiteral("lcdUnit"))->text();
  switch (codePage) {
    case 936: EXPECT_EQ(unit, QString(QChar(0x3002))); break;  // the ideographic full stop
    case 1252: EXPECT_EQ(unit, QString::fromUtf8("\xC2\xA1\xC2\xA3")); break;  // two Latin-1 signs
    default: EXPECT_EQ(unit.size(), 2) << "code page " << codePage;
  }
}

}  // namespace
}  // namespace qm::gui
