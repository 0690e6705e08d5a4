// The window's journal: a window killed mid-recording leaves its unsaved records for the next
// start, a saved or discarded log leaves nothing, and the file dialogs never open a file to guess
// its type.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "GuiRig.h"
#include "app/gui/GuiPrompt.h"
#include "app/gui/MqttDialog.h"
#include "app/gui/ufrmMain.h"
#include "common/ScriptedPrompt.h"
#include "recording/LogFiles.h"
#include "sim/SimMeter.h"

namespace qm::gui {
namespace {

using test::SpinUntil;

std::string ReadAll(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The journals under `root`, wherever the data location put them.
QStringList Journals(const QString& root) {
  QStringList found;
  for (QDirIterator it(root, {QStringLiteral("*.journal")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    found << it.next();
  return found;
}

std::size_t CompleteRecords(const std::string& bytes) {
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return lines == 0 ? 0 : lines - 1;  // the header
}

class JournalWindowTest : public ::testing::Test {
 protected:
  std::unique_ptr<TfrmMain> Make(const std::string& folder) {
    auto w = std::make_unique<TfrmMain>(prompt_, TMainWindowOptions{.DecimalSeparator = ".", .JournalFolder = folder});
    w->show();
    return w;
  }
  void Live(TfrmMain& w, int readings) {
    for (int i = 0; i < readings; ++i)
      for (const auto& c : meter_.Produce(500)) w.Session().ReceiveData(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
  }

  QTemporaryDir dir_;
  test::ScriptedPrompt prompt_;
  sim::TSimMeter meter_;
};

TEST_F(JournalWindowTest, AWindowKilledMidRecordingIsRestoredCompletelyAtTheNextStart) {
  ASSERT_TRUE(dir_.isValid());
  QProcess window;
  // The platform on the command line: Wine hands no QT_* variable on to a Windows program.
  window.start(QStringLiteral(QM_GUI_PROGRAM),
               {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--demo"),
                QStringLiteral("--period"), QStringLiteral("20"), QStringLiteral("--connect"),
                QStringLiteral("--journal-folder"), dir_.path() + QStringLiteral("/journal")});
  ASSERT_TRUE(window.waitForStarted());
  // Recording: the journal grows at least twice a second.
  ASSERT_TRUE(SpinUntil(
      [&] {
        const QStringList j = Journals(dir_.path());
        return j.size() == 1 && CompleteRecords(ReadAll(j[0])) >= 40;
      },
      30000));
  window.kill();  // SIGKILL: no handler runs
  ASSERT_TRUE(window.waitForFinished());
  const QStringList left = Journals(dir_.path());
  ASSERT_EQ(left.size(), 1);
  const std::string bytes = ReadAll(left[0]);
  TReadingLog expected;
  ASSERT_TRUE(ParseTextLog(bytes.substr(0, bytes.rfind("\r\n") + 2), expected).Ok());
  ASSERT_GE(expected.Count(), 40u);

  auto w = Make(QFileInfo(left[0]).path().toStdString());
  prompt_.confirmAnswers = {true};
  w->OfferJournals();
  ASSERT_EQ(prompt_.Texts("confirm").size(), 1u);
  EXPECT_TRUE(prompt_.Texts("confirm")[0].starts_with("restore the " + std::to_string(expected.Count()) +
                                                      " unsaved records recorded from "));
  const TReadingLog& log = w->Session().Log();
  ASSERT_EQ(log.Count(), expected.Count());
  for (std::size_t i = 0; i < log.Count(); ++i) EXPECT_EQ(log.Record(i), expected.Record(i));
  EXPECT_FALSE(QFileInfo::exists(left[0]));
  EXPECT_EQ(Journals(dir_.path()).size(), 1);  // this window's, holding them as unsaved
}

TEST_F(JournalWindowTest, ASavedOrDiscardedLogLeavesNoJournalAndAKeptOneStays) {
  const std::string folder = (dir_.path() + QStringLiteral("/journal")).toStdString();
  {
    auto w = Make(folder);
    Live(*w, 5);
    EXPECT_EQ(Journals(dir_.path()).size(), 1);
    prompt_.fileAnswers = {(dir_.path() + QStringLiteral("/saved.xls")).toStdString()};
    w->findChild<QToolButton*>(QStringLiteral("btnRecordSave"))->click();
    EXPECT_TRUE(Journals(dir_.path()).isEmpty());
    w->close();  // nothing unsaved: no question
    EXPECT_TRUE(prompt_.Texts("confirm").empty());
  }
  {
    auto w = Make(folder);
    Live(*w, 3);
    prompt_.confirmAnswers = {true};  // discard
    w->close();
    EXPECT_EQ(prompt_.Texts("confirm").back(),
              "The log holds 3 records that were not saved. Discard them? (No keeps them for the next start.)");
    EXPECT_TRUE(Journals(dir_.path()).isEmpty());
  }
  {
    auto w = Make(folder);
    Live(*w, 2);
    prompt_.confirmAnswers = {false};  // kept for the next start
    w->close();
  }
  auto w = Make(folder);
  prompt_.confirmAnswers = {true};
  w->OfferJournals();
  EXPECT_EQ(w->Session().Log().Count(), 2u);
}

TEST_F(JournalWindowTest, AJournalThatCannotBeWrittenIsSaidOnceAndTheRecordingGoesOn) {
  const QString blocker = dir_.path() + QStringLiteral("/file");
  std::ofstream(blocker.toStdString()) << "x";  // a file where the folder should be
  auto w = Make((blocker + QStringLiteral("/journal")).toStdString());
  Live(*w, 3);
  ASSERT_TRUE(SpinUntil([&] { return !prompt_.Texts("information").empty(); }, 3000));
  Live(*w, 3);
  test::Spin(1200);
  EXPECT_EQ(prompt_.Texts("information").size(), 1u);
  EXPECT_TRUE(prompt_.Texts("information")[0].starts_with("The unsaved records cannot be kept safe from a crash: "));
  EXPECT_EQ(w->Session().Log().Count(), 6u);
}

TEST_F(JournalWindowTest, TheMqttSettingIsOffAtStartAndChecksItsAddress) {
  auto w = Make("");
  EXPECT_FALSE(w->Mqtt().On());
  std::string url = "http://nowhere/x";
  bool publish = true;
  bool stayedOpen = false;
  TfrmMqtt::RunModal = [&](TfrmMqtt& dialog) {
    dialog.findChild<QCheckBox*>(QStringLiteral("cbMqttPublish"))->setChecked(publish);
    dialog.findChild<QLineEdit*>(QStringLiteral("edtMqttUrl"))->setText(QString::fromStdString(url));
    dialog.btnOKClick();
    stayedOpen = dialog.result() != QDialog::Accepted;
    return dialog.result();
  };
  w->findChild<QAction*>(QStringLiteral("mniMqtt"))->trigger();
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(prompt_.Texts("information").back(), "MQTT: the address must start with mqtt://.");
  EXPECT_FALSE(w->Mqtt().On());
#ifdef QM_HAVE_MQTT
  url = "mqtt://127.0.0.1:1/meter";  // nobody there: publishing queues and retries, the window goes on
  w->findChild<QAction*>(QStringLiteral("mniMqtt"))->trigger();
  EXPECT_FALSE(stayedOpen);
  EXPECT_TRUE(w->Mqtt().On());
  Live(*w, 3);
  publish = false;
  w->findChild<QAction*>(QStringLiteral("mniMqtt"))->trigger();
  EXPECT_FALSE(w->Mqtt().On());
#endif
  TfrmMqtt::RunModal = [](TfrmMqtt& dialog) { return dialog.exec(); };
}

TEST(FileDialogTest, TheToolkitDialogTellsFilesByTheirNamesOnly) {
  // A file whose content says PDF under a name that says nothing: reading it would find the PDF.
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/kmsg");
  {
    std::ofstream(path.toStdString(), std::ios::binary) << "%PDF-1.4\n";
  }
  ASSERT_EQ(QMimeDatabase().mimeTypeForFile(path).name(), QStringLiteral("application/pdf"));
  TNameOnlyIconProvider provider;
  EXPECT_NE(provider.type(QFileInfo(path)), QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf")).comment());
  EXPECT_FALSE(provider.icon(QFileInfo(path)).isNull());
  // The dialog runs with it.
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  KeepFromReadingFiles(dialog);
  EXPECT_NE(dynamic_cast<const TNameOnlyIconProvider*>(dialog.iconProvider()), nullptr);
}

TEST(FileDialogTest, ProcNoLongerFreezesTheToolkitDialog) {
  // On a Linux kernel, reading /proc/kmsg (root only) blocks until the kernel logs something: the
  // stock provider, asked for the file's type, would hang here and the test's time-out would tell.
  // (Where /proc/kmsg does not block, this shows only that the dialog lists /proc.)
  if (!QFileInfo(QStringLiteral("/proc/kmsg")).isReadable()) GTEST_SKIP() << "/proc/kmsg is not readable here";
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setViewMode(QFileDialog::Detail);
  KeepFromReadingFiles(dialog);
  dialog.setDirectory(QStringLiteral("/proc"));
  dialog.show();
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(SpinUntil([&] { return model->index(QStringLiteral("/proc/kmsg")).isValid(); }));
  const QModelIndex kmsg = model->index(QStringLiteral("/proc/kmsg"));
  EXPECT_FALSE(model->data(kmsg.siblingAtColumn(2)).toString().isEmpty());  // the Type column
  EXPECT_FALSE(model->fileIcon(kmsg).isNull());
  EXPECT_FALSE(dialog.grab().isNull());  // every visible row painted, icons and types
}

}  // namespace
}  // namespace qm::gui
